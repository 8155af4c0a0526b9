#include "app/pages/ActionPageLogic.h"

#include <algorithm>
#include <cmath>

#include "api/IAniTrackMan.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/IXCommand.h"
#include "api/OperateableObject.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/RenderingParam.h"
#include "objects/lights/LightSources.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/animation/Animatable.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/ShaderAniState.h"
#include "viewer/editing/Commands.h"

using ANITRACK::CAnimatable;
using ANITRACK::CAniTrack;
using TirvaneEngineAPI::IScene;
using TirvaneEngineAPI::OperateableObject;

namespace ActionPages {
namespace {

// The object still hangs in the scene: a node under the root, an
// attachment (a light, a clip plane) on a node under the root.
bool InScene(CAnimatable* object, IScene* scene) {
  if (!object || !scene) return false;
  if (auto* node = dynamic_cast<SGNode*>(object)) return LiesUnderSceneRoot(node, scene);
  if (auto* attachment = dynamic_cast<Attatchment*>(object)) {
    for (SGNode* parent : attachment->Parents())
      if (LiesUnderSceneRoot(parent, scene)) return true;
    return false;
  }
  return true;
}

// The object's own track (null when it has none); lights and nodes keep
// theirs where the track editor can take a new one off again.
CAniTrack* OwnTrack(CAnimatable* object) {
  if (auto* node = dynamic_cast<SGNode*>(object)) return node->GetTrack();
  if (auto* light = dynamic_cast<Local_LightSource*>(object)) return light->m_Track.get();
  return nullptr;
}

// Gives the object the track (null: takes its track off), in the track
// manager too. False for kinds whose track cannot be taken off.
bool PutTrack(CAnimatable* object, CAniTrack* track, IScene* scene) {
  TirvaneEngineAPI::IAniTrackMan* manager = scene ? scene->GetAniTrackMan() : nullptr;
  CAniTrack* old = OwnTrack(object);
  if (old == track) return true;
  if (auto* node = dynamic_cast<SGNode*>(object)) {
    if (old && manager) manager->RemoveTrack(old);
    node->SetTrack(track);
  } else if (auto* light = dynamic_cast<Local_LightSource*>(object)) {
    if (old && manager) manager->RemoveTrack(old);
    light->m_Track = track;
  } else {
    return false;
  }
  if (track && manager) manager->AddTrack(track);
  return true;
}

void Refile(IScene* scene, SGNode* node, bool own) {
  if (!scene || !node) return;
  TirvaneEngineAPI::RenIncList instances;
  scene->CollectNodeRenIncs(instances, node, own);
  scene->AddRenIncs(instances);
}

// A track and its owner's placement as they were before an edit; undo and
// redo swap them with what they hold then. A track that the edit made is
// taken off the owner on undo and given back on redo.
class CCommandTrackEdit : public CCheckedCommand {
 public:
  CCommandTrackEdit(IScene* scene, CAnimatable* owner, CAniTrack* track, bool made)
      : m_pScene(scene),
        m_pOwner(owner),
        m_Hold(dynamic_cast<Refobj*>(owner)),
        m_Track(track),
        m_Kept(ReadTrackState(*track)),
        m_KeptMatrix(owner->GetCompondMatrix()),
        m_bKeptAttached(!made) {}
  bool IsValid() override { return InScene(m_pOwner, m_pScene); }
  void ReverseCommand() override {
    const TrackState now = ReadTrackState(*m_Track);
    const MATH_LIB::Matrixd nowMatrix = m_pOwner->GetCompondMatrix();
    const bool nowAttached = OwnTrack(m_pOwner) == m_Track.get();
    WriteTrackState(*m_Track, m_Kept);
    if (nowMatrix != m_KeptMatrix) m_pOwner->SetCompondMatrix(m_KeptMatrix, m_pScene);
    if (nowAttached != m_bKeptAttached) PutTrack(m_pOwner, m_bKeptAttached ? m_Track.get() : nullptr, m_pScene);
    m_Kept = now;
    m_KeptMatrix = nowMatrix;
    m_bKeptAttached = nowAttached;
    Refile(m_pScene, dynamic_cast<SGNode*>(m_pOwner), false);
    // The pages show the track again (and the Actions tab decides anew
    // whether the animation list follows the editor).
    m_pScene->Notify(SceneChange::kRenderingParam | SceneChange::kTracks | SceneChange::kSelection);
  }

