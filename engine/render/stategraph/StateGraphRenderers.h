#pragma once
// The visitors that draw the render state graph, and the culling pass run
// before each of them. Each binds state when it enters a node of the
// matching level and draws at the leaves: one effect pass per effect node,
// one material per material node, one probe per probe node, one vertex
// buffer bind per geometry node, one bind and draw per merged buffer.
//
//   SGStateNodeRendererMain   effect variants (G-buffer, transparent
//                             forward); an effect node without a variant is
//                             drawn by the fast renderer
//   SGStateNodeRendererFast   fixed-function preview
//   SGStateNodeRendererDepth  shadow-map depth
//   SGStateNodeRendererLMCover  instances coloured by their bake mode
//   SGRendererColorChannel    every material in a flat colour of its own
//
// A visitor lives on the stack for one walk. GL contract: the GL context is
// current; each visitor leaves the arrays it enabled disabled and the
// matrices, polygon offset and texture units as it found them.

#include <cstdint>
#include <vector>

#include "foundation/params/RenderingParam.h"
#include "foundation/math/VertexTypes.h"
#include "render/IShaderState.h"
#include "render/stategraph/FastLighting.h"
#include "render/stategraph/StateGraphVisitor.h"
#include "render/stategraph/StateNodes.h"

class IRenderScene;
class CShaderManager;
class CImposterTexAniDriver;
struct CImposterData;

namespace RavelStateGraph {

// Clears and sets the culled marks below node: state bit 0x20 of the
// instances of geometry nodes, the marks of merged buffers. A box is culled
// when the frustum or the eye parameter rejects it; null tests reject
// nothing (so a walk with neither clears every mark).
void Cull(SGStateNode& node, CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye);

// The fixed-function material of the fast path: the material colour x 0.5
// (or the self-illumination colour x intensity with feature 0x10, the
// colour's own alpha with feature 0x20) as colour, ambient and diffuse; the
// specular and shininess with feature 0x40; the self-illumination colour as
// emission with feature 0x10; the diffuse texture on unit 0 with feature 2.
// Null: white. With baked light (a lightmap modulates it on unit 1) the
// colour is the material colour itself, so that texture x colour x lightmap
// gives the lit surface as the deferred frame's emission term does.
void ApplyFixedFunctionMaterial(SGAdvanceMaterial* material, bool baked = false);
// Undoes ApplyFixedFunctionMaterial's texture and array state.
void ResetFixedFunctionMaterial();

// Draws an instance's triangles from its geometry's own arrays under its
// world matrix (the diffuse coordinates on unit 0 when asked); E_FAIL
// without triangle geometry, nothing for a hidden or culled instance.
long DrawInstanceFromArrays(SGRenderableInstance& instance, const VERTEX3D& viewDir, bool diffuseCoords);

// The imposter driver of a material, null when it has none.
CImposterTexAniDriver* ImposterDriverOf(SGAdvanceMaterial* material);

// The square an imposter instance shows toward eye, centred on its world
// box and turned to face the eye: its corners at the texture's (0, 0),
// (1, 0), (1, 1) and (0, 1), and the stored view it shows; null when it
// shows none. The renderers draw it and picking hits it.
CImposterData* ImposterSquare(SGRenderableInstance& instance, CImposterTexAniDriver& driver, const VERTEX3D& eye,
                              VERTEX3D (&corners)[4]);

// Draws an imposter instance seen from eye: a square of the stored view's
// width at the centre of the instance's world box, turned toward the eye,
// with the texture of the stored view closest to the line of sight on unit
// 0 and the alpha test at one half (world coordinates under the current
// model-view matrix). Nothing without a view.
void DrawImposterInstance(SGRenderableInstance& instance, CImposterTexAniDriver& driver, const VERTEX3D& eye);

class SGStateNodeRendererFast : public SGStateNodeVisitor {
 public:
  // lighting: the lit program bound for the walk (null: the fixed-function
  // rule alone).
  explicit SGStateNodeRendererFast(const VERTEX3D& viewDir, const FastLighting* lighting = nullptr)
      : m_ViewDir(viewDir), m_pLighting(lighting) {}
  // The eye that imposters turn toward.
  void SetEye(const VERTEX3D& eye) { m_Eye = eye; }
  // Every level leaves out a node below which nothing passed the culling
  // (SGStateNode::NothingToDraw): no material, texture or buffer state is
  // set up for branches out of view.
  using SGStateNodeVisitor::apply;
  void apply(SGStateNode& node) override;
  void apply(SGStateNodeCgFXMat& node) override;
  void apply(SGStateNodeSameGeometry& node) override;
  void apply(SGStateNodeMergedRens& node) override;

