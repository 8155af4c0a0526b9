// SceneData: the scene's side of imported-model processing, the node vector
// and its lightmap thresholds, normal smoothing and the size-derived
// parameter defaults.

#include "api/IXContext.h"
#include "api/iTirvaneEngine.h"
#include "document/models/ImportedModel.h"
#include "document/SceneData.h"
#include "document/pages/SceneSizeDefaults.h"
#include "foundation/core/ChangeFlags.h"
#include "scenegraph/materials/SGTextureManager.h"

float* SceneData::GetCachedRange() {
  if (m_CachedRange[0] < 0.0f) {
    if (m_NodeVector.empty()) InitNodeVec();
    m_CachedRange[0] = kVertexColorAreaRatio;
    m_CachedRange[1] = kTinyObjectRatio;
  }
  return m_CachedRange;
}

HRESULT SceneData::PrepareNodeVec() {
  if (m_NodeVector.empty()) InitNodeVec();
  return UpdateLightmapFlags(m_NodeVector);
}

void SceneData::ProcessImportedModel(SGNode*& root, bool imported, bool textureFlag) {
  ImportEnv env;
  env.ui = m_pCallback;
  env.textures = m_TextureManager.get();
  env.contextReady = m_pContext && m_pContext->IsCreated();
  env.sceneBox = [this] { return GetBoundBox(); };
  env.refreshThumbnails = [this] {
    if (m_pEngine) m_pEngine->UpdateTexImgLists(this, false);
  };
  ref_pointer<SGNode> held(root);
  ::ProcessImportedModel(held, imported, textureFlag, env);
  root = held.get();
  m_KeptImportRoot = held;
}

HRESULT SceneData::SmoothNormals(const RenIncList& instances, float angle) {
  const HRESULT hr = ::SmoothNormals(instances, angle, m_pCallback);
  // The state graph draws the new normals once it has the instances again.
  if (hr == 0) UpdateRenIncs(instances);
  return hr;
}

void SceneData::ResetRenderingParam() {
  m_RenderingParam = RenderingParam();
  ApplySizeDefaults();
  Notify(SceneChange::kRenderingParam);
}
