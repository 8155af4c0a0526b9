// SceneData: the render slots that draw the scene's render state graph.
//
// GL contract: the GL context is current; face culling, depth and stencil
// state are set as each slot says and left so.

#include <GL/glew.h>

#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "document/SceneData.h"
#include "render/IShaderState.h"
#include "render/stategraph/SGStateGraph.h"

namespace {

TirvaneEngineAPI::CPluginManager* PluginsOf(TirvaneEngineAPI::iTirvaneEngine* engine) {
  return engine ? engine->GetPluginManager() : nullptr;
}

}  // namespace

void SceneData::Render(IShaderState& state) {
  // The mirror matrix reverses the winding.
  glCullFace(state.m_Mirror.m_bActive ? GL_FRONT : GL_BACK);
  TirvaneEngineAPI::CPluginManager* plugins = PluginsOf(m_pEngine);
  if (state.m_bDrawOpaque) {
    m_StateGraph->RenderMain(state.GetFrustum(), state.GetEyeParam(), &state, false);
    if (plugins) plugins->DoRender(*this, state, true);
  }
  if (state.m_bDrawTransparent) {
    m_StateGraph->RenderMain(state.GetFrustum(), state.GetEyeParam(), &state, true);
    if (plugins) plugins->DoRender(*this, state, false);
  }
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
