#pragma once
// Editing clip planes: the handle through which the operation engine adds,
// moves, turns, copies and deletes a plane. Picking (PickClipPlane) and the
// overlay (CClipPlaneManager::DrawClipPlanes) are declared with the plane.
//
// A handle holds one reference to its plane; the scene is not counted (it
// outlives its handles). Threads: UI thread only.

#include "api/OperateableObject.h"
#include "objects/clipplane/ClipPlane.h"

class OperateableClipPlane : public TirvaneEngineAPI::OperateableObject {
 public:
  // A plane whose distance to model is still 0 gets 0.001 x the scene
  // radius.
  OperateableClipPlane(CClipPlane* plane, TirvaneEngineAPI::IScene* scene);
  ~OperateableClipPlane() override = default;

  float GetZDeltaWhenPutToScene() override { return 0.0f; }
  VERTEX3D GetScale() override { return VERTEX3D(1.0f, 1.0f, 1.0f); }
  Attatchment* GetAttatchment() override { return m_Plane.get(); }
  bool bAutoDirectionWhenHit() override { return true; }
  // Hangs the plane on the group (unless a surface below would then be cut
  // by more than kMaxClipPlanes planes: then it tells the user and leaves
  // the scene as it was), lists it and has the surfaces below clipped anew.
  void OnAdd(SGNode* group) override;
  // A copy (normal, point, size, square and distance to model) added at
  // once to the group; null when the group refuses it.
  ref_pointer<OperateableObject> Clone(SGNode* group) override;
  // Takes the plane off the group; with its last node it leaves the list.
  void OnDelete(SGNode* group) override;
  void DrawOnSel(VERTEX3D eye) override;
  void OnSelection() override;
  void OnDeSelection() override;
  float GetRaduis() override { return m_Plane->GetRadius(); }
  void SetPostion(VERTEX3D position) override { m_Plane->SetPos(position); }
  VERTEX3D GetPostion() override { return m_Plane->GetPos(); }
  SGBoundingBox GetBoundBox() override { return m_Plane->GetBoundingBox(); }
  // Surface picks made while placing a plane ignore clip planes.
  bool bClipTestForSceneHit() override { return false; }
  void Scale(VERTEX3D) override {}
  bool IsDirNeedIntersect() override { return false; }
  void SetDirection(VERTEX3D direction) override;
  VERTEX3D GetDirection() override;
  void OnCommitChange() override {}
  float GetDstToModel() override { return m_Plane->m_fDstToModel; }
  void SetDstToModel(float distance) override { m_Plane->m_fDstToModel = distance; }
  void* GetOriObject() override { return m_Plane.get(); }
  bool bNeedDrawInfo() override { return true; }
  void OnKeyDown(unsigned long long) override {}
  ANITRACK::CAnimatable* GetAnimatable() override { return m_Plane.get(); }
  ANITRACK::CAniTrack* GetTrack() override { return m_Plane->GetTrack(); }

  CClipPlane* GetPlane() const { return m_Plane.get(); }

 private:
  ref_pointer<CClipPlane> m_Plane;
  TirvaneEngineAPI::IScene* m_pScene;  // not counted
};

// The message shown when a plane is refused.
const char* TooManyClipPlanesMessage();
