// The drawing visitors of the render state graph and the culling pass.
//
// Sections: culling; fixed-function material; client-array draws; fast
// renderer; main renderer; depth renderer; coverage renderer; colour-channel
// renderer.

#include "render/stategraph/StateGraphRenderers.h"

#include <GL/glew.h>

#include <cmath>

#include "foundation/system/Timer.h"
#include "render/effects/IShaderForward.h"
#include "render/imposter/ImposterTexAniDriver.h"
#include "render/IRenderScene.h"
#include "render/SceneRenderParts.h"
#include "render/ShaderStateMask.h"
#include "render/VertexBufferObjects.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/geometry/ViewFrustum.h"

namespace RavelStateGraph {

namespace {

constexpr uint32_t kPositionsNormals = VBOAttr::kPosition | VBOAttr::kNormal;
constexpr uint32_t kHiddenOrCulled = RenIncStateMask::kHidden | RenIncStateMask::kCulled;
// Texture units of the wind stream: main renderer 3, depth renderer 4.
constexpr int kWindUnitMain = 3;
constexpr int kWindUnitDepth = 4;

bool Skipped(SGRenderableInstance& instance) { return (instance.State() & kHiddenOrCulled) != 0; }

bool HasFeature(const SGAdvanceMaterial* material, uint32_t bit) {
  return material != nullptr && (material->m_FeatureMask & bit) != 0;
}

bool IsRoot(const SGStateNode& node) { return dynamic_cast<const SGStateNodeTransparent*>(&node) != nullptr; }

bool BoxCulled(const SGBoundingBox& box, CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye) {
  return (frustum && frustum->IsBoxCulled(box)) || (eye && eye->IsBoxCulled(box));
}

// The polygon offset of a depth offset above 0, undone when it leaves.
class DepthOffsetScope {
 public:
  explicit DepthOffsetScope(float offset) : m_bOn(offset > 0.0f) {
    if (!m_bOn) return;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(offset * -60.0f, 1.0f);
  }
  ~DepthOffsetScope() {
    if (!m_bOn) return;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
  }
  DepthOffsetScope(const DepthOffsetScope&) = delete;
  DepthOffsetScope& operator=(const DepthOffsetScope&) = delete;

 private:
  bool m_bOn;
};

// The model-view matrix times a world matrix while it lives.
class ModelViewScope {
 public:
  explicit ModelViewScope(const MATH_LIB::Matrixd& world) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(world.ptr());
  }
  ~ModelViewScope() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  ModelViewScope(const ModelViewScope&) = delete;
  ModelViewScope& operator=(const ModelViewScope&) = delete;
};

// The wind stream of draw i on a texture unit, or the unit's array off.
void BindWind(const std::vector<ref_pointer<CAniBufferObject>>& buffers, bool use, size_t i, int unit) {
  if (use && i < buffers.size() && buffers[i]) {
    buffers[i]->Bind(unit);
  } else {
    DisableTexCoordArray(unit);
  }
}

}  // namespace

// ---- culling ---------------------------------------------------------------------------------

void Cull(SGStateNode& node, CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye) {
  bool nothing = true;
  if (auto* merged = dynamic_cast<SGStateNodeMergedRens*>(&node)) {
    for (auto& buffers : merged->m_Buffers) {
      if (!buffers) continue;
      buffers->m_bCulled = BoxCulled(buffers->m_Bounds, frustum, eye);
      if (!buffers->m_bCulled) nothing = false;
    }
  } else {
    const bool tested = dynamic_cast<SGStateNodeSameGeometry*>(&node) != nullptr;
    for (const auto& instance : node.Instances()) {
      if (tested) {
        instance->SetCulled(false);
        instance->SetCulled(BoxCulled(instance->GetWorldBox(), frustum, eye));
      }
      if (!Skipped(*instance)) nothing = false;
    }
  }
  for (const auto& child : node.Children()) {
    Cull(*child, frustum, eye);
    if (!child->NothingToDraw()) nothing = false;
  }
  node.SetNothingToDraw(nothing);
}

