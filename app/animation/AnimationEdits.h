#pragma once
// The key-frame animations of a scene as the animation pane and the video
// export use them: where an edit goes, how an animation is shown at a time,
// and the one undoable step every change of an animation goes through.
//
// An animation is never changed in place: a change builds a new animation
// and puts it where the old one stood in the scene's list, and the history
// keeps the old one to put back. So a key the pane, a playing controller or
// an export still holds is never changed under it.
//
// Threads: the UI thread.

#include <cstdint>
#include <functional>
#include <string>

#include "api/IAnimation.h"
#include "app/core/AppAccess.h"
#include "foundation/core/Refobj.h"
// The commands' header holds materials by reference.
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "viewer/editing/Commands.h"

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
class IOperaEngine;
}  // namespace TirvaneEngineAPI

// Where an animation edit goes.
using AnimationContext = EditTargets;
using AnimationContextSource = std::function<AnimationContext()>;

// The animation's length in milliseconds (its last key's time); 0 for none.
uint32_t AnimationLengthMs(TirvaneEngineAPI::IAnimation* animation);
// Shows the animation at `seconds`: its camera keys on the viewer's camera,
// its sun keys on the scene's rendering parameters, and the scene's path
// tracks that take part in it (by its name) at the same time. Nothing
// without an animation or a viewer.
void ShowAnimationAt(TirvaneEngineAPI::IAnimation* animation, float seconds, TirvaneEngineAPI::ISceneViewer* viewer,
                     TirvaneEngineAPI::IScene* scene);

// A copy of the animation with its name, key mask and keys (each key
// cloned); the length follows the keys.
ref_pointer<TirvaneEngineAPI::IAnimation> CopyAnimation(TirvaneEngineAPI::IAnimationManager& manager,
                                                        TirvaneEngineAPI::IAnimation& animation);

// Puts `after` in place of the animation called `name` in the scene's list:
// in its place when there is one (else at the end), or, with a null
// `after`, takes it out. One command on the operation engine's history
// swaps the two back (without an operation engine the change is made but
// not recorded). The scene is told (0x200). False, and nothing changed,
// without a scene or its list, when neither exists, or when `after` is
// named otherwise or its name is taken by another animation.
bool ReplaceAnimation(const AnimationContext& context, const std::string& name,
                      ref_pointer<TirvaneEngineAPI::IAnimation> after);

// The history's command of ReplaceAnimation: it holds the scene (counted)
// and the animation that is out of the list; reversing swaps it with the
// one in the list. It no longer applies once the scene has another list.
class CCommandReplaceAnimation : public CCheckedCommand {
 public:
  CCommandReplaceAnimation(TirvaneEngineAPI::IScene* scene, std::string name,
                           ref_pointer<TirvaneEngineAPI::IAnimation> kept, int index);
  void ReverseCommand() override;
  bool IsValid() override;

 private:
  ref_pointer<TirvaneEngineAPI::IScene> m_Scene;
  TirvaneEngineAPI::IAnimationManager* m_pManager;  // the scene's list when the command was made
  std::string m_Name;
  ref_pointer<TirvaneEngineAPI::IAnimation> m_Kept;  // null: the name was absent
  int m_Index;                                       // where the kept animation goes back
};

// The swap itself: the animation called name leaves the list (its index and
// itself are returned), `in` (when not null) takes its place, or the end of
// the list (at `index` when it lies in the list and nothing left).
ref_pointer<TirvaneEngineAPI::IAnimation> SwapAnimation(TirvaneEngineAPI::IAnimationManager& manager,
                                                        const std::string& name,
                                                        ref_pointer<TirvaneEngineAPI::IAnimation> in, int& index);