 private:
  IScene* m_pScene;
  CAnimatable* m_pOwner;
  ref_pointer<Refobj> m_Hold;  // keeps the owner while the command may reach it
  ref_pointer<CAniTrack> m_Track;
  TrackState m_Kept;
  MATH_LIB::Matrixd m_KeptMatrix;
  bool m_bKeptAttached;
};

// The sway of one node and the scene's wind as they were before a change.
class CCommandNodeSway : public CCheckedCommand {
 public:
  CCommandNodeSway(IScene* scene, SGNode* node) : m_pScene(scene), m_Node(node), m_Kept(Take()) {}
  bool IsValid() override { return LiesUnderSceneRoot(m_Node.get(), m_pScene); }
  void ReverseCommand() override {
    const Entry now = Take();
    if (now.state && now.state != m_Kept.state) m_Node->Detatch(now.state.get(), nullptr);
    if (m_Kept.state) {
      if (m_Kept.state != now.state) m_Node->Attatch(m_Kept.state.get(), nullptr);
      m_Kept.state->Hardness = m_Kept.hardness;
    }
    RenderingParam& param = m_pScene->GetRenderingParam();
    param.WindOn = m_Kept.windOn;
    param.WindSpeed = m_Kept.windSpeed;
    m_Kept = now;
    Refile(m_pScene, m_Node.get(), true);
    m_pScene->Notify(SceneChange::kRenderingParam | SceneChange::kSelection);
  }
  bool Changed() {
    const Entry now = Take();
    return now.state != m_Kept.state || (now.state && now.hardness != m_Kept.hardness) ||
           now.windOn != m_Kept.windOn || now.windSpeed != m_Kept.windSpeed;
  }

 private:
  struct Entry {
    ref_pointer<ShaderAniState> state;  // null: the node had none
    float hardness = 0.0f;
    int32_t windOn = 0;
    float windSpeed = 1.0f;
  };
  Entry Take() {
    Entry entry;
    entry.state = m_Node->GetAniState();
    if (entry.state) entry.hardness = entry.state->Hardness;
    entry.windOn = m_pScene->GetRenderingParam().WindOn;
    entry.windSpeed = m_pScene->GetRenderingParam().WindSpeed;
    return entry;
  }

