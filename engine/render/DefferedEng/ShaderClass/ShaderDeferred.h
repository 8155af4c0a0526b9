#pragma once
// The full-screen lighting effects of the deferred frame: the base that
// uploads the camera, tiling and G-buffer samplers, the sun and sky effect
// (kind 12) and the local-light effect (kind 13).
//
// GL contract: every call needs the GL context current. Uploads are cached
// until the pass is set (SetPassState) and immediate while it is set.
// Nothing is uploaded to a variant whose build failed.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/MathLib.h"
#include "render/DefferedEng/SubProcessors/DeferredPassFx.h"
#include "render/effects/ShaderFx.h"

class IRenderScene;
class SGTextureImage;
class IAttatchInc;
class CShadowMapMan;
namespace TirvaneEngineAPI {
class IShaderState;
}

// Variant bits of the sun effect, in the order the define lines are written.
namespace SunStateBit {
constexpr uint32_t kShadowMap = 0x80000000;
constexpr uint32_t kShadowPCF = 0x1000000;
constexpr uint32_t kCloudShadows = 0x1000;
constexpr uint32_t kGreyMode = 0x40000000;
constexpr uint32_t kSimpleEnv = 0x2000000;
constexpr uint32_t kFog = 0x20000;
constexpr uint32_t kSunLight = 0x10000000;
constexpr uint32_t kSkybox = 0x4000;
constexpr uint32_t kSkyTexture = 0x8000;
constexpr uint32_t kParallelProj = 0x20000000;
constexpr uint32_t kSSAO = 0x2000;
constexpr uint32_t kTransPass = 0x800;
constexpr uint32_t kNoRefColor = 0x10000;
}  // namespace SunStateBit

// Variant bits of the local-light effect: exactly one light bit.
namespace LightStateBit {
constexpr uint32_t kPoint = 0x1;
constexpr uint32_t kSpot = 0x2;
constexpr uint32_t kIES = 0x4;
constexpr uint32_t kRadiance = 0x8;
// With kPoint: up to four point lights in one draw (UpdateLightGroupParam).
constexpr uint32_t kPointGroup = 0x10;
// With kPointGroup: every light of the group is drawn in real time (0x40)
// or baked into the light maps (0x80), so only that term is worked out.
constexpr uint32_t kGroupRealtime = 0x40;
constexpr uint32_t kGroupBaked = 0x80;
constexpr uint32_t kTransPass = 0x800;
constexpr uint32_t kParallelProj = 0x20000000;
}  // namespace LightStateBit

class CShaderDeferredBase : public IShaderFx, public IDeferredPassFx {
 public:
  // The scene and the context are not owned; either may be null (nothing
  // is then read from it).
  CShaderDeferredBase(ShaderTypes type, unsigned long mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene);

  // Camera, tiling and depth range of the frame; `quad` is the matrix the
  // pass draws its screen quad with.
  void UpdateGlobalParam(TirvaneEngineAPI::IShaderState& state, MATH_LIB::Matrixd quad) override;
  // Binds the given G-buffer targets (null ones are skipped).
  void BindGBuffer(SGTextureImage* diffuseSpecular, SGTextureImage* emissionOcclusion, SGTextureImage* normalDepth,
                   SGTextureImage* reflection) override;
  IRenderScene* GetScene() const { return m_pScene; }

  // The window depth range the deferred effects reconstruct with: the
  // fixed range (0.1 to the fixed far) or far plane and far x near ratio.
  static void DepthRange(const TirvaneEngineAPI::IShaderState& state, float& znear, float& zfar);

 protected:
  // True when the variant's program reads the base parameters (the layer
  // resolves handles by name at build; this checks the fragment program).
  long InitBaseParam();
  // Compiles, checks the named handles, sets the built flag. E_FAIL with
  // "!m_effect" when nothing could be parsed.
  long BuildDeferred(const std::string& source, const char* file);
  void AppendDefines(std::string& out, const char* const* lines, const uint32_t* bits, size_t count) const;

 private:
  IRenderScene* m_pScene;
};

class CShaderDeffSunLight : public CShaderDeferredBase {
 public:
  // Reads the cascade count of the scene's rendering parameters (1..4).
  CShaderDeffSunLight(unsigned long mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene);

  long BuildShader(const std::string& source) override;
  long GenerateSource(std::string& out) override;
  void UpdateGlobalParam(TirvaneEngineAPI::IShaderState& state, MATH_LIB::Matrixd quad) override;
  // Rebuilds the variant when the count (kept to 1..4) differs from its own.
  void SetShadowMapCount(int count) override;
  int GetShadowMapCount() const { return m_nShadowMaps; }
  // The shadow maps read (the scene's when none is set).
  void SetShadowMapMan(CShadowMapMan* manager) { m_pShadowMaps = manager; }

  // Window depth of a far distance under a projection (16 floats, row
  // vectors); an orthographic state gives far / zfar.
  static float FarToWindowDepth(float farDistance, const MATH_LIB::Matrixd& projection, bool ortho, float zfar);

 private:
  CShadowMapMan* ShadowMaps() const;
  int32_t m_nShadowMaps = 2;
  CShadowMapMan* m_pShadowMaps = nullptr;
};

class CShaderDeffLight : public CShaderDeferredBase {
 public:
  CShaderDeffLight(unsigned long mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene);

  long BuildShader(const std::string& source) override;
  long GenerateSource(std::string& out) override;
  // Uploads one point, spot or IES light placement or one radiance sample;
  // anything else uploads nothing.
  void UpdateLightParam(IAttatchInc* light, MATH_LIB::Matrixd view) override;
  // Uploads up to four point-light placements into the group variant's
  // slots (unused slots add nothing); false when a placement is not a
  // point light.
  bool UpdateLightGroupParam(const std::vector<IAttatchInc*>& lights, MATH_LIB::Matrixd view) override;
};
