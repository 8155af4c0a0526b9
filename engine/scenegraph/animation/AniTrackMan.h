#pragma once
// The scene's track manager: every path track of the scene, advanced
// together each frame and set together when an animation plays.

#include <string>
#include <vector>

#include "api/IAniTrackMan.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/SGVisitor.h"

class SGNode;
namespace TirvaneEngineAPI {
class IScene;
}

namespace ANITRACK {

class CAniTrackMan : public Refobj, public TirvaneEngineAPI::IAniTrackMan {
 public:
  // The scene is passed to the tracks' owners when they move; not counted.
  explicit CAniTrackMan(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}

  void SetAnimation(float time, std::string name) override;
  // The new placements are worked out on the worker threads; the owners are
  // then moved one after another on the calling thread, because moving a
  // node dirties boxes it shares with its siblings.
  void AdvanceTrackAni(float delta, std::string name) override;
  void ResetTracks() override;
  void AddTrack(CAniTrack* track) override;
  CAniTrack* GetTrack(int index) override;
  int GetTrackCount() override { return static_cast<int>(m_Tracks.size()); }
  void RemoveTrack(CAniTrack* track) override;
  void RemoveNodeTracks(SGNode* node) override;
  void AddNodeTracks(SGNode* node) override;
  std::vector<CAniTrack*> GetNodeTracks(SGNode* node) override;

  // The listed tracks of the node, its subtree and their attachments as
  // line segments (two points each) between neighbouring control points.
  std::vector<VERTEX3D> TrackLines(SGNode* node);
  // Draws TrackLines in red as polygon-offset lines in the current GL
  // matrix while the scene's edit mode is on; leaves the GL state as found.
  void DrawNodeTracks(SGNode* node);

  TirvaneEngineAPI::IScene* GetScene() const { return m_pScene; }

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  std::vector<ref_pointer<CAniTrack>> m_Tracks;
};

}  // namespace ANITRACK

// Hands the scene's track manager the track of every node and of every
// light, clip plane and character attached to it.
class SGCollectAllTracks : public SGVisitor {
 public:
  explicit SGCollectAllTracks(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) { WalkChildrenOnce(); }
  using SGVisitor::apply;
  void apply(SGNode& node) override;

 private:
  TirvaneEngineAPI::IScene* m_pScene;
};
