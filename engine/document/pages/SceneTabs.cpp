#include "document/pages/SceneTabs.h"

#include <algorithm>
#include <cstdio>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "document/datablocks/SerializeBlockRenderParams.h"
#include "foundation/core/ChangeFlags.h"
#include "platform/Clock.h"

using namespace TirvaneEngineAPI;

namespace {

constexpr float kPageTolerance = 0.01f;
constexpr float kSwitchSeconds = 1.0f;

const RenderingParam& DefaultRecord() {
  static const RenderingParam record;
  return record;
}

double ProcessSeconds() { return ProcessTimeMs() * 0.001; }

}  // namespace

// ---- pages --------------------------------------------------------------------

CSceneParam& CSceneParam::operator=(const CSceneParam& other) {
  m_Param = other.m_Param;
  m_Name = other.m_Name;
  return *this;
}

bool CSceneParam::operator==(CSceneParam& other) { return m_Param.IsPageSame(other.m_Param, kPageTolerance); }

CSceneTabManager::CSceneTabManager()
    : m_Current(RenderingParam()), m_Start(RenderingParam()), m_Clock(ProcessSeconds) {}

CSceneTabManager::CSceneTabManager(const CSceneTabManager& other)
    : Refobj(),
      m_bToggling(other.m_bToggling),
      m_fElapsed(other.m_fElapsed),
      m_dStartTime(other.m_dStartTime),
      m_TimerStep(other.m_TimerStep),
      m_Current(other.m_Current),
      m_Start(other.m_Start),
      m_Scenes(other.m_Scenes),
      m_Clock(other.m_Clock) {}

CSceneTabManager& CSceneTabManager::operator=(const CSceneTabManager& other) {
  m_bToggling = other.m_bToggling;
  m_fElapsed = other.m_fElapsed;
  m_dStartTime = other.m_dStartTime;
  m_TimerStep = other.m_TimerStep;
  m_Current = other.m_Current;
  m_Start = other.m_Start;
  m_Scenes = other.m_Scenes;
  m_Clock = other.m_Clock;
  return *this;
}

void CSceneTabManager::AddScene(std::string name, RenderingParam& param) {
  ref_pointer<CSceneParam> page = new CSceneParam(param);
  page->m_Name = std::move(name);
  m_Scenes.push_back(page);
}

void CSceneTabManager::AddScene(std::string name, ISceneViewer& viewer) {
  IScene* scene = viewer.GetScene();
  RenderingParam record = scene ? scene->GetRenderingParam() : DefaultRecord();
  // The camera as it stands now: the scene's copy of it follows only at the
  // next frame.
  if (ICameraControl* camera = viewer.GetCameraControl()) {
    camera->GetView(&record.CameraEye, &record.CameraCenter, &record.CameraUp);
  }
  AddScene(std::move(name), record);
}

void CSceneTabManager::DeleteScene(unsigned index) {
  if (index < m_Scenes.size()) m_Scenes.erase(m_Scenes.begin() + index);
}

void CSceneTabManager::StartToggle() {
  m_fElapsed = 0.0f;
  m_dStartTime = m_Clock();
  m_Start = m_Current;
}

void CSceneTabManager::StopToggle() {
  m_bToggling = 0;
  m_fElapsed = 0.0f;
  m_dStartTime = 0.0;
}

int CSceneTabManager::UpdateSceneToggle(CSceneParam target, ISceneViewer& viewer) {
  ICameraControl* camera = viewer.GetCameraControl();
  IScene* scene = viewer.GetScene();
  m_bToggling = 1;
  int ended = 0;
  if (m_fElapsed >= kSwitchSeconds || m_Current == target) {
    m_bToggling = 0;
    m_fElapsed = 0.0f;
    m_dStartTime = 0.0;
    if (scene) scene->Notify(SceneChange::kRenderingParam);
    ended = 1;
  } else {
    m_fElapsed = static_cast<float>(m_Clock() - m_dStartTime);
    RenderingParam& shown = m_Current.m_Param;
    shown.InterpolutPageParam(m_fElapsed, m_Start.m_Param, target.m_Param);
    if (camera) camera->SetView(&shown.CameraEye, &shown.CameraCenter, &shown.CameraUp);
    if (scene) scene->GetRenderingParam().SetPageParam(shown);
  }
  return ended;
}