// ---- fixed-function material -------------------------------------------------------------------

void ApplyFixedFunctionMaterial(SGAdvanceMaterial* m, bool baked) {
  if (m == nullptr) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return;
  }
  const uint32_t features = m->m_FeatureMask;
  const float k = baked ? 1.0f : 0.5f;
  float c[4] = {m->m_Color[0] * k, m->m_Color[1] * k, m->m_Color[2] * k, m->m_Color[3] * k};
  if (features & MaterialFeature::kSelfIllumColor) {
    for (int i = 0; i < 4; ++i) c[i] = m->m_SelfIllumColor[i] * m->m_SelfIllumIntensity;
  }
  if (features & MaterialFeature::kTransparent) c[3] = m->m_Color[3];
  glColor4fv(c);
  glMaterialfv(GL_FRONT, GL_AMBIENT, c);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, c);
  const float none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (features & MaterialFeature::kSpecular) {
    const float specular[4] = {m->m_SpecularColor.r, m->m_SpecularColor.g, m->m_SpecularColor.b,
                               m->m_SpecularColor.a};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, m->m_Shininess);
  } else {
    glMaterialfv(GL_FRONT, GL_SPECULAR, none);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
  }
  glMaterialfv(GL_FRONT, GL_EMISSION, (features & MaterialFeature::kSelfIllumColor) ? m->m_SelfIllumColor : none);
  if ((features & MaterialFeature::kDiffuseTexture) && m->m_DiffuseTex) {
    m->m_DiffuseTex->Validate();
    if (m->m_DiffuseTex->GetID() != 0) ApplyTextureImage(m->m_DiffuseTex.get(), 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void ResetFixedFunctionMaterial() {
  for (int unit = 0; unit < 2; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    DisableTexCoordArray(unit);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  DisableTexCoordArray(0);
  DisableTexCoordArray(2);
  glActiveTexture(GL_TEXTURE0);
}

// ---- client-array draws --------------------------------------------------------------------------

namespace {

// Draws a triangle geometry from its own arrays (positions, and the diffuse
// coordinates on unit 0 when asked and present), with no buffer object
// bound, and leaves only the vertex array enabled as it found it.
void DrawClientGeometry(SGGeometryTri& g, bool diffuseCoords) {
  if (g.VertexCount() == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  DisableSecondaryColorArray();
  for (int unit = 1; unit < 5; ++unit) DisableTexCoordArray(unit);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, g.VertexBuffer());
  glClientActiveTexture(GL_TEXTURE0);
  const bool coords = diffuseCoords && g.DiffuseCoordCount() == g.VertexCount();
  if (coords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, g.DiffuseCoordBuffer());
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (g.bIndexed()) {
    glDrawElements(GL_TRIANGLES, g.IndexCount(), GL_UNSIGNED_INT, g.IndexBuffer());
  } else {
    glDrawArrays(GL_TRIANGLES, 0, g.VertexCount());
  }
  if (coords) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
}

// A mirrored instance's own geometry is wound the other way on screen.
class WindingScope {
 public:
  explicit WindingScope(bool mirrored) : m_bFlip(mirrored) {
    if (!m_bFlip) return;
    glGetIntegerv(GL_FRONT_FACE, &m_Saved);
    glFrontFace(m_Saved == GL_CCW ? GL_CW : GL_CCW);
  }
  ~WindingScope() {
    if (m_bFlip) glFrontFace(static_cast<GLenum>(m_Saved));
  }
  WindingScope(const WindingScope&) = delete;
  WindingScope& operator=(const WindingScope&) = delete;

 private:
  bool m_bFlip;
  GLint m_Saved = GL_CCW;
};

}  // namespace

long DrawInstanceFromArrays(SGRenderableInstance& instance, const VERTEX3D& viewDir, bool diffuseCoords) {
  SGGeometryTri* g = getGeometryTri(&instance);
  if (g == nullptr) return E_FAIL;
  if (Skipped(instance)) return 0;
  ModelViewScope world(instance.GetWorldMatrix(viewDir));
  WindingScope winding(instance.bNormalFlip());
  DrawClientGeometry(*g, diffuseCoords);
  return 0;
}

// ---- imposters -------------------------------------------------------------------------------------

CImposterTexAniDriver* ImposterDriverOf(SGAdvanceMaterial* material) {
  if (!HasFeature(material, MaterialFeature::kTexListDriver)) return nullptr;
  return dynamic_cast<CImposterTexAniDriver*>(material->m_TexListDriver.get());
}

CImposterData* ImposterSquare(SGRenderableInstance& instance, CImposterTexAniDriver& driver, const VERTEX3D& eye,
                              VERTEX3D (&corners)[4]) {
  const VERTEX3D centre = instance.GetWorldBox().Center();
  CImposterData* view = driver.QueryImpData(eye, eye, centre, 0.0f);
  if (view == nullptr) return nullptr;
  VERTEX3D d = centre - eye;
  if (d.length() <= 0.0f) return nullptr;
  d.normalize();
  // The snapshots' own camera rule: world up, or +y looking almost straight
  // up or down.
  const VERTEX3D worldUp = std::fabs(std::fabs(d.z) - 1.0f) <= 0.1f ? VERTEX3D(0, 1, 0) : VERTEX3D(0, 0, 1);
  VERTEX3D right = d ^ worldUp;
  right.normalize();
  const VERTEX3D up = right ^ d;
  const float half = view->m_Size.x * 0.5f;
  const VERTEX3D r = right * half, u = up * half;
  corners[0] = centre - r - u;
  corners[1] = centre + r - u;
  corners[2] = centre + r + u;
  corners[3] = centre - r + u;
  return view;
}

namespace {

// The state of imposter draws: no culling, no lighting, unit 0 textured and
// modulated by white, the alpha test at one half.
class ImposterStateScope {
 public:
  ImposterStateScope() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
  ~ImposterStateScope() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
  }
  ImposterStateScope(const ImposterStateScope&) = delete;
  ImposterStateScope& operator=(const ImposterStateScope&) = delete;
};

// One imposter square, under ImposterStateScope.
void DrawImposterSquare(SGRenderableInstance& instance, CImposterTexAniDriver& driver, const VERTEX3D& eye) {
  if (Skipped(instance)) return;
  VERTEX3D corners[4];
  CImposterData* view = ImposterSquare(instance, driver, eye, corners);
  if (view == nullptr || !view->m_Texture || !view->m_Texture->Validate()) return;
  glBindTexture(GL_TEXTURE_2D, view->m_Texture->GetID());
  static constexpr float kCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  float points[4][3];
  for (int i = 0; i < 4; ++i) {
    points[i][0] = corners[i].x;
    points[i][1] = corners[i].y;
    points[i][2] = corners[i].z;
  }
  DrawClientQuad(points, kCoords);
}

}  // namespace

void DrawImposterInstance(SGRenderableInstance& instance, CImposterTexAniDriver& driver, const VERTEX3D& eye) {
  ImposterStateScope state;
  DrawImposterSquare(instance, driver, eye);
}

namespace {

// Draws the imposter instances of a geometry node with no program bound,
// and binds again the program that was.
void DrawImposters(SGStateNodeSameGeometry& node, CImposterTexAniDriver& driver, const VERTEX3D& eye) {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0) glUseProgram(0);
  {
    ImposterStateScope state;
    for (const auto& instance : node.Instances()) DrawImposterSquare(*instance, driver, eye);
  }
  if (program != 0) glUseProgram(static_cast<GLuint>(program));
}

// Draws the imposter instances of a geometry node into a shadow map as the
// sun sees them: each the square of the view closest to the sunlight's
// direction, turned toward the sun, its clear texels left out by the alpha
// test. No program is bound while they draw; the one that was is bound again.
void DrawImposterShadows(SGStateNodeSameGeometry& node, CImposterTexAniDriver& driver, VERTEX3D sun) {
  if (sun.length() <= 0.0f) return;
  sun.normalize();
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0) glUseProgram(0);
  {
    ImposterStateScope state;
    for (const auto& instance : node.Instances()) {
      const SGBoundingBox& box = instance->GetWorldBox();
      const float reach = 4.0f * std::max(1.0f, box.GetDiagonalLength());
      DrawImposterSquare(*instance, driver, box.Center() - sun * reach);
    }
  }
  if (program != 0) glUseProgram(static_cast<GLuint>(program));
}

}  // namespace

