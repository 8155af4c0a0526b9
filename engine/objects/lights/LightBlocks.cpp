// Sections: the common part of every light block; the five kinds; the
// light-source group; its registration with the scene-data group.

#include "objects/lights/LightBlocks.h"

#include <cstdio>

#include "api/IScene.h"
#include "document/stream/SceneDataSubGroups.h"
#include "document/stream/SerializeBlockAniTrack.h"

namespace FileSerializer {

namespace {

constexpr short kRollId = 1339;
constexpr short kBakeId = 1334;
constexpr short kDistanceToModelId = 1341;
constexpr short kYawId = 1342;
constexpr short kPitchId = 1343;
constexpr short kTrackId = CSerializeBlockAniTrack::kGroupId;

// Ids of settings the lights no longer have: read into these and written
// back with the value last read (0 in a new process).
struct LightPlaceholders {
  float range2 = 0.0f;        // 1318
  float attenuation2 = 0.0f;  // 1320
};
LightPlaceholders g_Placeholders;

// The light fields the kind's block has no leaf for.
class CSerializeBlockLightExtras : public CSerializeBlockGroup {
 public:
  CSerializeBlockLightExtras(Local_LightSource& light, bool roll, bool bake)
      : CSerializeBlockGroup(CSerializeBlockLightSource::kExtrasId), m_pLight(&light), m_bRoll(roll), m_bBake(bake) {}

  void InitSubBlocks(bool) override {
    AddBlock(m_pLight->m_fDstToModel, kDistanceToModelId);
    AddBlock(m_pLight->m_fYaw, kYawId);
    AddBlock(m_pLight->m_fPitch, kPitchId);
    if (m_bRoll) AddBlock(m_pLight->m_fRoll, kRollId);
    if (m_bBake) AddBlock(m_pLight->m_bParticipateInBake, kBakeId);
  }

