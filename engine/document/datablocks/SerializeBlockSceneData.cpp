#include "document/datablocks/SerializeBlockSceneData.h"

#include "document/datablocks/SerializeBlockAnimation.h"
#include "document/datablocks/SerializeBlockBakeParams.h"
#include "document/datablocks/SerializeBlockRenderParams.h"
#include "document/datablocks/SerializeBlockWaterMan.h"

namespace FileSerializer {

namespace {

constexpr short kRenderParamsId = 2;
constexpr short kGroundTextureScaleId = 43;

}  // namespace

CSerializeBlockSceneData::CSerializeBlockSceneData(ISceneFileHost& host, UICallBack* callBack, bool skyTexture)
    : CSerializeBlockGroup(kGroupId), m_pHost(&host), m_pCallBack(callBack), m_bSkyTexture(skyTexture) {}

void CSerializeBlockSceneData::BindRegistered(short id, bool saving) {
  if (SceneSubGroupBinder binder = FindSubGroup(id)) AddBlock(binder(Binding(saving)), id);
}

void CSerializeBlockSceneData::BindFields() {
  SceneFileFields& f = m_pHost->GetFileFields();
  AddBlock(f.startEye, 1102);
  AddBlock(f.startTarget, 1103);
  AddBlock(f.startUp, 1104);
  AddBlock(f.filePath, 1105);
  AddBlock(f.modelPath, 1106);
  AddBlock(f.startViewValid, 1107);
  AddBlock(f.lines, 1108);
}

// The order of binding matters only for the root node, which must exist
// before its group is bound; the file order is by id.
void CSerializeBlockSceneData::InitSubBlocks(bool saving) {
  // Blocks of an earlier transfer that ended early may still point into the
  // old state: drop them first.
  ReleaseSubBlocks();
  m_transferState.reset();
  if (saving) m_pHost->PrepareForSave();
  BindFields();
  BindRegistered(kMaterialLibId, saving);
  BindRegistered(kGeometryLibId, saving);
  AddBlock(new CSerializeBlockRenderParams(&m_pHost->GetRenderingParam(), kRenderParamsId), kRenderParamsId);
  AddBlock(new CSerializeBlockDesParam(m_pHost->GetBakingParam()), CSerializeBlockDesParam::kGroupId);
  AddBlock(new CSerializeBlockInputParam(m_pHost->GetInputStageParam()), CSerializeBlockInputParam::kGroupId);
  BindRegistered(kLightSourceControlId, saving);
  AddBlock(new CSerializeBlockAnimationMan(m_pHost->GetAnimationManager()), CSerializeBlockAnimationMan::kGroupId);
  BindRegistered(kTextureManId, saving);
  BindRegistered(kHotSpotManId, saving);
  BindRegistered(kGroundMaterialId, saving);
  AddBlock(m_pHost->GetFileFields().groundTextureScale, kGroundTextureScaleId);
  m_pHost->SetGroundKeepScale();
  BindRegistered(kClipManId, saving);
  m_pHost->EnsureRoot();
  BindRegistered(kRootNodeId, saving);
  BindRegistered(kRefProbeManId, saving);
  AddBlock(new CSerializeBlockWaterMan(*m_pHost), CSerializeBlockWaterMan::kGroupId);
  BindRegistered(kCompeontLibId, saving);
  BindRegistered(kBakeStagesId, saving);
  if (saving && m_bSkyTexture) BindRegistered(kSkyTextureId, saving);
}

CSerializeBlock* CSerializeBlockSceneData::CreateDynamicSubBlock(short id) {
  SceneSubGroupBinder creator = FindDynamicSubBlock(id);
  return creator ? creator(Binding(false)) : nullptr;
}

void CSerializeBlockSceneData::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  if (m_pHost->HasRoot()) m_pHost->AfterSceneDataLoaded();
}

}  // namespace FileSerializer
