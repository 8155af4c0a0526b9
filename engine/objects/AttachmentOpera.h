#pragma once
// Editing attachments in the viewer.
//
//   IAttatchmentOpera    the generic editing handle of an attachment: adding,
//                        deleting, copying and committing once for every
//                        kind; concrete handles supply position, size,
//                        direction and drawing, and NewType
//   CAttatchmentPicker   picks the attachments of one Attatch_Type that the
//                        editing group carries by their handle cubes
//
// Handles are short-lived: the operation engine makes them on selection, for
// its undo list and for copy and paste. Each holds one reference to its
// attachment; the manager and the scene are not counted (they outlive it).
// Threads: UI thread only.

#include "api/IObjectManager.h"
#include "api/IScene.h"
#include "api/OperateableObject.h"
#include "api/OperateablePicker.h"
#include "scenegraph/nodes/Attatchment.h"

class IAttatchmentOpera : public TirvaneEngineAPI::OperateableObject {
 public:
  using OperateableObject = TirvaneEngineAPI::OperateableObject;

  IAttatchmentOpera(Attatchment* attachment, TirvaneEngineAPI::IScene& scene,
                    TirvaneEngineAPI::IObjectManager& manager);
  IAttatchmentOpera(const IAttatchmentOpera& other) = default;
  ~IAttatchmentOpera() override = default;

  Attatchment* GetAttatchment() override { return m_Attachment.get(); }
  bool bAutoDirectionWhenHit() override { return false; }
  // With a group: attaches the attachment there (registering its
  // instances). Then adds it to its manager and notifies the scene with the
  // attachment's add/delete mask.
  void OnAdd(SGNode* group) override;
  // A copy (the attachment's Clone), attached under the group when one is
  // given; the scene is notified with the source's add/delete mask. The copy
  // joins the manager when the new handle's OnAdd runs.
  ref_pointer<OperateableObject> Clone(SGNode* group) override;
  // With a group: detaches the attachment there (its instances first). When
  // no parent remains it leaves its manager; the scene is notified with the
  // add/delete mask.
  void OnDelete(SGNode* group) override;
  void OnSelection() override = 0;
  void OnDeSelection() override = 0;
  float GetRaduis() override = 0;
  void SetPostion(VERTEX3D position) override = 0;
  VERTEX3D GetPostion() override = 0;
  SGBoundingBox GetBoundBox() override = 0;
  bool bClipTestForSceneHit() override { return true; }
  void Scale(VERTEX3D scale) override = 0;
  bool IsDirNeedIntersect() override { return false; }
  void SetDirection(VERTEX3D direction) override = 0;
  VERTEX3D GetDirection() override = 0;
  // Notifies the scene with the attachment's commit mask (0 for the base).
  void OnCommitChange() override;
  float GetDstToModel() override { return 0.0f; }
  void SetDstToModel(float) override {}
  void* GetOriObject() override { return m_Attachment.get(); }
  bool bNeedDrawInfo() override { return true; }
  ANITRACK::CAnimatable* GetAnimatable() override { return nullptr; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  // A new handle of the same concrete class for another attachment.
  virtual ref_pointer<OperateableObject> NewType(Attatchment* attachment, TirvaneEngineAPI::IScene& scene,
                                                 TirvaneEngineAPI::IObjectManager& manager) = 0;

 protected:
  TirvaneEngineAPI::IObjectManager& m_Manager;
  ref_pointer<Attatchment> m_Attachment;
  TirvaneEngineAPI::IScene& m_Scene;
};

class CAttatchmentPicker : public TirvaneEngineAPI::OperateablePicker {
 public:
  explicit CAttatchmentPicker(Attatch_Type type) : m_Type(type) {}
  // The handle (CreateOpera) of the group's own attachment of the type whose
  // cube GetPos +/- GetRadius the segment enters first (of equals, the first
  // in the order of its attachment map). Null when none is crossed or group
  // or scene is null.
  void Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end, SGNode* group,
            TirvaneEngineAPI::IScene* scene) override;
  Attatch_Type GetType() const { return m_Type; }

 private:
  Attatch_Type m_Type;
};
