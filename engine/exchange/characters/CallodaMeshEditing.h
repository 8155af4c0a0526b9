#pragma once
// The characters' links to editing and object management.
//
//   CCallodaMeshOpera   the editing handle of one character: what the
//                       operation engine selects, places, moves, turns,
//                       scales, copies and deletes
//   CCallodaMeshPicker  finds the nearest character of a node whose placed
//                       box a pick segment enters
//   CCallodaMeshMan     the scene's list of characters (attachment type 7)
//
// Threads: UI thread only.

#include "api/IObjectManager.h"
#include "api/OperateablePicker.h"
#include "exchange/characters/CallodaMesh.h"
#include "objects/AttachmentOpera.h"

class CCallodaMeshOpera : public IAttatchmentOpera {
 public:
  CCallodaMeshOpera(CCallodaMesh* mesh, TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IObjectManager& manager);

  float GetZDeltaWhenPutToScene() override { return 0.0f; }
  VERTEX3D GetScale() override { return m_Mesh->scale; }
  void OnSelection() override {}
  void OnDeSelection() override {}
  // The whole diagonal of the box.
  float GetRaduis() override;
  void SetPostion(VERTEX3D p) override { m_Mesh->position = p; }
  VERTEX3D GetPostion() override { return m_Mesh->position; }
  SGBoundingBox GetBoundBox() override { return m_Mesh->GetAttBoundingBox(); }
  // Replaces the scale (Transform multiplies it).
  void Scale(VERTEX3D s) override { m_Mesh->scale = s; }
  // Stored as given, not normalised.
  void SetDirection(VERTEX3D d) override { m_Mesh->direction = d; }
  VERTEX3D GetDirection() override { return m_Mesh->direction; }
  ANITRACK::CAnimatable* GetAnimatable() override { return m_Mesh.get(); }
  ANITRACK::CAniTrack* GetTrack() override { return m_Mesh->GetTrack(); }
  ref_pointer<OperateableObject> NewType(Attatchment* attachment, TirvaneEngineAPI::IScene& scene,
                                         TirvaneEngineAPI::IObjectManager& manager) override;

  CCallodaMesh* GetMesh() const { return m_Mesh.get(); }

 private:
  ref_pointer<CCallodaMesh> m_Mesh;
};

class CCallodaMeshPicker : public TirvaneEngineAPI::OperateablePicker {
 public:
  explicit CCallodaMeshPicker(Attatch_Type type = ATT_CHARACTER) : m_Type(type) {}
  // The handle of the node's character whose placed box the segment enters
  // first (an earlier character wins a tie); null when none is entered.
  void Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end, SGNode* node,
            TirvaneEngineAPI::IScene* scene) override;

 private:
  Attatch_Type m_Type;
};

class CCallodaMeshMan : public TirvaneEngineAPI::IObjectManager {
 public:
  explicit CCallodaMeshMan(TirvaneEngineAPI::IScene& scene) : IObjectManager(scene, ATT_CHARACTER) {}
  void OnChange(DWORD) override {}
  void OnFrameMove(TirvaneEngineAPI::IOperaEngine*) override {}
  void OnAdd(ref_pointer<Attatchment>) override {}
  void OnDel(ref_pointer<Attatchment>) override {}
};
