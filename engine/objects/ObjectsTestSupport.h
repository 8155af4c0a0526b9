#pragma once
// Test doubles of the scene objects' bases, shared by the tests of the
// scene objects and of the scene.

#include "api/IScene.h"
#include "objects/AttachmentOpera.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/Attatchment.h"

namespace objects_test {

// An attachment of any type with a position, a radius and an optional
// track; its handle is a TestOpera with the scene's manager of its type.
class TestAttachment : public Attatchment {
 public:
  explicit TestAttachment(Attatch_Type type, VERTEX3D pos = {}, float radius = 1.0f, bool instantiate = true)
      : Attatchment(type), m_Pos(pos), m_Radius(radius), m_bInstantiate(instantiate) {}
  bool bNeedInstantiation() override { return m_bInstantiate; }
  ref_pointer<Attatchment> Clone() override { return new TestAttachment(GetType(), m_Pos, m_Radius, m_bInstantiate); }
  VERTEX3D GetPos() override { return m_Pos; }
  void SetPos(VERTEX3D pos) override { m_Pos = pos; }
  void Transform(MATH_LIB::Matrixd m) override { m_Pos = m_Pos * m; }
  float GetRadius() override { return m_Radius; }
  ANITRACK::CAniTrack* GetTrack() override { return m_Track.get(); }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;

  VERTEX3D m_Pos;
  float m_Radius;
  bool m_bInstantiate;
  ref_pointer<ANITRACK::CAniTrack> m_Track;
};

// The generic attachment handle with the position of its attachment and
// neutral answers elsewhere.
class TestOpera : public IAttatchmentOpera {
 public:
  using IAttatchmentOpera::IAttatchmentOpera;
  void OnSelection() override {}
  void OnDeSelection() override {}
  float GetRaduis() override { return m_Attachment->GetRadius(); }
  void SetPostion(VERTEX3D position) override { m_Attachment->SetPos(position); }
  VERTEX3D GetPostion() override { return m_Attachment->GetPos(); }
  SGBoundingBox GetBoundBox() override { return m_Attachment->GetAttBoundingBox(); }
  void Scale(VERTEX3D) override {}
  void SetDirection(VERTEX3D) override {}
  VERTEX3D GetDirection() override { return VERTEX3D(0.0f, 0.0f, 1.0f); }
  ref_pointer<OperateableObject> NewType(Attatchment* attachment, TirvaneEngineAPI::IScene& scene,
                                         TirvaneEngineAPI::IObjectManager& manager) override {
    return new TestOpera(attachment, scene, manager);
  }
  TirvaneEngineAPI::IObjectManager& Manager() { return m_Manager; }
};

inline ref_pointer<TirvaneEngineAPI::OperateableObject> TestAttachment::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  ref_pointer<TirvaneEngineAPI::IObjectManager> manager = scene.GetObjectManager(GetType());
  if (!manager) return nullptr;
  return new TestOpera(this, scene, *manager);
}

}  // namespace objects_test
