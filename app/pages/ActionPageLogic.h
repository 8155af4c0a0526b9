#pragma once
// What the Actions tab's pages read and write in the scene, without
// windows: the path track of the selected object (its points, speed, loop
// and play condition, and the key-frame animations it takes part in) and
// the wind sway of the selected node. Every change goes onto the operation
// engine's undo list as one command, and every call looks the selection up
// again, so a page never writes into an object that has left the scene.
//
// Threads: the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "app/pages/objects/ObjectPageLogic.h"
#include "foundation/core/Refobj.h"

class SGNode;
class ShaderAniState;
namespace ANITRACK {
class CAnimatable;
class CAniTrack;
class CAniTrackPoint;
}  // namespace ANITRACK

namespace ActionPages {

// Everything of a track that the pages change (the points included, since
// adding, deleting and stepping change them and the current point).
struct TrackState {
  float speed = 0.0f;
  bool loop = true;
  bool autoPlayOutsideEditMode = true;
  bool autoPlay = true;
  std::vector<std::string> names;
  std::vector<ref_pointer<ANITRACK::CAniTrackPoint>> points;
  int current = 0;
  float time = 0.0f;
  bool operator==(const TrackState& other) const;
};
TrackState ReadTrackState(const ANITRACK::CAniTrack& track);
void WriteTrackState(ANITRACK::CAniTrack& track, const TrackState& state);

// The selected object that can move along a track, when it is a single
// object still in the scene; else null.
ANITRACK::CAnimatable* SelectedAnimatable(const ObjectPageContext& context);
// Its track, or null.
ANITRACK::CAniTrack* SelectedTrack(const ObjectPageContext& context);
// The operation engine's selected node, when it still hangs in the scene.
SGNode* SelectedNode(const ObjectPageContext& context);

// Track editing. Each returns false (and changes nothing) without what it
// needs; a change is one undoable command.
// A point at the object's placement; the track is made when missing.
bool AddTrackPoint(const ObjectPageContext& context);
// The current point goes; the next one becomes current (the object moves).
bool DeleteTrackPoint(const ObjectPageContext& context);
// The previous (step < 0) or next point becomes current; the object moves
// to it.
bool StepTrackPoint(const ObjectPageContext& context, int step);
// With since, the command leads back to that speed rather than to the
// track's present one (the end of a trackbar's drag, whose steps were only
// previewed).
bool SetTrackSpeed(const ObjectPageContext& context, float speed, const float* since = nullptr);
// The speed written without recording anything (a trackbar's drag under
// way); false without a track.
bool PreviewTrackSpeed(const ObjectPageContext& context, float speed);
// Loop flag; the auto-play flags both take autoPlay ("Auto" 1, "Specific" 0).
bool SetPlayFlags(const ObjectPageContext& context, bool loop, bool autoPlay);
// The names of the key-frame animations the track takes part in.
bool SetAnimationNames(const ObjectPageContext& context, const std::vector<std::string>& names);
// Playback in the editor: the track advances by delta seconds on its own
// (not undoable: it only plays). False without a track.
bool AdvanceTrack(const ObjectPageContext& context, float delta);
// The selected node's instances go back to the state graph; the scene
// hears 128.
void RefreshSceneTracks(const ObjectPageContext& context);

// Speed trackbar: speed = position x 0.001, 0 .. (int)(radius / 0.001).
// A position is the speed / 0.001 truncated (a speed that came from a
// position gives that position back) and kept within the range.
constexpr float kSpeedStep = 0.001f;
int SpeedMaximum(TirvaneEngineAPI::IScene* scene);
int SpeedPosition(float speed, TirvaneEngineAPI::IScene* scene);
// Hardness slider: hardness x 100 truncated, 1 .. 100.
int HardnessPosition(float hardness);

// Wind sway of the selected node.
ShaderAniState* SelectedAniState(const ObjectPageContext& context);
// On: the node gets a state of hardness 0.5; when the wind is off,
// askTurnOnWind is asked and a yes turns it on at speed 1. Off: the state
// goes. One undoable command.
bool SetSway(const ObjectPageContext& context, bool on, const std::function<bool()>& askTurnOnWind);
// The hardness of the selected node's state; from the slider the value is
// raised to 0.01 (raise true), typed values are taken as they are. The
// instances are filed again when refile is set. With since, the command
// leads back to that hardness (the end of a trackbar's drag).
bool SetHardness(const ObjectPageContext& context, float value, bool raise, bool refile,
                 const float* since = nullptr);
// The hardness written without recording anything (a drag under way);
// false without a swaying node.
bool PreviewHardness(const ObjectPageContext& context, float value, bool raise);

}  // namespace ActionPages
