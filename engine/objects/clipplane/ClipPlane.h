#pragma once
// Clip planes: section planes hung on nodes, the scene's list of them, the
// clip test of picking, and their scene-file blocks.
//
//   CClipPlane            the plane (attachment type 2), movable on a track
//   CClipPlaneManager     the scene's planes, their handles and overlay
//   OperateableClipPlane  the handle the operation engine edits a plane by
//                         (ClipPlaneEditing.h)
//
// The effects clip by at most kMaxClipPlanes planes: a handle refuses to
// hang a plane where a surface below would be cut by more.
//
// In scene files the manager is group 44 of the scene-data group, one group
// 45 per listed plane: parents (1621), normal (2022), point (2023), box
// (2024), distance to model (2025) and the path track (29). The size is not
// stored: a loaded plane has size 10.
//
// Threads: UI thread only.

#include <string>
#include <vector>

#include "document/stream/SerializeBlockAttatchment.h"
#include "foundation/core/Refobj.h"
#include "objects/clipplane/IClipPlane.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/animation/Animatable.h"

class SGRenderableInstance;

namespace TirvaneEngineAPI {
class IScene;
class IOperaEngine;
class ISceneViewer;
}

// The number of clip planes one surface can be cut by (the effects' array).
constexpr int kMaxClipPlanes = 6;

// The plane base holds a.x + b.y + c.z + d >= 0 on the kept side: (a, b, c)
// is the negated normal.
class CClipPlane : public MATH_LIB::Plane, public ANITRACK::CAnimatable, public TirvaneEngineAPI::IClipPlane {
 public:
  CClipPlane(VERTEX3D normal, VERTEX3D point, float size);

  // Attachment operations.
  bool bNeedInstantiation() override { return true; }
  ref_pointer<Attatchment> Clone() override { return new CClipPlane(m_Normal, m_Point, m_fSize); }
  VERTEX3D GetPos() override { return m_Point; }
  void SetPos(VERTEX3D pos) override { UpdatePlane(m_Normal, pos); }
  void Transform(MATH_LIB::Matrixd m) override;
  float GetRadius() override;
  ANITRACK::CAniTrack* GetTrack() override { return m_Track.get(); }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;
  void SetNormal(VERTEX3D normal) override { UpdatePlane(normal, m_Point); }
  VERTEX3D GetNormal() override { return m_Normal; }

  // Track playback: only the point follows the track.
  MATH_LIB::Matrixd GetCompondMatrix() override;
  void SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene* scene) override;
  VERTEX3D Center() override { return m_Point; }
  // The cube point +/- 0.05 x size.
  SGBoundingBox GetBoundingBox() override;
  ANITRACK::CAniTrack* GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* manager, TirvaneEngineAPI::IScene* scene,
                                        bool timed) override;

  // Stores normal and point (the normal need not be unit length) and derives
  // the plane equation and the square box.
  void UpdatePlane(VERTEX3D normal, VERTEX3D point);
  // The plane in the frame that m maps the carrying node's frame to.
  MATH_LIB::Plane GetTransformedPlane(const MATH_LIB::Matrixd& m) const;
  // True when the point (in the carrying node's frame) is cut away.
  bool Cuts(VERTEX3D point) const { return distance(point) < 0.0f; }
  // The selection drawing in the current GL matrix: the normal as a line of
  // 1.5 x size and the outline of the square.
  void DrawPlane(float size);
  // The outline DrawPlane draws, as a line list (two points a segment).
  std::vector<VERTEX3D> OutlineLines() const;

  SGBoundingBox m_SquareBox;
  float m_fDstToModel = 0.0f;
  float m_fSize;
  ref_pointer<ANITRACK::CAniTrack> m_Track;
  VERTEX3D m_Point;
  VERTEX3D m_Normal;
};

class CClipPlaneManager : public TirvaneEngineAPI::IClipPlaneManager, public Refobj {
 public:
  explicit CClipPlaneManager(TirvaneEngineAPI::IScene& scene) : m_pScene(&scene) {}

