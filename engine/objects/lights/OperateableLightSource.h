#pragma once
// The editing handle of a light: the operation engine's tools reach the light
// through it, and it adds the light to and removes it from the scene's light
// manager and tells the scene.
//
// Ownership: one reference to the light; the scene is not counted (it
// outlives its handles). A handle without a scene or a light does nothing
// and answers zero. Threads: UI thread only.

#include "api/IScene.h"
#include "api/OperateableObject.h"
#include "objects/lights/LightSources.h"

namespace OperaStateMachine {

class OperateableLightSource : public TirvaneEngineAPI::OperateableObject {
 public:
  using OperateableObject = TirvaneEngineAPI::OperateableObject;

  OperateableLightSource(Local_LightSource* light, TirvaneEngineAPI::IScene* scene);

  // The light's range over a tenth of the scene radius, per component.
  VERTEX3D GetScale() override;
  Attatchment* GetAttatchment() override { return m_Light.get(); }
  bool bAutoDirectionWhenHit() override { return m_Light && m_Light->AutoDirectionWhenHit(); }
  // Attaches the light to the group (when given), adds it to the scene's
  // light manager and tells the scene 0x9000.
  void OnAdd(SGNode* group) override;
  // A handle of a copy that the light manager lists, attached to the group
  // when given; the scene hears 0x1000. Null without a scene.
  ref_pointer<OperateableObject> Clone(SGNode* group) override;
  // Detaches the light from the group (when given); a light left on no node
  // leaves the light manager. The scene hears 0x1000.
  void OnDelete(SGNode* group) override;
  void DrawOnSel(VERTEX3D eye) override;
  void OnSelection() override {}
  void OnDeSelection() override {}
  // The x component of the light's range.
  float GetRaduis() override;
  void SetPostion(VERTEX3D position) override;
  VERTEX3D GetPostion() override;
  SGBoundingBox GetBoundBox() override;
  bool bClipTestForSceneHit() override { return true; }
  // The scale times a tenth of the scene radius becomes the light's range
  // (lights without a range ignore it).
  void Scale(VERTEX3D scale) override;
  bool IsDirNeedIntersect() override;
  void SetDirection(VERTEX3D direction) override;
  void SetRoll(float roll) override;
  float GetRoll() override;
  void SetPitch(float pitch) override;
  float GetPitch() override;
  void SetYaw(float yaw) override;
  float GetYaw() override;
  bool bFreeRot() override { return m_Light && m_Light->bFreeRot(); }
  VERTEX3D GetDirection() override;
  // Tells the scene 0x1000; every node carrying the light rebuilds its box.
  void OnCommitChange() override;
  float GetDstToModel() override;
  void SetDstToModel(float distance) override;
  void* GetOriObject() override { return m_Light.get(); }
  // While the scene shows object handles (EditMode).
  bool bNeedDrawInfo() override;
  ANITRACK::CAnimatable* GetAnimatable() override { return m_Light.get(); }
  ANITRACK::CAniTrack* GetTrack() override { return m_Light ? m_Light->GetTrack() : nullptr; }

  Local_LightSource* GetLight() const { return m_Light.get(); }

 private:
  bool Ready() const { return m_pScene && m_Light; }

  TirvaneEngineAPI::IScene* m_pScene;  // not counted
  ref_pointer<Local_LightSource> m_Light;
};

}  // namespace OperaStateMachine
