// SceneData: the render slots that draw the scene's render state graph, the
// ground and the line list, and the counts of the state graph's draw work.
//
// GL contract: the GL context is current; face culling, depth and stencil
// state are set as each slot says and left so. RenderGround leaves the
// vertex and normal arrays enabled; DrawLinePoints restores the client
// arrays and leaves polygons filled.

#include <GL/glew.h>

#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "document/SceneData.h"
#include "render/stategraph/FastLighting.h"
#include "render/effects/IShaderForward.h"
#include "render/IShaderState.h"
#include "render/GroundSkyDom.h"
#include "render/SceneRenderParts.h"
#include "render/ShaderStateMask.h"
#include "render/VertexBufferObjects.h"
#include "render/effects/ShaderForward.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphCounters.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "objects/probe/ReflectProbes.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

TirvaneEngineAPI::CPluginManager* PluginsOf(TirvaneEngineAPI::iTirvaneEngine* engine) {
  return engine ? engine->GetPluginManager() : nullptr;
}

// The probe a reflecting ground takes: the plane probe nearest to its plane
// for a plane reflection, replaced by the nearest environment probe when the
// material asks for one.
ReflectProbe* GroundProbe(ReflectProbeManager* probes, SGAdvanceMaterial* material, float height) {
  if (!probes || !material) return nullptr;
  const VERTEX3D point(0.0f, 0.0f, height);
  ReflectProbe* probe = nullptr;
  if (material->m_FeatureMask & MaterialFeature::kPlaneReflection)
    probe = probes->GetNearestPlaneReflectProbe(point, MATH_LIB::Plane(0.0f, 0.0f, 1.0f, -height)).get();
  if (material->m_FeatureMask & MaterialFeature::kEnvReflection)
    probe = probes->GetNearestEnvReflectProbe(point, REF_TEX_HIGHEST).get();
  return probe;
}

}  // namespace

void SceneData::Render(IShaderState& state) {
  if (m_RenderingParam.DoubleSidedRays != 0) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    // The mirror matrix reverses the winding.
    glCullFace(state.m_Mirror.m_bActive ? GL_FRONT : GL_BACK);
  }
  TirvaneEngineAPI::CPluginManager* plugins = PluginsOf(m_pEngine);
  if (state.m_bDrawOpaque) {
    m_StateGraph->RenderMain(state.GetFrustum(), state.GetEyeParam(), &state, false);
    if (plugins) plugins->DoRender(*this, state, true);
  }
  if (state.m_bDrawTransparent) {
    m_StateGraph->RenderMain(state.GetFrustum(), state.GetEyeParam(), &state, true);
    if (plugins) plugins->DoRender(*this, state, false);
  }
  glDisable(GL_CULL_FACE);
}

void SceneData::RenderChannel(const IShaderState& given) {
  IShaderState state = given;
  state.m_bColorChannel = true;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  TirvaneEngineAPI::CPluginManager* plugins = PluginsOf(m_pEngine);
  m_StateGraph->RenderColorChannel(state, false);
  if (plugins) plugins->DoRenderChannel(*this, state, true);
  m_StateGraph->RenderColorChannel(state, true);
  if (plugins) plugins->DoRenderChannel(*this, state, false);
}

void SceneData::RenderLMCover(const IShaderState& given) {
  IShaderState state = given;
  m_StateGraph->RenderLMCover(state.GetFrustum(), state.GetEyeParam());
}

// ---- ground ---------------------------------------------------------------------------

void SceneData::RenderGround(bool fixedDepthRange, const IShaderState& given) {
  IShaderState state = given;
  state.m_bFixedClipRange = fixedDepthRange;
  if (!m_Ground) return;
  ref_pointer<SGRenderableInstance> instance = m_Ground->UpdateGround(this, 100.0f * GetRadius());
  DrawGroundInstance(instance.get(), state);
}

