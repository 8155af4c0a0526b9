#include "scenegraph/animation/AnimationSet.h"

#include <algorithm>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "foundation/params/RenderingParam.h"

namespace {

constexpr uint32_t kCameraKeys = 1;
constexpr uint32_t kSunKeys = 2;

double ToMs(float seconds) { return static_cast<double>(seconds) * 1000.0; }

}  // namespace

void CAnimationSet::AddKeyFrame(KeyFrame* key) {
  if (!key) return;
  m_KeyFrames.push_back(key->Clone());
  m_Length = 0;
  for (const ref_pointer<KeyFrame>& k : m_KeyFrames) m_Length = std::max(m_Length, k->m_Time);
}

std::vector<const KeyFrame*> CAnimationSet::KeyTrack(int32_t kind) const {
  // Built on demand: callers may edit the key list through GetKeyFrames.
  std::vector<const KeyFrame*> track;
  for (const ref_pointer<KeyFrame>& k : m_KeyFrames) {
    if (k && k->m_Kind == kind) track.push_back(k.get());
  }
  std::stable_sort(track.begin(), track.end(),
                   [](const KeyFrame* a, const KeyFrame* b) { return a->m_Time < b->m_Time; });
  return track;
}

bool CAnimationSet::ApplySun(float seconds, RenderingParam& param) const {
  const std::vector<const KeyFrame*> keys = KeyTrack(KeyFrame::kSun);
  if (keys.empty()) return false;
  const SunSample sun = SampleSun(FindKeyBracket(keys, ToMs(seconds)));
  param.SunBrightness = sun.sunBrightness;
  param.SunAttenuation = sun.sunAttenuation;
  param.SunTime = sun.sunTime;
  param.SunAngleH = sun.sunAngleH;
  param.FogDensity = sun.fogDensity;
  return true;
}

void CAnimationSet::SetTime(float seconds, TirvaneEngineAPI::ISceneViewer& viewer) {
  if (m_KeyMask & kCameraKeys) {
    const std::vector<const KeyFrame*> keys = KeyTrack(KeyFrame::kView);
    TirvaneEngineAPI::ICameraControl* camera = viewer.GetCameraControl();
    if (!keys.empty() && camera) {
      ViewSample view = SampleView(FindKeyBracket(keys, ToMs(seconds)));
      camera->SetView(&view.eye, &view.center, &view.up);
    }
  }
  if (m_KeyMask & kSunKeys) {
    if (TirvaneEngineAPI::IScene* scene = viewer.GetScene()) {
      ApplySun(seconds, scene->GetRenderingParam());
    }
  }
}

TirvaneEngineAPI::IAnimation* CAnimationManager::FindAnimation(const char* name) {
  if (!name) return nullptr;
  for (const auto& animation : m_Animations) {
    if (animation && animation->GetName() == name) return animation.get();
  }
  return nullptr;
}

bool CAnimationManager::AddAnimation(TirvaneEngineAPI::IAnimation* animation) {
  if (!animation || FindAnimation(animation->GetName().c_str())) return false;
  m_Animations.push_back(animation);
  return true;
}

bool CAnimationManager::RemoveAnimation(std::string name) {
  const auto found = std::find_if(m_Animations.begin(), m_Animations.end(), [&](const auto& a) {
    return a && a->GetName() == name;
  });
  if (found == m_Animations.end()) return false;
  m_Animations.erase(found);
  return true;
}

ref_pointer<TirvaneEngineAPI::IAnimation> CAnimationManager::CreateAnimation(std::string name) {
  ref_pointer<CAnimationSet> animation = new CAnimationSet(this);
  animation->SetName(std::move(name));
  return animation;
}

TirvaneEngineAPI::IAnimation* CAnimationManager::GetAnimation(int index) {
  if (index < 0 || index >= GetAnimationCount()) return nullptr;
  return m_Animations[index].get();
}
