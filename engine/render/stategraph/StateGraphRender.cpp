// SGStateGraph: the render entry points. Each flushes the update queue, culls
// the root it draws and walks it with one of the drawing visitors.

#include <GL/glew.h>

#include "api/iTirvaneEngine.h"
#include "render/IRenderScene.h"
#include "render/SceneRenderParts.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

namespace RavelStateGraph {

namespace {

bool CompatibilityMode(IRenderScene* scene) {
  TirvaneEngineAPI::iTirvaneEngine* engine = scene ? scene->GetEngine() : nullptr;
  return engine != nullptr && engine->GetCompabilityFlag();
}

VERTEX3D ViewDirOf(IRenderScene* scene) { return scene ? scene->GetViewDir() : VERTEX3D(); }

}  // namespace

long SGStateGraph::RenderMain(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye,
                              TirvaneEngineAPI::IShaderState* state, bool transparent) {
  DoUpdateFlush();
  if (!transparent) m_bWaterDrawn = 0;
  if (!m_OpaqueRoot || !m_TransparentRoot) return E_FAIL;
  SGStateNode* root = RootFor(transparent);
  Cull(*root, frustum, eye);
  if (CompatibilityMode(m_pScene) || state == nullptr) {
    SGStateNodeRendererFast fast(ViewDirOf(m_pScene));
    fast.SetEye(state ? state->m_Eye : (m_pScene ? m_pScene->GetRenderingParam().CameraEye : VERTEX3D()));
    root->accept(fast);
  } else {
    SGStateNodeRendererMain main(state);
    root->accept(main);
    if (!m_bWaterDrawn && main.DrewWater()) m_bWaterDrawn = 1;
  }
  CGround* ground = m_pScene ? m_pScene->GetGround() : nullptr;
  SGAdvanceMaterial* groundMaterial = ground ? ground->Material().get() : nullptr;
  if (groundMaterial && (groundMaterial->m_FeatureMask & MaterialFeature::kWater)) m_bWaterDrawn = 1;
  return 0;
}

long SGStateGraph::RenderFast(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye, bool transparent,
                              const FastLighting* lighting) {
  DoUpdateFlush();
  SGStateNode* root = RootFor(transparent);
  if (root == nullptr) return E_FAIL;
  Cull(*root, frustum, eye);
  DisableTexCoordArray(2);
  DisableSecondaryColorArray();
  SGStateNodeRendererFast fast(ViewDirOf(m_pScene), lighting);
  if (eye) {
    fast.SetEye(eye->m_Eye);
  } else if (m_pScene) {
    fast.SetEye(m_pScene->GetRenderingParam().CameraEye);
  }
  root->accept(fast);
  return 0;
}

long SGStateGraph::RenderDepth(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye,
                               TirvaneEngineAPI::IShaderState* state, bool transparent) {
  DoUpdateFlush();
  SGStateNode* root = RootFor(transparent);
  if (root == nullptr) return E_FAIL;
  Cull(*root, frustum, eye);
  SGStateNodeRendererDepth depth(m_pScene ? m_pScene->GetShaderManager() : nullptr, state,
                                 m_pScene ? &m_pScene->GetRenderingParam() : nullptr);
  root->accept(depth);
  return 0;
}

long SGStateGraph::RenderLMCover(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye) {
  DoUpdateFlush();
  if (!m_OpaqueRoot || !m_TransparentRoot) return E_FAIL;
  Cull(*m_TransparentRoot, frustum, eye);
  Cull(*m_OpaqueRoot, frustum, eye);
  glDisable(GL_BLEND);
  SGStateNodeRendererLMCover cover(ViewDirOf(m_pScene));
  m_OpaqueRoot->accept(cover);
  m_TransparentRoot->accept(cover);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  return 0;
}

long SGStateGraph::RenderColorChannel(TirvaneEngineAPI::IShaderState& state, bool transparent) {
  DoUpdateFlush();
  if (!m_OpaqueRoot || !m_TransparentRoot) return E_FAIL;
  SGStateNode* root = RootFor(transparent);
  Cull(*root, nullptr, nullptr);
  SGRendererColorChannel channel(m_pScene, state);
  root->accept(channel);
  return 0;
}

}  // namespace RavelStateGraph
