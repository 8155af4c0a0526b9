#pragma once
// 360-degree hot spots: viewpoints placed in the scene from which a tour's
// panoramas are taken, and the tour export.
//
//   C360HotSpot          the viewpoint (attachment type 5)
//   CHotSpotOpera        its editing handle
//   C360HotSpotManager   the scene's hot spots and the tour export: six
//                        cube faces per hot-spot placement, a top view of
//                        the scene and the tour description "config.xml"
//
// In scene files the manager is group 57 of the scene-data group, one
// group 56 per hot spot with its parents' GUIDs (1621) and its position
// (2425); the radius is not stored (a loaded hot spot has radius 1).
//
// Threads: UI thread only; the exports render with the viewer's GL context.

#include <cstdint>
#include <string>
#include <vector>

#include "api/IObjectManager.h"
#include "document/stream/SerializeBlockAttatchment.h"
#include "objects/AttachmentOpera.h"
#include "scenegraph/nodes/Attatchment.h"

namespace TirvaneEngineAPI {
class ISceneViewer;
}

class C360HotSpot : public Attatchment {
 public:
  C360HotSpot(VERTEX3D position, float radius) : Attatchment(ATT_HOT_SPOT), m_Position(position), m_fRadius(radius) {}
  C360HotSpot(const C360HotSpot&) = default;
  C360HotSpot& operator=(const C360HotSpot&) = default;

  bool bNeedInstantiation() override { return true; }
  ref_pointer<Attatchment> Clone() override { return new C360HotSpot(m_Position, m_fRadius); }
  VERTEX3D GetPos() override { return m_Position; }
  void SetPos(VERTEX3D pos) override { m_Position = pos; }
  void Transform(MATH_LIB::Matrixd m) override { m_Position = m_Position * m; }
  float GetRadius() override { return m_fRadius; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;

  VERTEX3D m_Position;
  float m_fRadius;
};

class CHotSpotOpera : public IAttatchmentOpera {
 public:
  CHotSpotOpera(C360HotSpot* spot, TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IObjectManager& manager)
      : IAttatchmentOpera(spot, scene, manager), m_Spot(spot) {}
  void OnSelection() override {}
  void OnDeSelection() override {}
  float GetRaduis() override { return m_Spot ? m_Spot->m_fRadius : 0.0f; }
  void SetPostion(VERTEX3D position) override;
  VERTEX3D GetPostion() override { return m_Spot ? m_Spot->m_Position : VERTEX3D(); }
  // The cube position +/- radius; empty without a hot spot.
  SGBoundingBox GetBoundBox() override;
  void Scale(VERTEX3D) override {}
  void SetDirection(VERTEX3D) override {}
  VERTEX3D GetDirection() override { return VERTEX3D(0.0f, 0.0f, 1.0f); }
  ref_pointer<OperateableObject> NewType(Attatchment* attachment, TirvaneEngineAPI::IScene& scene,
                                         TirvaneEngineAPI::IObjectManager& manager) override;

 private:
  ref_pointer<C360HotSpot> m_Spot;
};

// The top view's camera: straight down over the scene's box, far enough to
// frame its horizontal diagonal, its longer extent along the image's
// longer side.
struct TopViewCamera {
  VERTEX3D eye, direction, up;
};
TopViewCamera GetTopViewCamera(TirvaneEngineAPI::IScene& scene, int width, int height);

// "_cube<index><front|back|left|right|top|bottom><extension>".
std::string GetCubeFaceFileName(int index, int face, const std::string& extension);

class C360HotSpotManager : public TirvaneEngineAPI::IObjectManager {
 public:
  explicit C360HotSpotManager(TirvaneEngineAPI::IScene& scene);
  void OnChange(DWORD) override {}
  void OnFrameMove(TirvaneEngineAPI::IOperaEngine*) override {}
  void OnAdd(ref_pointer<Attatchment>) override {}
  void OnDel(ref_pointer<Attatchment>) override {}

  // Takes every hot spot off its nodes and empties the list; notifies 0x8000.
  void ClearAllHotSopt(TirvaneEngineAPI::ISceneViewer& viewer);
  // The six faces of every hot-spot placement, size reduced to a multiple
  // of 4, written as folder + GetCubeFaceFileName(i, face, ".jpg"); appends
  // the names (without the folder) to names. The bytes written.
  int64_t ExportTo(std::string folder, int size, TirvaneEngineAPI::ISceneViewer& viewer,
                   std::vector<std::string>& names);
  // The top view through the viewer's image export; its result.
  int64_t ExportTopView(std::string file, int width, int height, TirvaneEngineAPI::ISceneViewer& viewer);
  // The tour description; width and height as given to ExportTopView.
  void ExportConfig(std::string file, TirvaneEngineAPI::ISceneViewer& viewer, int width, int height);
  // The description written whole (beside the file, then renamed over
  // it); false with the file and the reason in error when it cannot be.
  bool WriteTourConfig(const std::string& file, int width, int height, std::string* error = nullptr);
  // The three exports into a fresh folder beside folder, which takes its
  // place only when all three succeeded; the folder named is left as it was
  // otherwise. An existing folder is replaced only when it is empty or holds
  // nothing but the files of an earlier tour. The work folders that earlier
  // exports to the same folder left when they were killed (recognised by
  // their name and a marker file that no live process holds) are removed
  // first. The bytes of the faces, or -1 on failure (with the reason in
  // error).
  int64_t ExportTour(const std::string& folder, int faceSize, int topWidth, int topHeight,
                     TirvaneEngineAPI::ISceneViewer& viewer, std::vector<std::string>& names, std::string* error);
  // Removes the work folders that exports to any target in folder left
  // when they were killed (as ExportTour does for its own target), putting
  // back an earlier tour that such an export had parked: for callers that
  // export to a new target every time.
  static void RemoveAbandonedTourWork(const std::string& folder);
  // Where the hot spot of a placement lands on the top view, in pixels from
  // its top-left corner.
  VERTEX2D TopViewPosition(IAttatchInc& instance, int width, int height);
};

namespace FileSerializer {

class CSerializeBlockHotSpot : public CSerializeBlockAttatchment {
 public:
  static constexpr short kGroupId = 56;
  static constexpr short kPositionId = 2425;
  explicit CSerializeBlockHotSpot(C360HotSpot& spot) : CSerializeBlockAttatchment(kGroupId, spot), m_pSpot(&spot) {}
  void InitSubBlocks(bool saving) override;

 private:
  C360HotSpot* m_pSpot;
};

class C360HotSpotSerializeBlockGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 57;
  explicit C360HotSpotSerializeBlockGroup(C360HotSpotManager& manager)
      : CSerializeBlockGroup(kGroupId), m_pManager(&manager) {}
  // Saving: the manager collected, one 56 per listed hot spot.
  void InitSubBlocks(bool saving) override;
  // 56: a new hot spot at the origin with radius 1, listed.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  C360HotSpotManager* m_pManager;
};

}  // namespace FileSerializer
