#include "app/animation/AnimationEdits.h"

#include <algorithm>
#include <vector>

#include "api/IAniTrackMan.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "foundation/core/ChangeFlags.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/KeyFrame.h"

uint32_t AnimationLengthMs(TirvaneEngineAPI::IAnimation* animation) { return animation ? animation->GetLength() : 0; }

void ShowAnimationAt(TirvaneEngineAPI::IAnimation* animation, float seconds, TirvaneEngineAPI::ISceneViewer* viewer,
                     TirvaneEngineAPI::IScene* scene) {
  if (!animation || !viewer) return;
  animation->SetTime(seconds, *viewer);
  if (TirvaneEngineAPI::IAniTrackMan* tracks = scene ? scene->GetAniTrackMan() : nullptr)
    tracks->SetAnimation(seconds, animation->GetName());
}

ref_pointer<TirvaneEngineAPI::IAnimation> CopyAnimation(TirvaneEngineAPI::IAnimationManager& manager,
                                                        TirvaneEngineAPI::IAnimation& animation) {
  ref_pointer<TirvaneEngineAPI::IAnimation> copy = manager.CreateAnimation(animation.GetName());
  if (!copy) return copy;
  copy->KeyMask() = animation.KeyMask();
  for (const ref_pointer<KeyFrame>& key : animation.GetKeyFrames())
    if (key) copy->AddKeyFrame(key.get());
  return copy;
}

namespace {

int IndexOf(TirvaneEngineAPI::IAnimationManager& manager, const std::string& name) {
  for (int i = 0; i < manager.GetAnimationCount(); ++i) {
    TirvaneEngineAPI::IAnimation* animation = manager.GetAnimation(i);
    if (animation && animation->GetName() == name) return i;
  }
  return -1;
}

}  // namespace

ref_pointer<TirvaneEngineAPI::IAnimation> SwapAnimation(TirvaneEngineAPI::IAnimationManager& manager,
                                                        const std::string& name,
                                                        ref_pointer<TirvaneEngineAPI::IAnimation> in, int& index) {
  ref_pointer<TirvaneEngineAPI::IAnimation> out;
  const int at = IndexOf(manager, name);
  auto* list = dynamic_cast<CAnimationManager*>(&manager);
  if (at >= 0) {
    out = manager.GetAnimation(at);
    index = at;
  }
  if (list) {
    std::vector<ref_pointer<TirvaneEngineAPI::IAnimation>>& animations = list->Animations();
    if (at >= 0) animations.erase(animations.begin() + at);
    if (in) {
      const int place = std::clamp(index, 0, static_cast<int>(animations.size()));
      animations.insert(animations.begin() + (index >= 0 ? place : static_cast<int>(animations.size())), in);
    }
  } else {
    // Another list keeps its own order: the new one goes to its end.
    if (at >= 0) manager.RemoveAnimation(name);
    if (in) manager.AddAnimation(in.get());
  }
  return out;
}

bool ReplaceAnimation(const AnimationContext& context, const std::string& name,
                      ref_pointer<TirvaneEngineAPI::IAnimation> after) {
  TirvaneEngineAPI::IScene* scene = context.scene;
  TirvaneEngineAPI::IAnimationManager* manager = scene ? scene->GetAnimationManager() : nullptr;
  if (!manager || name.empty()) return false;
  TirvaneEngineAPI::IAnimation* before = manager->FindAnimation(name.c_str());
  if (!before && !after) return false;
  if (after && after->GetName() != name) return false;
  int index = -1;
  ref_pointer<TirvaneEngineAPI::IAnimation> out = SwapAnimation(*manager, name, after, index);
  if (context.opera) context.opera->PushCommand(new CCommandReplaceAnimation(scene, name, out, index));
  scene->Notify(SceneChange::kAnimationSets);
  return true;
}

CCommandReplaceAnimation::CCommandReplaceAnimation(TirvaneEngineAPI::IScene* scene, std::string name,
                                                   ref_pointer<TirvaneEngineAPI::IAnimation> kept, int index)
    : m_Scene(scene),
      m_pManager(scene ? scene->GetAnimationManager() : nullptr),
      m_Name(std::move(name)),
      m_Kept(std::move(kept)),
      m_Index(index) {}

bool CCommandReplaceAnimation::IsValid() {
  return m_Scene && m_pManager && m_Scene->GetAnimationManager() == m_pManager;
}

void CCommandReplaceAnimation::ReverseCommand() {
  if (!IsValid()) return;
  int index = m_Index;
  m_Kept = SwapAnimation(*m_pManager, m_Name, m_Kept, index);
  m_Index = index;
  m_Scene->Notify(SceneChange::kAnimationSets);
}