 private:
  Local_LightSource* m_pLight;
  bool m_bRoll;
  bool m_bBake;
};

}  // namespace

// ---- every light ---------------------------------------------------------------------

void CSerializeBlockLightSource::InitSubBlocks(bool saving) {
  CSerializeBlockAttatchment::InitSubBlocks(saving);
  BindFields(saving);
  AddBlock(new CSerializeBlockLightExtras(*m_pLight, m_bRollInExtras, m_bBakeInExtras), kExtrasId);
  if (saving && m_pLight->GetTrack()) AddBlock(new CSerializeBlockAniTrack(*m_pLight->GetTrack()), kTrackId);
}

CSerializeBlock* CSerializeBlockLightSource::CreateDynamicSubBlock(short id) {
  if (id == kTrackId) return new CSerializeBlockAniTrack(*m_pLight->GetOrCreateTrack(nullptr, nullptr, false));
  return CSerializeBlockAttatchment::CreateDynamicSubBlock(id);
}

// ---- the kinds -------------------------------------------------------------------------

// The leaves point and spot lights share, in the order both blocks store them.
template <class Light>
void BindRadiatingFields(CSerializeBlockGroup& block, Light& l) {
  block.AddBlock(l.m_Position, 1315);
  block.AddBlock(l.m_Color, 1316);
  block.AddBlock(l.m_fRange, 1317);
  block.AddBlock(g_Placeholders.range2, 1318);
  block.AddBlock(l.m_fAttenuation, 1319);
  block.AddBlock(g_Placeholders.attenuation2, 1320);
  block.AddBlock(l.m_fIntensity, 1321);
}

void CSerializeBlockPointLight::BindFields(bool) {
  LightSource_Point& l = *m_Light;
  BindRadiatingFields(*this, l);
  AddBlock(l.m_bParticipateInBake, kBakeId);
}

void CSerializeBlockSpotLight::BindFields(bool) {
  LightSource_Spot& l = *m_Spot;
  BindRadiatingFields(*this, l);
  AddBlock(l.m_Direction, 1322);
  AddBlock(l.m_fOuterCone, 1323);
  AddBlock(l.m_fInnerCone, 1324);
  AddBlock(l.m_fFalloff, 1325);
  AddBlock(l.m_bParticipateInBake, kBakeId);
}

CSerializeBlockIESLight::CSerializeBlockIESLight(LightSource_IES& light)
    : CSerializeBlockSpotLight(kGroupId, light, false), m_Ies(&light) {}

void CSerializeBlockIESLight::BindFields(bool saving) {
  CSerializeBlockSpotLight::BindFields(saving);
  AddBlock(m_Ies->m_fRoll, kRollId);
  if (!saving) {
    m_Ies->m_Luminaire = new IesLuminaire();
    m_Path.clear();
    m_Vertical.clear();
    m_Slots.clear();
    m_Rows.clear();
    m_nVertical = m_nSlots = 0;
    m_fPeak = 0.0f;
  } else {
    const IesLuminaire* lum = m_Ies->GetLuminaire();
    if (!lum) return;
    m_Path = lum->GetPath();
    m_Vertical = lum->GetVerticalAngles();
    m_nVertical = lum->GetVerticalCount();
    m_Slots = lum->GetSlotAngles();
    m_nSlots = lum->GetHorizontalCount();
    m_fPeak = lum->GetPeakCandela();
    m_Rows = lum->GetRows();
    for (std::vector<float>& row : m_Rows) AddBlock(row, 1330);
  }
  AddBlock(m_Path, 1327);
  AddBlock(m_Vertical, 1328);
  AddBlock(m_Slots, 1329);
  AddBlock(m_nVertical, 1331);
  AddBlock(m_nSlots, 1332);
  AddBlock(m_fPeak, 1333);
}

CSerializeBlock* CSerializeBlockIESLight::CreateDynamicSubBlock(short id) {
  if (id != 1330) return CSerializeBlockSpotLight::CreateDynamicSubBlock(id);
  // The block lives only while this row is read.
  m_Rows.emplace_back();
  return new CSerializeBlockVector<float>(m_Rows.back(), id);
}

void CSerializeBlockIESLight::Load(IFile* file) {
  CSerializeBlockSpotLight::Load(file);
  IesLuminaire* lum = m_Ies->GetLuminaire();
  if (lum && !lum->SetStoredDistribution(m_Path, m_Vertical, m_nVertical, m_Slots, m_nSlots, m_fPeak, m_Rows))
    std::printf("%s\n", lum->GetLastError().c_str());
}

void CSerializeBlockDirectionalLight::BindFields(bool) {
  LightSource_Directional& l = *m_Light;
  AddBlock(l.m_Direction, 1315);
  AddBlock(l.m_Color, 1316);
  AddBlock(l.m_fIntensity, 1321);
  AddBlock(l.m_Position, 1326);
}

void CSerializeBlockAreaLight::BindFields(bool) {
  LightSource_Area& l = *m_Light;
  AddBlock(l.m_fRoll, kRollId);
  AddBlock(l.m_Position, 1315);
  AddBlock(l.m_Color, 1316);
  AddBlock(l.m_Direction, 1322);
  AddBlock(l.m_fRange, 1317);
  AddBlock(l.m_fIntensity, 1321);
  AddBlock(l.m_fWidth, 1335);
  AddBlock(l.m_fHeight, 1336);
  AddBlock(l.m_nDivisions, 1337);
  AddBlock(l.m_Shape, 1338);
  AddBlock(l.m_bParticipateInBake, kBakeId);
}

// ---- the light-source group ------------------------------------------------------------

short CSerializeBlockLightSourceControl::BlockIdOf(Local_LightSource& light) {
  if (dynamic_cast<LightSource_IES*>(&light)) return CSerializeBlockIESLight::kGroupId;
  if (dynamic_cast<LightSource_Spot*>(&light)) return CSerializeBlockSpotLight::kGroupId;
  if (dynamic_cast<LightSource_Point*>(&light)) return CSerializeBlockPointLight::kGroupId;
  if (dynamic_cast<LightSource_Directional*>(&light)) return CSerializeBlockDirectionalLight::kGroupId;
  if (dynamic_cast<LightSource_Area*>(&light)) return CSerializeBlockAreaLight::kGroupId;
  return 0;
}

CSerializeBlock* CSerializeBlockLightSourceControl::MakeBlock(Local_LightSource& light) {
  switch (BlockIdOf(light)) {
    case CSerializeBlockIESLight::kGroupId:
      return new CSerializeBlockIESLight(static_cast<LightSource_IES&>(light));
    case CSerializeBlockSpotLight::kGroupId:
      return new CSerializeBlockSpotLight(static_cast<LightSource_Spot&>(light));
    case CSerializeBlockPointLight::kGroupId:
      return new CSerializeBlockPointLight(static_cast<LightSource_Point&>(light));
    case CSerializeBlockDirectionalLight::kGroupId:
      return new CSerializeBlockDirectionalLight(static_cast<LightSource_Directional&>(light));
    case CSerializeBlockAreaLight::kGroupId:
      return new CSerializeBlockAreaLight(static_cast<LightSource_Area&>(light));
    default:
      return nullptr;
  }
}

void CSerializeBlockLightSourceControl::InitSubBlocks(bool saving) {
  if (!saving) return;
  m_pLights->CollectLights();
  for (const auto& att : m_pLights->GetAttachments()) {
    auto* light = dynamic_cast<Local_LightSource*>(att.get());
    if (light) AddBlock(MakeBlock(*light), BlockIdOf(*light));
  }
}

CSerializeBlock* CSerializeBlockLightSourceControl::CreateDynamicSubBlock(short id) {
  ref_pointer<Local_LightSource> light;
  switch (id) {
    case CSerializeBlockPointLight::kGroupId: light = new LightSource_Point(); break;
    case CSerializeBlockSpotLight::kGroupId: light = new LightSource_Spot(); break;
    case CSerializeBlockDirectionalLight::kGroupId: light = new LightSource_Directional(); break;
    case CSerializeBlockIESLight::kGroupId: light = new LightSource_IES(); break;
    case CSerializeBlockAreaLight::kGroupId: light = new LightSource_Area(); break;
    default: return nullptr;
  }
  // A new light is listed nowhere yet: appending keeps loading linear.
  m_pLights->GetAttachments().push_back(light.get());
  m_pLights->OnAdd(light.get());
  return MakeBlock(*light);
}

// ---- registration -------------------------------------------------------------------------

void RegisterLightSourceGroup() {
  CSceneDataSubGroups::RegisterSubGroup(
      CSceneDataSubGroups::kLightSourceControlId, [](const SceneDataBinding& binding) -> CSerializeBlock* {
        TirvaneEngineAPI::IScene* scene = binding.scene;
        auto* lights = scene ? dynamic_cast<CLightSourceControl*>(scene->GetObjectManager(ATT_LIGHT).get()) : nullptr;
        return lights ? new CSerializeBlockLightSourceControl(*lights) : nullptr;
      });
}

void UnregisterLightSourceGroup() { CSceneDataSubGroups::RegisterSubGroup(CSceneDataSubGroups::kLightSourceControlId, {}); }

// Scene files carry the lights of every scene object from the start.
const bool g_bLightSourceGroupRegistered = [] {
  RegisterLightSourceGroup();
  return true;
}();

}  // namespace FileSerializer
