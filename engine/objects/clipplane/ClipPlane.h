#pragma once
// Clip planes: section planes hung on nodes, the scene's list of them, the
// clip test of picking, and their scene-file blocks.
//
//   CClipPlane          the plane (attachment type 2), movable on a track
//   CClipPlaneManager   the scene's planes
//
// In scene files the manager is group 44 of the scene-data group, one group
// 45 per listed plane: parents (1621), normal (2022), point (2023), box
// (2024), distance to model (2025) and the path track (29). The size is not
// stored: a loaded plane has size 10.
//
// Threads: UI thread only.

#include <vector>

#include "document/stream/SerializeBlockAttatchment.h"
#include "foundation/core/Refobj.h"
#include "objects/clipplane/IClipPlane.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/animation/Animatable.h"

namespace TirvaneEngineAPI {
class IScene;
}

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
  std::vector<ref_pointer<CClipPlane>>& Planes() { return m_Planes; }

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  std::vector<ref_pointer<CClipPlane>> m_Planes;
};

// Whether a world point is cut away by a clip plane carried along the node
// path (root first). A point on a plane is kept.
bool IsClippedByClipPlanes(VERTEX3D point, const std::vector<SGNode*>& path);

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