void SceneData::RenderGroundFast(const IShaderState& given, const RavelStateGraph::FastLighting* lighting) {
  if (!m_Ground || GetRenderingParam().SimpleEnv != 0) return;
  IShaderState state = given;
  ref_pointer<SGRenderableInstance> instance = m_Ground->UpdateGround(this, 100.0f * GetRadius());
  SGAdvanceMaterial* material = instance ? getAdvMat(instance.get()) : nullptr;
  if (material && material->IsTransparent()) return;
  if (lighting) {
    SGTextureImage* texture = material ? material->m_DiffuseTex.get() : nullptr;
    lighting->SetTextured(material && (material->m_FeatureMask & MaterialFeature::kDiffuseTexture) && texture &&
                          texture->Validate() && texture->GetID() != 0);
    lighting->SetBaked(false);
  }
  DrawGroundInstance(instance.get(), state, true);
}

void SceneData::DrawGroundInstance(SGRenderableInstance* instance, IShaderState& state, bool fixedFunction) {
  auto* geometry = instance ? dynamic_cast<SGGeometryTri*>(instance->GetGeometry()) : nullptr;
  if (!geometry || geometry->Vertices().empty()) return;
  SGAdvanceMaterial* material = getAdvMat(instance);
  const uint32_t bits = StateFromMaterial(material);
  IShaderForward* effect = nullptr;
  if (m_ShaderManager && !fixedFunction) {
    effect = state.m_Shadow.m_bShadowPass
                 ? static_cast<IShaderForward*>(m_ShaderManager->GetShaderGenSM(bits, state))
                 : m_ShaderManager->GetForwardShader(ShaderKind::kGBuffer, bits, {}, state);
  }
  if (effect) effect->UpdateGlobalState(state);

  const bool normals = geometry->Normals().size() == geometry->Vertices().size();
  const bool coords = geometry->DiffuseCoords().size() == geometry->Vertices().size();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, geometry->Vertices().data());
  if (normals) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, geometry->Normals().data());
  }
  glClientActiveTexture(GL_TEXTURE0);
  if (coords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, geometry->DiffuseCoords().data());
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDisable(GL_CULL_FACE);

  const MATH_LIB::Matrixd world = instance->GetWorldMatrix(VERTEX3D(0, 0, 0));
  if (effect) {
    effect->UpdateMaterialState(material);
    effect->SetWorldMatrix(world);
    effect->UpdateReflectState(material, GroundProbe(m_ProbeManager.get(), material, m_RenderingParam.GroundHeight));
    effect->BeginPass();
  } else {
    // Without an effect the fixed-function rule of the state graph's
    // renderers draws it, under the model-view matrix times the world.
    RavelStateGraph::ApplyFixedFunctionMaterial(material, fixedFunction);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(world.ptr());
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const std::vector<uint32_t>& indices = geometry->Indices();
  if (!indices.empty()) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
  } else {
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(geometry->Vertices().size()));
  }
  if (effect) {
    effect->EndPass();
  } else {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    RavelStateGraph::ResetFixedFunctionMaterial();
  }
  if (coords) {
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDisable(GL_CULL_FACE);
}

// ---- line list --------------------------------------------------------------------------

void SceneData::DrawLinePoints(bool keepStyle) {
  // Every three points outline one triangle; a trailing one or two are not drawn.
  const size_t count = m_LinePoints.size() - m_LinePoints.size() % 3;
  if (count == 0) return;
  if (!keepStyle) {
    glLineWidth(0.1f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  }
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // Client memory: no buffer may be bound under the pointer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, m_LinePoints.data());
  glDisableClientState(GL_NORMAL_ARRAY);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  if (!keepStyle) glLineWidth(1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPopClientAttrib();
}

// ---- counts of the state graph ------------------------------------------------------------

int SceneData::CountBatches() {
  RavelStateGraph::SGStateBatchCounter counter;
  m_StateGraph->GetOpaqueRoot()->accept(counter);
  m_StateGraph->GetTransparentRoot()->accept(counter);
  return static_cast<int>(counter.m_Count);
}

namespace {

RavelStateGraph::SGStateNodeStaticCounter CountInstances(RavelStateGraph::SGStateGraph& graph) {
  RavelStateGraph::SGStateNodeStaticCounter counter;
  graph.GetOpaqueRoot()->accept(counter);
  graph.GetTransparentRoot()->accept(counter);
  return counter;
}

}  // namespace

int SceneData::CountDynamicInstances() { return static_cast<int>(CountInstances(*m_StateGraph).m_SameGeometry); }

int SceneData::CountStaticInstances() { return static_cast<int>(CountInstances(*m_StateGraph).m_Merged); }
