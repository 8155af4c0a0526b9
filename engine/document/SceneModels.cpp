// SceneData: the scene's side of imported-model processing, the node vector
// and its lightmap thresholds, normal smoothing and the size-derived
// parameter defaults.

#include "api/IXContext.h"
#include "document/ImportedModel.h"
#include "document/SceneData.h"
#include "document/SceneSizeDefaults.h"
#include "foundation/ChangeFlags.h"
#include "scenegraph/SGTextureManager.h"

float* SceneData::GetCachedRange() {
  if (m_CachedRange[0] < 0.0f) {
    m_CachedRange[0] = kVertexColorAreaRatio;
    m_CachedRange[1] = kTinyObjectRatio;
  }
  return m_CachedRange;
}

HRESULT SceneData::PrepareNodeVec() {
  if (m_NodeVector.empty()) m_NodeVector = ToIRenInc(CollectNodeVec(m_Root.get()));
  ClassifyForBake(ToSGRenInc(m_NodeVector), GetBoundBox());
  return 0;
}

void SceneData::ProcessImportedModel(SGNode*& root, bool imported, bool textureFlag) {
  ImportEnv env;
  env.ui = m_pCallback;
  env.textures = m_TextureManager.get();
  env.contextReady = m_pContext && m_pContext->IsCreated();
  env.sceneBox = [this] { return GetBoundBox(); };
  ref_pointer<SGNode> held(root);
  ::ProcessImportedModel(held, imported, textureFlag, env);
  root = held.get();
  m_KeptImportRoot = held;
}

HRESULT SceneData::SmoothNormals(const RenIncList& instances, float angle) {
  return ::SmoothNormals(instances, angle, m_pCallback);
}

void SceneData::ResetRenderingParam() {
  m_RenderingParam = RenderingParam();
  // The graphics-capability check comes with the renderer; until then the
  // defaults for a device without the advanced features are used.
  ApplySizeDefaults(GetBoundBox(), GetRadius(), false, m_BakingParam, m_RenderingParam);
  Notify(SceneChange::kRenderingParam);
}