  IScene* m_pScene;
  ref_pointer<SGNode> m_Node;
  Entry m_Kept;
};

// Runs edit on the selected object's track as one undoable command; with
// create the track is made when missing.
bool EditTrack(const ObjectPageContext& context, bool create, const std::function<void(CAnimatable&, CAniTrack&)>& edit) {
  CAnimatable* object = SelectedAnimatable(context);
  if (!object || !context.opera) return false;
  CAniTrack* track = SelectedTrack(context);
  bool made = false;
  if (!track) {
    if (!create) return false;
    track = object->GetOrCreateTrack(context.scene->GetAniTrackMan(), context.scene, false);
    if (!track) return false;
    made = true;
  }
  ref_pointer<CCommandTrackEdit> command = new CCommandTrackEdit(context.scene, object, track, made);
  const TrackState before = ReadTrackState(*track);
  const MATH_LIB::Matrixd placement = object->GetCompondMatrix();
  edit(*object, *track);
  if (made || !(ReadTrackState(*track) == before) || object->GetCompondMatrix() != placement)
    context.opera->PushCommand(command.get());
  return true;
}

}  // namespace

bool TrackState::operator==(const TrackState& o) const {
  return speed == o.speed && loop == o.loop && autoPlayOutsideEditMode == o.autoPlayOutsideEditMode &&
         autoPlay == o.autoPlay && names == o.names && points == o.points && current == o.current && time == o.time;
}

TrackState ReadTrackState(const CAniTrack& track) {
  TrackState state;
  state.speed = track.m_fSpeed;
  state.loop = track.m_bLoop;
  state.autoPlayOutsideEditMode = track.m_bAutoPlayOnNoneEditMode;
  state.autoPlay = track.m_bFollowEveryAnimation;
  state.names = track.m_AnimationNames;
  state.points = track.m_Points;
  state.current = track.m_iCurrentPoint;
  state.time = track.m_fTime;
  return state;
}

void WriteTrackState(CAniTrack& track, const TrackState& state) {
  track.m_fSpeed = state.speed;
  track.m_bLoop = state.loop;
  track.m_bAutoPlayOnNoneEditMode = state.autoPlayOutsideEditMode;
  track.m_bFollowEveryAnimation = state.autoPlay;
  track.m_AnimationNames = state.names;
  track.m_Points = state.points;
  track.m_iCurrentPoint = state.current;
  track.m_fTime = state.time;
  track.DirtyLen();
}

CAnimatable* SelectedAnimatable(const ObjectPageContext& context) {
  if (!context.scene || !context.opera) return nullptr;
  OperateableObject* selection = context.opera->GetSelection();
  // A multi-selection is a new object the caller frees: it has no one track.
  if (!selection) return nullptr;
  if (selection->GetRefCount() == 0) {
    ref_pointer<OperateableObject> drop(selection);
    return nullptr;
  }
  CAnimatable* object = selection->GetAnimatable();
  return InScene(object, context.scene) ? object : nullptr;
}

CAniTrack* SelectedTrack(const ObjectPageContext& context) {
  CAnimatable* object = SelectedAnimatable(context);
  if (!object) return nullptr;
  OperateableObject* selection = context.opera->GetSelection();
  CAniTrack* track = selection ? selection->GetTrack() : nullptr;
  if (!track) track = OwnTrack(object);
  return track;
}

SGNode* SelectedNode(const ObjectPageContext& context) {
  if (!context.scene || !context.opera) return nullptr;
  SGNode* node = context.opera->GetSelectedNode();
  return node && LiesUnderSceneRoot(node, context.scene) ? node : nullptr;
}

bool AddTrackPoint(const ObjectPageContext& context) {
  return EditTrack(context, true, [](CAnimatable& object, CAniTrack& track) {
    track.AddTrackPoint(new ANITRACK::CAniTrackPoint(object.GetCompondMatrix(), object.Center(), -1.0f));
  });
}

bool DeleteTrackPoint(const ObjectPageContext& context) {
  IScene* scene = context.scene;
  return EditTrack(context, false, [scene](CAnimatable&, CAniTrack& track) {
    if (track.m_Points.empty()) return;
    track.DeleteCurrentTrackPoint();
    track.NextEditingPoint(scene);
  });
}

bool StepTrackPoint(const ObjectPageContext& context, int step) {
  IScene* scene = context.scene;
  return EditTrack(context, false, [scene, step](CAnimatable&, CAniTrack& track) {
    if (track.m_Points.empty()) return;
    if (step < 0) track.PreviousEditingPoint(scene);
    else track.NextEditingPoint(scene);
  });
}

bool SetTrackSpeed(const ObjectPageContext& context, float speed, const float* since) {
  if (!std::isfinite(speed) || speed < 0.0f) return false;
  if (since && std::isfinite(*since)) {
    // The command takes the speed before the drag as the one to go back to.
    if (CAniTrack* track = SelectedTrack(context); track && track->m_fSpeed != *since) {
      track->m_fSpeed = *since;
      track->DirtyLen();
    }
  }
  return EditTrack(context, false, [speed](CAnimatable&, CAniTrack& track) {
    if (track.m_fSpeed == speed) return;
    track.m_fSpeed = speed;
    track.DirtyLen();
  });
}

bool PreviewTrackSpeed(const ObjectPageContext& context, float speed) {
  if (!std::isfinite(speed) || speed < 0.0f) return false;
  CAniTrack* track = SelectedTrack(context);
  if (!track) return false;
  if (track->m_fSpeed != speed) {
    track->m_fSpeed = speed;
    track->DirtyLen();
  }
  return true;
}

bool SetPlayFlags(const ObjectPageContext& context, bool loop, bool autoPlay) {
  return EditTrack(context, false, [loop, autoPlay](CAnimatable&, CAniTrack& track) {
    track.m_bLoop = loop;
    track.m_bAutoPlayOnNoneEditMode = autoPlay;
    track.m_bFollowEveryAnimation = autoPlay;
  });
}

bool SetAnimationNames(const ObjectPageContext& context, const std::vector<std::string>& names) {
  return EditTrack(context, false, [&names](CAnimatable&, CAniTrack& track) { track.m_AnimationNames = names; });
}

bool AdvanceTrack(const ObjectPageContext& context, float delta) {
  CAniTrack* track = SelectedTrack(context);
  if (!track) return false;
  track->AdvanceTrackAni(delta, CAniTrack::kAlwaysActiveName, context.scene);
  return true;
}

void RefreshSceneTracks(const ObjectPageContext& context) {
  if (!context.scene || !context.opera) return;
  Refile(context.scene, SelectedNode(context), false);
  context.scene->Notify(SceneChange::kRenderingParam);
}

int SpeedMaximum(IScene* scene) {
  const float radius = scene ? scene->GetRadius() : 0.0f;
  if (!std::isfinite(radius) || radius <= 0.0f) return 0;
  return static_cast<int>(std::min(double(radius) / double(kSpeedStep), 1e9));
}

int SpeedPosition(float speed, IScene* scene) {
  if (!std::isfinite(speed) || speed <= 0.0f) return speed > 0.0f ? SpeedMaximum(scene) : 0;
  // A speed that came from a position (position x 0.001 in float) lies a
  // little below the exact multiple: it keeps its position.
  const double position = std::trunc(double(speed) / 0.001 + 1e-3);
  return static_cast<int>(std::clamp(position, 0.0, double(SpeedMaximum(scene))));
}

int HardnessPosition(float hardness) {
  if (!std::isfinite(hardness)) return hardness > 0.0f ? 100 : 1;
  const double position = std::trunc(double(hardness) * 100.0 + 1e-3);
  return static_cast<int>(std::clamp(position, 1.0, 100.0));
}

ShaderAniState* SelectedAniState(const ObjectPageContext& context) {
  SGNode* node = SelectedNode(context);
  return node ? node->GetAniState() : nullptr;
}

bool SetSway(const ObjectPageContext& context, bool on, const std::function<bool()>& askTurnOnWind) {
  SGNode* node = SelectedNode(context);
  if (!node) return false;
  ref_pointer<CCommandNodeSway> command = new CCommandNodeSway(context.scene, node);
  if (on) {
    ShaderAniState* state = node->GetOrCreateAniState();
    state->Hardness = 0.5f;
    RenderingParam& param = context.scene->GetRenderingParam();
    if (param.WindOn == 0 && askTurnOnWind && askTurnOnWind()) {
      param.WindOn = 1;
      param.WindSpeed = 1.0f;
    }
  } else if (ShaderAniState* state = node->GetAniState()) {
    node->Detatch(state, nullptr);
  }
  context.scene->Notify(SceneChange::kRenderingParam);
  Refile(context.scene, node, true);
  if (command->Changed()) context.opera->PushCommand(command.get());
  return true;
}

bool SetHardness(const ObjectPageContext& context, float value, bool raise, bool refile, const float* since) {
  SGNode* node = SelectedNode(context);
  ShaderAniState* state = node ? node->GetAniState() : nullptr;
  if (!state || !std::isfinite(value)) return false;
  if (raise && value <= 0.01f) value = 0.01f;
  // The command takes the hardness before the drag as the one to go back to.
  if (since && std::isfinite(*since)) state->Hardness = *since;
  if (state->Hardness == value) return true;
  ref_pointer<CCommandNodeSway> command = new CCommandNodeSway(context.scene, node);
  state->Hardness = value;
  context.scene->Notify(SceneChange::kRenderingParam);
  if (refile) Refile(context.scene, node, true);
  context.opera->PushCommand(command.get());
  return true;
}

bool PreviewHardness(const ObjectPageContext& context, float value, bool raise) {
  SGNode* node = SelectedNode(context);
  ShaderAniState* state = node ? node->GetAniState() : nullptr;
  if (!state || !std::isfinite(value)) return false;
  if (raise && value <= 0.01f) value = 0.01f;
  if (state->Hardness == value) return true;
  state->Hardness = value;
  context.scene->Notify(SceneChange::kRenderingParam);
  Refile(context.scene, node, true);
  return true;
}

}  // namespace ActionPages
