#pragma once
// The geometry effects: the shared base (camera, time, wind, material,
// fade-out, world matrix, skinning palette, clip planes) and the G-buffer,
// shadow-map and transparent forward variants.
//
// GL contract: every call needs the GL context current. Nothing is uploaded
// until a variant is built (except where a class says so); BeginPass sets
// the first pass of the technique and uploads the cached parameters,
// EndPass restores program 0 and the samplers' units.

#include <string>
#include <vector>

#include "api/IScene.h"
#include "scenegraph/nodes/Attatchment.h"
#include "render/effects/IShaderForward.h"
#include "render/effects/ShaderFx.h"

class CShaderForwardBase : public IShaderFx, public IShaderForward {
 public:
  CShaderForwardBase(ShaderTypes type, uint32_t mask, TirvaneEngineAPI::IScene* scene,
                     TirvaneEngineAPI::AttIncList clipPlanes, TirvaneEngineAPI::IXContext* context);

  // IShaderForward
  uint32_t GetMask() const override { return GetStateMask(); }
  long BeginPass() override { return SetPassState(); }
  void EndPass() override { ReSetPassState(); }
  void CommitPassParameters() override {}
  void UpdateExtraState(uint32_t) override {}
  void UpdateLightMapState(SGTextureImage*) override {}
  void UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) override;
  void UpdateFadeOut(bool fadeOut) override;
  void SetWorldMatrix(const MATH_LIB::Matrixd& world) override;
  void UpdateMaterialState(SGAdvanceMaterial* material) override;
  // Binds the probe's cube map or mirror texture where the variant samples
  // one; no probe, or one without its texture yet, binds none.
  void UpdateReflectState(SGAdvanceMaterial* material, ReflectProbe* probe) override;
  // Uploads the palette from element 0 and the bind-shape matrix (skinned
  // variants, non-empty palette). A palette longer than the effect's is
  // clamped to it; returns the number of matrices uploaded.
  virtual int UpdateSkeletalMatrixes(const std::vector<MATH_LIB::Matrixd>& palette,
                                     const MATH_LIB::Matrixd& bindShape);

  const TirvaneEngineAPI::AttIncList& ClipPlanes() const { return m_ClipPlanes; }
  // The geometry classes' define block start: TIRVANE_APP, then the lines of
  // the bits 0x40000, 0x1, 0x4 and 0x100.
  void AppendCommonDefines(std::string& out) const;

 protected:
  // Sends the world rows as immediate coordinates of units first..first+2.
  static void SendWorldRows(const MATH_LIB::Matrixd& world, unsigned firstUnit);
  TirvaneEngineAPI::IScene* Scene() const { return m_pScene; }

 private:
  TirvaneEngineAPI::AttIncList m_ClipPlanes;
  TirvaneEngineAPI::IScene* m_pScene;
};

class CShaderGBuffer : public CShaderForwardBase {
 public:
  CShaderGBuffer(uint32_t mask, TirvaneEngineAPI::AttIncList clipPlanes, TirvaneEngineAPI::IScene* scene,
                 TirvaneEngineAPI::IXContext* context);
  long BuildShader(const std::string& source) override;
  long GenerateSource(std::string& out) override;
  void UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) override;
  void UpdateLightMapState(SGTextureImage* lightMap) override;
  void UpdateMaterialState(SGAdvanceMaterial* material) override;
  uint32_t GetVAttMask() override;
  bool UsesInstanceData() override;
};

class CShaderGenSM : public CShaderForwardBase {
 public:
  CShaderGenSM(uint32_t mask, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::AttIncList clipPlanes,
               TirvaneEngineAPI::IXContext* context);
  long BuildShader(const std::string& source) override;
  long GenerateSource(std::string& out) override;
  void UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) override;
  void UpdateFadeOut(bool) override {}
  // Sends the rows on units 1-3 (the shadow stream), built or not.
  void SetWorldMatrix(const MATH_LIB::Matrixd& world) override;
  // Water casts nothing (alpha 0); transparent materials their alpha.
  void UpdateMaterialState(SGAdvanceMaterial* material) override;
  uint32_t GetVAttMask() override { return 0; }
  bool UsesInstanceData() override;
};

class CShaderTransForward : public CShaderForwardBase {
 public:
  CShaderTransForward(uint32_t mask, TirvaneEngineAPI::AttIncList clipPlanes, TirvaneEngineAPI::IScene* scene,
                      TirvaneEngineAPI::IXContext* context);
  long BuildShader(const std::string& source) override;
  long GenerateSource(std::string& out) override;
  void UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) override;
  uint32_t GetVAttMask() override;
  bool UsesInstanceData() override;

 private:
  // The rendering context's sunset, night and day gradients on their
  // samplers (loaded first when the night or day image is missing).
  void BindSkyGradients();
};
