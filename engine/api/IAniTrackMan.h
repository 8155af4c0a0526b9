#pragma once
// The scene's track manager as the scene graph, the viewer and the pages see it.

#include <string>
#include <vector>

class SGNode;
namespace ANITRACK {
class CAniTrack;
}

namespace TirvaneEngineAPI {

class IAniTrackMan {
 public:
  virtual ~IAniTrackMan() = default;
  // Every track to that time of the named animation.
  virtual void SetAnimation(float time, std::string name) = 0;
  // Every track advanced by delta seconds.
  virtual void AdvanceTrackAni(float delta, std::string name) = 0;
  virtual void ResetTracks() = 0;
  // Adds the track unless it is listed already.
  virtual void AddTrack(ANITRACK::CAniTrack* track) = 0;
  // Null when out of range.
  virtual ANITRACK::CAniTrack* GetTrack(int index) = 0;
  virtual int GetTrackCount() = 0;
  // Null or an unlisted track changes nothing.
  virtual void RemoveTrack(ANITRACK::CAniTrack* track) = 0;
  // RemoveTrack / AddTrack of the node's track and of each direct child's.
  virtual void RemoveNodeTracks(SGNode* node) = 0;
  virtual void AddNodeTracks(SGNode* node) = 0;
  // The tracks of the node's children and attachments.
  virtual std::vector<ANITRACK::CAniTrack*> GetNodeTracks(SGNode* node) = 0;
};

}  // namespace TirvaneEngineAPI