  // A material with the water feature was drawn.
  bool DrewWater() const { return m_bWaterDrawn != 0; }

 private:
  uint32_t Attributes(const CVertexBufferObjects& buffers) const;

  // Turns the lightmap's texture unit on for geometry with lightmap
  // coordinates and off for geometry without.
  void UseLightmap(bool on);

  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<SGTextureImage> m_Lightmap;  // the material node's, when usable
  ref_pointer<CVertexBufferObjects> m_Buffers;
  VERTEX3D m_ViewDir;
  VERTEX3D m_Eye;
  const FastLighting* m_pLighting;
  uint8_t m_bWaterDrawn = 0;
};

class SGStateNodeRendererMain : public SGStateNodeVisitor {
 public:
  // The state is not owned and outlives the walk.
  explicit SGStateNodeRendererMain(TirvaneEngineAPI::IShaderState* state);
  ~SGStateNodeRendererMain() override;
  using SGStateNodeVisitor::apply;
  void apply(SGStateNodeCgFX& node) override;
  void apply(SGStateNodeCgFXMat& node) override;
  void apply(SGStateNodeRefAni& node) override;
  void apply(SGStateNodeSameGeometry& node) override;
  void apply(SGStateNodeMergedRens& node) override;

  bool DrewWater() const { return m_bWaterDrawn != 0; }

 private:
  long DrawInstance(SGRenderableInstance& instance);
  long DrawMerged(CVertexBufferObjects* buffers, uint32_t attributes);
  uint32_t Attributes(const CVertexBufferObjects& buffers) const;
  void NoteWater();

  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<IShaderForward> m_Effect;
  ref_pointer<CVertexBufferObjects> m_Buffers;
  ReflectProbe* m_pProbe = nullptr;
  uint8_t m_bWaterDrawn = 0;
  TirvaneEngineAPI::IShaderState* m_pState;
  VERTEX3D m_ViewDir;
};

class SGStateNodeRendererDepth : public SGStateNodeVisitor {
 public:
  // None of the three is owned.
  SGStateNodeRendererDepth(CShaderManager* shaders, TirvaneEngineAPI::IShaderState* state, RenderingParam* param);
  ~SGStateNodeRendererDepth() override;
  using SGStateNodeVisitor::apply;
  void apply(SGStateNodeCgFX& node) override;
  void apply(SGStateNodeCgFXMat& node) override;
  void apply(SGStateNodeRefAni& node) override;
  void apply(SGStateNodeSameGeometry& node) override;
  void apply(SGStateNodeMergedRens& node) override;

 private:
  long DrawInstance(SGRenderableInstance& instance);
  uint32_t Attributes() const;

  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<IShaderForward> m_Effect;
  CShaderManager* m_pShaders;
  ref_pointer<CVertexBufferObjects> m_Buffers;
  TirvaneEngineAPI::IShaderState* m_pState;
  RenderingParam* m_pParam;
};

class SGStateNodeRendererLMCover : public SGStateNodeVisitor {
 public:
  explicit SGStateNodeRendererLMCover(const VERTEX3D& viewDir) : m_ViewDir(viewDir) {}
  void apply(SGStateNode& node) override;

  // The colour of a bake mode: the mean of (0.5, 0, 0) for bit 0x1000,
  // (0, 0.5, 0) for bit 1 (lightmap) and (0, 0, 0.5) for bit 4 (vertex
  // colours), alpha 1; black for none of them.
  static PixelFloat CoverageColour(int bakeMode);

 private:
  VERTEX3D m_ViewDir;
};

class SGRendererColorChannel : public SGStateNodeVisitor {
 public:
  // The scene is not owned; the state is copied.
  SGRendererColorChannel(IRenderScene* scene, const TirvaneEngineAPI::IShaderState& state);
  ~SGRendererColorChannel() override;
  using SGStateNodeVisitor::apply;
  void apply(SGStateNode& node) override;
  void apply(SGStateNodeCgFX& node) override;
  void apply(SGStateNodeCgFXMat& node) override;

 private:
  void DrawInstances(SGStateNode& node);

  IRenderScene* m_pScene;
  ref_pointer<IShaderForward> m_Effect;
  VERTEX3D m_ViewDir;
  std::vector<ref_pointer<IAttatchInc>> m_Clips;
  TirvaneEngineAPI::IShaderState m_State;
};

}  // namespace RavelStateGraph
