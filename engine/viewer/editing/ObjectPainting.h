#pragma once
// The object painter's editing handles (CObjectPainter is the scene's, in
// viewer/ObjectPainter.h; its operations are defined in ObjectPainting.cpp):
//
//   COperaPaintPathPoint  the handle of one path point or of the circle's
//                         centre, so that the editing tools move them
//   CPaintMarkPicker      picks those handles under the pick ray
//
// A handle refers to its point by address; it checks that the painter
// still holds the point before each use, so a handle kept past a deleted
// point or a reset painter does nothing. Threads: UI thread.

#include "api/OperateableObject.h"
#include "api/OperateablePicker.h"
#include "document/ObjectPainter.h"

class COperaPaintPathPoint : public TirvaneEngineAPI::OperateableObject {
 public:
  COperaPaintPathPoint(VERTEX3D* point, float size, PaintMode mode, CObjectPainter* painter,
                       TirvaneEngineAPI::IScene* scene)
      : m_pPoint(point), m_fSize(size), m_Painter(painter), m_pScene(scene), m_Mode(mode) {}

  float GetZDeltaWhenPutToScene() override { return 0.0f; }
  VERTEX3D GetScale() override { return VERTEX3D(1, 1, 1); }
  Attatchment* GetAttatchment() override { return nullptr; }
  bool bAutoDirectionWhenHit() override { return false; }
  void OnAdd(SGNode*) override {}
  // The handle cannot be copied.
  ref_pointer<OperateableObject> Clone(SGNode*) override { return nullptr; }
  // Line: the point leaves the path; circle: the painter stops painting.
  void OnDelete(SGNode* group) override;
  void OnSelection() override {}
  void OnDeSelection() override {}
  float GetRaduis() override { return GetBoundBox().GetDiagonalLength(); }
  void SetPostion(VERTEX3D position) override;
  VERTEX3D GetPostion() override;
  // The point +/- max(1, scene radius x 0.02).
  SGBoundingBox GetBoundBox() override;
  bool bClipTestForSceneHit() override { return true; }
  void Scale(VERTEX3D) override {}
  bool IsDirNeedIntersect() override { return false; }
  void SetDirection(VERTEX3D) override {}
  VERTEX3D GetDirection() override { return VERTEX3D(0, 0, 1); }
  void OnCommitChange() override {}
  float GetDstToModel() override { return 0.0f; }
  void SetDstToModel(float) override {}
  void* GetOriObject() override { return Valid() ? m_pPoint : nullptr; }
  bool bNeedDrawInfo() override { return true; }
  ANITRACK::CAnimatable* GetAnimatable() override { return nullptr; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }

  int GetAttIncCount() const { return 0; }
  float GetSize() const { return m_fSize; }

 private:
  // The painter still holds the point (the centre always).
  bool Valid() const;

  VERTEX3D* m_pPoint;
  float m_fSize;
  ref_pointer<CObjectPainter> m_Painter;
  TirvaneEngineAPI::IScene* m_pScene;
  PaintMode m_Mode;
};

class CPaintMarkPicker : public TirvaneEngineAPI::OperateablePicker {
 public:
  // Line mode: the first path point whose box (+/- 0.02 x scene radius) the
  // segment crosses; circle mode: the centre when the segment crosses its
  // box (+/- 0.05 x the circle's radius).
  void Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end, SGNode* group,
            TirvaneEngineAPI::IScene* scene) override;
};