// ---- fast renderer ---------------------------------------------------------------------------------

void SGStateNodeRendererFast::apply(SGStateNode& node) {
  if (!node.NothingToDraw()) traverse(node);
}

uint32_t SGStateNodeRendererFast::Attributes(const CVertexBufferObjects& buffers) const {
  uint32_t attributes = kPositionsNormals;
  if (HasFeature(m_Material.get(), MaterialFeature::kDiffuseTexture)) attributes |= VBOAttr::kDiffuseCoord;
  if (buffers.m_bIndexed) attributes |= VBOAttr::kIndex;
  return attributes;
}

void SGStateNodeRendererFast::apply(SGStateNodeCgFXMat& node) {
  if (node.NothingToDraw()) return;
  m_Material = node.m_Material;
  m_Lightmap = node.m_Lightmap && node.m_Lightmap->Validate() ? node.m_Lightmap : nullptr;
  if (HasFeature(m_Material.get(), MaterialFeature::kWater)) m_bWaterDrawn = 1;
  // The lit program takes the material colour itself, as the deferred frame's
  // surface colour.
  if (m_Material) ApplyFixedFunctionMaterial(m_Material.get(), m_Lightmap != nullptr || m_pLighting);
  if (m_pLighting) {
    SGTextureImage* texture = m_Material ? m_Material->m_DiffuseTex.get() : nullptr;
    m_pLighting->SetTextured(HasFeature(m_Material.get(), MaterialFeature::kDiffuseTexture) && texture &&
                             texture->GetID() != 0);
  }
  if (m_Lightmap) {
    // Unit 1 multiplies what unit 0 left (texture x colour) by the baked light.
    ApplyTextureImage(m_Lightmap.get(), 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTexture(GL_TEXTURE0);
  }
  // Without the lit program, texels that it would discard (alpha at most
  // 0.1: cut-out leaves, the clear around a snapshot) are left out too.
  const bool cutOut = !m_pLighting && HasFeature(m_Material.get(), MaterialFeature::kDiffuseTexture) &&
                      m_Material->m_DiffuseTex && m_Material->m_DiffuseTex->GetID() != 0;
  if (cutOut) {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
  }
  traverse(node);
  if (cutOut) glPopAttrib();
  if (m_Material || m_Lightmap) ResetFixedFunctionMaterial();
  m_Material = nullptr;
  m_Lightmap = nullptr;
}

void SGStateNodeRendererFast::UseLightmap(bool on) {
  if (m_pLighting) m_pLighting->SetBaked(on && m_Lightmap);
  if (!m_Lightmap) return;
  glActiveTexture(GL_TEXTURE1);
  if (on) {
    glEnable(m_Lightmap->GetAttType());
  } else {
    glDisable(m_Lightmap->GetAttType());
  }
  glActiveTexture(GL_TEXTURE0);
}

void SGStateNodeRendererFast::apply(SGStateNodeSameGeometry& node) {
  if (node.NothingToDraw()) return;
  if (CImposterTexAniDriver* driver = ImposterDriverOf(m_Material.get())) {
    DrawImposters(node, *driver, m_Eye);
    return;
  }
  m_Buffers = node.m_Buffers;
  if (m_Buffers) {
    const uint32_t attributes = Attributes(*m_Buffers);
    m_Buffers->Bind(attributes);
    for (const auto& instance : node.Instances()) {
      if (Skipped(*instance)) continue;
      BakeInfo* record = m_Lightmap ? instance->GetBakInfo() : nullptr;
      const bool baked = record && record->LightMapUVSize() > 0 && m_Buffers->GetLightmapCoordBuffer(record) != 0;
      if (baked) m_Buffers->BindLightmapCoords(record);
      UseLightmap(baked);
      ModelViewScope world(instance->GetWorldMatrix(m_ViewDir));
      m_Buffers->Draw();
      if (baked) DisableTexCoordArray(1);
    }
    m_Buffers->Unbind(attributes);
  }
  m_Buffers = nullptr;
}

void SGStateNodeRendererFast::apply(SGStateNodeMergedRens& node) {
  if (node.NothingToDraw()) return;
  for (const auto& buffers : node.m_Buffers) {
    if (!buffers || buffers->m_bCulled) continue;
    const uint32_t attributes = Attributes(*buffers);
    buffers->Bind(attributes);
    const bool baked = m_Lightmap && buffers->HasLightmapCoords();
    if (baked) buffers->BindLightmapCoords(nullptr);
    UseLightmap(baked);
    buffers->Draw();
    if (baked) DisableTexCoordArray(1);
    buffers->Unbind(attributes);
  }
}

// ---- main renderer -------------------------------------------------------------------------------------

SGStateNodeRendererMain::SGStateNodeRendererMain(TirvaneEngineAPI::IShaderState* state)
    : m_pState(state), m_ViewDir(state ? state->GetViewDir() : VERTEX3D()) {}

SGStateNodeRendererMain::~SGStateNodeRendererMain() = default;

void SGStateNodeRendererMain::NoteWater() {
  if (HasFeature(m_Material.get(), MaterialFeature::kWater)) m_bWaterDrawn = 1;
}

void SGStateNodeRendererMain::apply(SGStateNodeCgFX& node) {
  m_Effect = m_pState ? node.GetEffect(*m_pState) : nullptr;
  if (!m_Effect) {
    // No variant for this node (the effect layer is absent or the variant
    // failed): the fixed-function rule draws it.
    SGStateNodeRendererFast fast(m_ViewDir);
    if (m_pState) fast.SetEye(m_pState->m_Eye);
    fast.traverse(node);
    if (fast.DrewWater()) m_bWaterDrawn = 1;
    return;
  }
  m_Effect->UpdateGlobalState(*m_pState);
  m_Effect->BeginPass();
  traverse(node);
  m_Effect->EndPass();
  m_Effect = nullptr;
}

void SGStateNodeRendererMain::apply(SGStateNodeCgFXMat& node) {
  m_Material = node.m_Material;
  if (m_Effect) {
    m_Effect->UpdateMaterialState(m_Material.get());
    m_Effect->UpdateLightMapState(node.m_Lightmap.get());
  }
  traverse(node);
  m_Material = nullptr;
}

void SGStateNodeRendererMain::apply(SGStateNodeRefAni& node) {
  m_pProbe = node.m_pProbe;
  if (m_Effect) {
    if (m_Material && m_pProbe) m_Effect->UpdateReflectState(m_Material.get(), m_pProbe);
    m_Effect->UpdateFadeOut(node.m_bFadeOut != 0);
    m_Effect->CommitPassParameters();
  }
  traverse(node);
  m_pProbe = nullptr;
}

uint32_t SGStateNodeRendererMain::Attributes(const CVertexBufferObjects& buffers) const {
  uint32_t attributes = kPositionsNormals | (buffers.m_bIndexed ? VBOAttr::kIndex : 0u);
  if (m_Material && m_Effect) attributes |= m_Effect->GetVAttMask();
  return attributes;
}

void SGStateNodeRendererMain::apply(SGStateNodeSameGeometry& node) {
  // Nothing passed the culling: no buffer binds for draws that skip.
  if (node.NothingToDraw()) return;
  if (CImposterTexAniDriver* driver = ImposterDriverOf(m_Material.get())) {
    if (m_pState) DrawImposters(node, *driver, m_pState->m_bStereo ? m_pState->GetStereoEye() : m_pState->m_Eye);
    return;
  }
  m_Buffers = node.m_Buffers;
  if (m_Buffers && HasVertexBufferSupport()) {
    const uint32_t attributes = Attributes(*m_Buffers);
    m_Buffers->Bind(attributes);
    const auto& instances = node.Instances().All();
    const bool wind = !node.m_AniBuffers.empty() && node.m_AniBuffers.size() == instances.size() && m_Effect &&
                      m_Effect->UsesInstanceData();
    for (size_t i = 0; i < instances.size(); ++i) {
      BindWind(node.m_AniBuffers, wind, i, kWindUnitMain);
      DrawInstance(*instances[i]);
    }
    m_Buffers->Unbind(attributes);
    DisableTexCoordArray(kWindUnitMain);
  }
  m_Buffers = nullptr;
}

long SGStateNodeRendererMain::DrawInstance(SGRenderableInstance& instance) {
  if (!m_Effect || !m_Buffers) return E_FAIL;
  if (Skipped(instance)) return 0;
  DepthOffsetScope offset(instance.ZOffset());
  NoteWater();
  const MATH_LIB::Matrixd world = instance.GetWorldMatrix(m_ViewDir);
  m_Effect->SetWorldMatrix(world);
  const VERTEX3D eye = m_pState->m_bStereo ? m_pState->GetStereoEye() : m_pState->m_Eye;
  m_Effect->UpdateTexListAni(m_Material.get(), eye, m_ViewDir, instance.GetWorldBox().Center(),
                             static_cast<float>(CTimerObject::sTimer.GetRunningTime()));
  if (BakeInfo* record = instance.GetBakInfo()) {
    if (record->LightMapUVSize() > 0 && record->m_Lightmap) m_Buffers->BindLightmapCoords(record);
    if (record->VertexColorCount() > 0) m_Buffers->BindVertexColours(record);
  }
  m_Buffers->Draw();
  DisableTexCoordArray(1);
  DisableSecondaryColorArray();
  return 0;
}

void SGStateNodeRendererMain::apply(SGStateNodeMergedRens& node) {
  if (node.NothingToDraw()) return;
  const bool wind = !node.m_AniBuffers.empty() && node.m_AniBuffers.size() == node.m_Buffers.size() && m_Effect &&
                    m_Effect->UsesInstanceData();
  DepthOffsetScope offset(node.m_DepthOffset);
  for (size_t i = 0; i < node.m_Buffers.size(); ++i) {
    BindWind(node.m_AniBuffers, wind, i, kWindUnitMain);
    CVertexBufferObjects* buffers = node.m_Buffers[i].get();
    if (buffers) DrawMerged(buffers, Attributes(*buffers));
    DisableTexCoordArray(kWindUnitMain);
  }
}

long SGStateNodeRendererMain::DrawMerged(CVertexBufferObjects* buffers, uint32_t attributes) {
  if (buffers == nullptr || !m_Effect) return E_FAIL;
  if (buffers->m_bCulled) return 0;
  NoteWater();
  buffers->Bind(attributes);
  buffers->BindLightmapCoords(nullptr);
  buffers->BindVertexColours(nullptr);
  m_Effect->SetWorldMatrix(MATH_LIB::Matrixd());
  buffers->Draw();
  buffers->Unbind(attributes);
  DisableTexCoordArray(1);
  DisableSecondaryColorArray();
  return 0;
}

// ---- depth renderer ----------------------------------------------------------------------------------------

SGStateNodeRendererDepth::SGStateNodeRendererDepth(CShaderManager* shaders, TirvaneEngineAPI::IShaderState* state,
                                                   RenderingParam* param)
    : m_pShaders(shaders), m_pState(state), m_pParam(param) {}

SGStateNodeRendererDepth::~SGStateNodeRendererDepth() = default;

void SGStateNodeRendererDepth::apply(SGStateNodeCgFX& node) {
  IShaderForward* forward = m_pState ? node.GetEffect(*m_pState) : nullptr;
  m_Effect = (m_pShaders && m_pState) ? m_pShaders->GetShaderGenSMForShader(forward, *m_pState) : nullptr;
  if (m_Effect) {
    m_Effect->UpdateGlobalState(*m_pState);
    m_Effect->BeginPass();
  }
  traverse(node);
  if (m_Effect) m_Effect->EndPass();
  m_Effect = nullptr;
}

void SGStateNodeRendererDepth::apply(SGStateNodeCgFXMat& node) {
  m_Material = node.m_Material;
  if (m_Material && m_Effect) m_Effect->UpdateMaterialState(m_Material.get());
  traverse(node);
  m_Material = nullptr;
}

void SGStateNodeRendererDepth::apply(SGStateNodeRefAni& node) {
  if (m_Effect) m_Effect->CommitPassParameters();
  traverse(node);
}

uint32_t SGStateNodeRendererDepth::Attributes() const {
  const bool textured = m_Effect && HasFeature(m_Material.get(), MaterialFeature::kDiffuseTexture);
  return kPositionsNormals | VBOAttr::kIndex | (textured ? VBOAttr::kDiffuseCoord : 0u);
}

void SGStateNodeRendererDepth::apply(SGStateNodeSameGeometry& node) {
  // Nothing passed the culling: no buffer binds for draws that skip.
  if (node.NothingToDraw()) return;
  if (CImposterTexAniDriver* driver = ImposterDriverOf(m_Material.get())) {
    DrawImposterShadows(node, *driver, m_pParam ? m_pParam->GetSunDir() : VERTEX3D(0, 0, -1));
    return;
  }
  m_Buffers = node.m_Buffers;
  if (m_Buffers && HasVertexBufferSupport()) {
    const uint32_t attributes = Attributes();
    m_Buffers->Bind(attributes);
    const auto& instances = node.Instances().All();
    const bool wind = !node.m_AniBuffers.empty() && node.m_AniBuffers.size() == instances.size();
    for (size_t i = 0; i < instances.size(); ++i) {
      if (m_Effect) BindWind(node.m_AniBuffers, wind, i, kWindUnitDepth);
      DrawInstance(*instances[i]);
      DisableTexCoordArray(kWindUnitDepth);
    }
    m_Buffers->Unbind(attributes);
  }
  m_Buffers = nullptr;
}

long SGStateNodeRendererDepth::DrawInstance(SGRenderableInstance& instance) {
  if (!m_Buffers) return E_FAIL;
  if (Skipped(instance)) return 0;
  // Billboards face the sun in shadow maps.
  const VERTEX3D sun = m_pParam ? m_pParam->GetSunDir() : VERTEX3D();
  const MATH_LIB::Matrixd world = instance.GetWorldMatrix(sun);
  if (m_Effect) {
    m_Effect->SetWorldMatrix(world);
    m_Buffers->Draw();
  } else {
    ModelViewScope scope(world);
    m_Buffers->Draw();
  }
  return 0;
}

void SGStateNodeRendererDepth::apply(SGStateNodeMergedRens& node) {
  if (node.NothingToDraw()) return;
  if (m_Effect && m_Material) m_Effect->SetWorldMatrix(MATH_LIB::Matrixd());
  const bool wind = !node.m_AniBuffers.empty() && node.m_AniBuffers.size() == node.m_Buffers.size();
  const uint32_t attributes = Attributes();
  for (size_t i = 0; i < node.m_Buffers.size(); ++i) {
    if (m_Effect) BindWind(node.m_AniBuffers, wind, i, kWindUnitDepth);
    CVertexBufferObjects* buffers = node.m_Buffers[i].get();
    if (buffers && !buffers->m_bCulled) {
      buffers->Bind(attributes);
      buffers->Draw();
      buffers->Unbind(attributes);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    DisableTexCoordArray(kWindUnitDepth);
  }
}

// ---- coverage renderer -------------------------------------------------------------------------------------

PixelFloat SGStateNodeRendererLMCover::CoverageColour(int bakeMode) {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  int count = 0;
  if (bakeMode & BakeModeBit::kNoKD) r += 0.5f, ++count;
  if (bakeMode & BakeModeBit::kLightmap) g += 0.5f, ++count;
  if (bakeMode & BakeModeBit::kVertexColor) b += 0.5f, ++count;
  if (count > 0) r /= count, g /= count, b /= count;
  return PixelFloat(r, g, b, 1.0f);
}

void SGStateNodeRendererLMCover::apply(SGStateNode& node) {
  if (IsRoot(node)) {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
  }
  for (const auto& instance : node.Instances()) {
    const PixelFloat colour = CoverageColour(instance->BakeMode());
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    DrawInstanceFromArrays(*instance, m_ViewDir, false);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
  // The opaque root holds the instances without material besides its
  // children: both are drawn.
  traverse(node);
}

// ---- colour-channel renderer -------------------------------------------------------------------------------

SGRendererColorChannel::SGRendererColorChannel(IRenderScene* scene, const TirvaneEngineAPI::IShaderState& state)
    : m_pScene(scene), m_ViewDir(scene ? scene->GetViewDir() : VERTEX3D()), m_State(state) {}

SGRendererColorChannel::~SGRendererColorChannel() = default;

void SGRendererColorChannel::DrawInstances(SGStateNode& node) {
  for (const auto& instance : node.Instances()) {
    if (m_Effect) m_Effect->SetWorldMatrix(instance->GetWorldMatrix(m_ViewDir));
    DrawInstanceFromArrays(*instance, m_ViewDir, true);
  }
}

void SGRendererColorChannel::apply(SGStateNode& node) {
  if (IsRoot(node)) {
    glDisable(GL_BLEND);
    glAlphaFunc(GL_GREATER, 0.1f);
    glEnable(GL_ALPHA_TEST);
    // Instances without material have no colour of their own.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  }
  DrawInstances(node);
  traverse(node);
}

void SGRendererColorChannel::apply(SGStateNodeCgFX& node) {
  m_Clips = node.m_Clips;
  traverse(node);
}

void SGRendererColorChannel::apply(SGStateNodeCgFXMat& node) {
  SGAdvanceMaterial* material = node.m_Material.get();
  const TirvaneEngineAPI::RenderableInfo info =
      m_pScene && material ? m_pScene->GetRenderableInfo(material) : TirvaneEngineAPI::RenderableInfo{};
  const bool textured = material && material->m_DiffuseTex && HasFeature(material, MaterialFeature::kDiffuseTexture);
  CShaderManager* shaders = m_pScene ? m_pScene->GetShaderManager() : nullptr;
  const uint32_t local = ShaderStateBit::kMatChannel | (textured ? ShaderStateBit::kDiffuseMap : 0u);
  m_Effect = shaders ? shaders->GetForwardShader(ShaderKind::kGBuffer, local, m_Clips, m_State) : nullptr;
  if (m_Effect) {
    m_Effect->UpdateGlobalState(m_State);
    m_Effect->BeginPass();
    ref_pointer<SGAdvanceMaterial> flat = new SGAdvanceMaterial();
    std::copy(info.rgba, info.rgba + 4, flat->m_Color);
    flat->m_FeatureMask = 0;
    if (textured) flat->SetComponentTex(material->m_DiffuseTex.get(), CM_DIFFUSE_TEXTURE);
    m_Effect->UpdateMaterialState(flat.get());
    traverse(node);
    m_Effect->EndPass();
    m_Effect = nullptr;
    return;
  }
  // Without the channel variant: the flat colour, with the texture's alpha
  // for the alpha test.
  glColor4fv(info.rgba);
  if (textured) {
    material->m_DiffuseTex->Validate();
    ApplyTextureImage(material->m_DiffuseTex.get(), 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
  }
  traverse(node);
  if (textured) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
  }
}

}  // namespace RavelStateGraph