int CSceneTabManager::UpdateSceneToggle(unsigned index, ISceneViewer& viewer) {
  if (index < m_Scenes.size() && m_Scenes[index]) return UpdateSceneToggle(CSceneParam(*m_Scenes[index]), viewer);
  // The page went away: the switch ends where it stands (the host stops its
  // timer on 1). Steps that already ran changed the scene's parameters, and
  // that is announced as at the end of a switch.
  const bool wasSwitching = m_bToggling != 0;
  StopToggle();
  IScene* scene = viewer.GetScene();
  if (wasSwitching && scene) scene->Notify(SceneChange::kRenderingParam);
  return 1;
}

VERTEX3D CSceneTabManager::Getlerp(VERTEX3D a, VERTEX3D b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return a * (1.0f - t) + b * t;
}

float CSceneTabManager::Getlerp(float a, float b, float t) {
  if (t < 0.0f) return a;
  t = std::min(t, 1.0f);
  return (1.0f - t) * a + t * b;
}

// ---- stored form ----------------------------------------------------------------

namespace FileSerializer {

void CSceneSerializeBlockGroup::InitSubBlocks(bool saving) {
  if (!saving) return;
  for (auto& page : m_Manager.Scenes()) {
    if (page) AddBlock(new CSceneObjGroup(*page), CSceneObjGroup::kGroupId);
  }
}

CSerializeBlock* CSceneSerializeBlockGroup::CreateDynamicSubBlock(short id) {
  if (id != CSceneObjGroup::kGroupId) return nullptr;
  // A page costs some kilobytes and its group as little as 14 bytes: past
  // the limit the file's further pages are skipped, not built.
  if (m_Manager.Scenes().size() >= kMaxPages) {
    if (!m_bToldLimit) std::printf("pages beyond %zu are skipped\n", kMaxPages);
    m_bToldLimit = true;
    return nullptr;
  }
  ref_pointer<CSceneParam> page = new CSceneParam(RenderingParam());
  m_Manager.Scenes().push_back(page);
  return new CSceneObjGroup(*page);
}

void CSceneObjGroup::InitSubBlocks(bool saving) {
  RenderingParam& p = m_Page.m_Param;
  if (!saving) {
    AddBlock(p.CameraUp, 1912);
    AddBlock(p.CameraCenter, 1913);
    AddBlock(p.CameraEye, 1914);
    AddBlock(p.FieldOfView, 1916);
  }
  AddBlock(m_Page.m_Name, 1915);
  AddBlock(new CSerializeBlockRenderParams(&p, 1917), 1917);
}

}  // namespace FileSerializer

// {70E2B6E1-2B3D-49A6-3D0F-38A56C9D0000}
CSceneTabSerializer::CSceneTabSerializer(CSceneTabManager* manager)
    : ISerializer(_GUID{0x70E2B6E1, 0x2B3D, 0x49A6, {0x3D, 0x0F, 0x38, 0xA5, 0x6C, 0x9D, 0x00, 0x00}}),
      m_Manager(manager) {}

void CSceneTabSerializer::Load(IFile* file) {
  const int64_t start = file->Tell();
  if (FileSerializer::ReadValue<int16_t>(file) == FileSerializer::CSceneSerializeBlockGroup::kGroupId) {
    FileSerializer::CSceneSerializeBlockGroup group(*m_Manager);
    group.Load(file);
  }
  std::printf("Load Data :%d", static_cast<int>(file->Tell() - start));
}

void CSceneTabSerializer::Save(IFile* file) {
  const int64_t start = file->Tell();
  FileSerializer::CSceneSerializeBlockGroup group(*m_Manager);
  group.Save(file);
  std::printf("SaveData Data :%d", static_cast<int>(file->Tell() - start));
}