  // Size 0.05 x the scene radius, or x the node box's diagonal; at least 1.
  ref_pointer<TirvaneEngineAPI::IClipPlane> CreateClipPlane(VERTEX3D point, VERTEX3D normal, SGNode* node) override;
  void Add(TirvaneEngineAPI::IClipPlane* plane) override;
  void Remove(TirvaneEngineAPI::IClipPlane* plane) override;
  TirvaneEngineAPI::IClipPlane* Get(int index) override;
  int Size() override { return static_cast<int>(m_Planes.size()); }
  TirvaneEngineAPI::IClipPlane* FromOperateable(TirvaneEngineAPI::OperateableObject* handle) override;

  // Lists every plane of the scene's attachment index (before a save).
  void CollectClipPlanes();
  // The handles of the planes hung on the engine's editing node, in the
  // node's order; empty without an editing node.
  std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> GetAllClipPlanesOnEdittingNode(
      TirvaneEngineAPI::IOperaEngine* engine);
  // The cyan handle boxes of the planes the node carries (while the info
  // switch is on), in the current GL matrices.
  void DrawClipPlanes(SGNode* node);
  // Whether one more plane can hang on the node: false when a surface below
  // it would then be cut by more than kMaxClipPlanes planes.
  bool CanCarryAnotherPlane(SGNode* node);
  TirvaneEngineAPI::IScene& Scene() { return *m_pScene; }
  std::vector<ref_pointer<CClipPlane>>& Planes() { return m_Planes; }

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  std::vector<ref_pointer<CClipPlane>> m_Planes;
};

// Whether a world point is cut away by a clip plane carried along the node
// path (root first). A point on a plane is kept; a path through a node that
// is not clipped (its no-clip flag) is never cut.
bool IsClippedByClipPlanes(VERTEX3D point, const std::vector<SGNode*>& path);

// The clip plane of the viewer's editing node whose handle box lies under
// the window point; the one with the smallest square when several do. Null
// while the planes are locked (rendering switch 1059) or when none is hit.
CClipPlane* PickClipPlane(int x, int y, TirvaneEngineAPI::ISceneViewer* viewer);

// Rebuilds the instance's clip list: one placement of every clip plane
// carried along its node path, root first (none through a no-clip node),
// the first kMaxClipPlanes of them. Returns how many planes of the path
// were left out (0 on every path the handles allow; a file or an explode
// can make more).
int UpdateClips(SGRenderableInstance& instance);
// The line printed when a surface lies under more planes than are drawn.
std::string ClipPlanesLeftOutMessage(int leftOut);
// The number of clip planes carried along the path (0 through a no-clip
// node).
int CountClipPlanes(const std::vector<SGNode*>& path);

namespace FileSerializer {

class CSerializeBlockClipPlane : public CSerializeBlockAttatchment {
 public:
  static constexpr short kGroupId = 45;
  explicit CSerializeBlockClipPlane(CClipPlane& plane) : CSerializeBlockAttatchment(kGroupId, plane), m_pPlane(&plane) {}
  void InitSubBlocks(bool saving) override;
  // 1621 and 29 (the plane's track, made then).
  CSerializeBlock* CreateDynamicSubBlock(short id) override;
  // Reads the fields, then derives the plane from the loaded normal and point.
  void Load(IFile* file) override;

 private:
  CClipPlane* m_pPlane;
};

class CSerializeBlockClipMan : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 44;
  explicit CSerializeBlockClipMan(CClipPlaneManager& manager) : CSerializeBlockGroup(kGroupId), m_pManager(&manager) {}
  // Saving: the scene's planes collected, one 45 per listed plane.
  void InitSubBlocks(bool saving) override;
  // 45: a new plane (size 10) appended to the list.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  CClipPlaneManager* m_pManager;
};

}  // namespace FileSerializer
