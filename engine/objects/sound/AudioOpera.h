#pragma once
// Editing sounds: the handle the operation engine moves, scales, turns,
// copies and deletes a sound through, and the picker that finds a sound by
// its box. The handle holds one reference to its sound; the manager is not
// counted (it lives in the scene).
//
// Threads: UI thread only.

#include "api/IScene.h"
#include "api/OperateableObject.h"
#include "api/OperateablePicker.h"

class CAudio;
class CSoundManager;

class CAudioObject : public TirvaneEngineAPI::OperateableObject {
 public:
  CAudioObject(CAudio* sound, TirvaneEngineAPI::IScene* scene, CSoundManager* manager);
  ~CAudioObject() override;

  float GetZDeltaWhenPutToScene() override;
  // (s, s, s) with s = size / (0.1 x scene radius).
  VERTEX3D GetScale() override;
  Attatchment* GetAttatchment() override;
  bool bAutoDirectionWhenHit() override { return true; }
  // Hangs the sound on the node and lists it with the manager.
  void OnAdd(SGNode* group) override;
  // A copy hung on the node and listed, with a handle of its own.
  ref_pointer<OperateableObject> Clone(SGNode* group) override;
  // Takes the sound off the node; with its last node it leaves the manager.
  void OnDelete(SGNode* group) override;
  // The marker, and the range sphere while the range test is on.
  void DrawOnSel(VERTEX3D eye) override;
  void OnSelection() override {}
  void OnDeSelection() override {}
  float GetRaduis() override;
  void SetPostion(VERTEX3D position) override;
  VERTEX3D GetPostion() override;
  SGBoundingBox GetBoundBox() override;
  bool bClipTestForSceneHit() override { return true; }
  // size := 0.1 x scene radius x v.x
  void Scale(VERTEX3D v) override;
  bool IsDirNeedIntersect() override { return false; }
  void SetDirection(VERTEX3D direction) override;
  bool bFreeRot() override { return true; }
  VERTEX3D GetDirection() override;
  // Dirties the boxes of the sound's nodes.
  void OnCommitChange() override;
  float GetDstToModel() override;
  void SetDstToModel(float) override {}
  void* GetOriObject() override;
  bool bNeedDrawInfo() override { return true; }
  void OnKeyDown(unsigned long long) override {}
  ANITRACK::CAnimatable* GetAnimatable() override { return nullptr; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }

 private:
  ref_pointer<CAudio> m_Sound;
  CSoundManager* m_pManager;
  ref_pointer<TirvaneEngineAPI::IScene> m_Scene;
};

class CAudioPicker : public TirvaneEngineAPI::OperateablePicker {
 public:
  // The handle of the first sound on the node, in the node's order, whose
  // box the segment crosses; null when none.
  void Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end, SGNode* node,
            TirvaneEngineAPI::IScene* scene) override;
};
