#pragma once
// The editing handles of scene geometry, which the editing states act on.
//
//   OperatableSGNode          a node of the editing group edited as a whole
//   OperatableSGDirSelRenInc  one renderable instance picked directly: it can
//                             be selected but not moved, copied or deleted
//   OperatableMulObj          several operables edited as one
//   OperateableComparor       finds an operable in a list by operator==
//   SGRenColWiSameShape       the instances of one triangle geometry's shape
//
// Handles are short-lived: picking and the selection set make them on
// demand. Each holds its node or instance by a counted reference; the scene
// is not counted (it outlives its handles). Threads: UI thread only.

#include <set>
#include <vector>

#include "api/IScene.h"
#include "api/OperateableObject.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace OperaStateMachine {

using TirvaneEngineAPI::OperateableObject;

class OperatableSGNode : public OperateableObject {
 public:
  // Unless the node is the scene's ground, its pivot is moved to the bottom
  // centre of its box first.
  OperatableSGNode(SGNode* node, TirvaneEngineAPI::IScene* scene);

  VERTEX3D GetScale() override;
  Attatchment* GetAttatchment() override { return nullptr; }
  bool bAutoDirectionWhenHit() override { return false; }
  // Adds the node under the group through the scene, then commits.
  void OnAdd(SGNode* group) override;
  // An instancing reference node added under the group (the ground: a
  // handle of the same node).
  ref_pointer<OperateableObject> Clone(SGNode* group) override;
  // The scene deletes the node (when a group is given).
  void OnDelete(SGNode* group) override;
  void DrawOnSel(VERTEX3D eye) override;
  void OnSelection() override {}
  void OnDeSelection() override {}
  float GetRaduis() override { return GetBoundBox().GetDiagonalLength(); }
  void SetPostion(VERTEX3D position) override;
  VERTEX3D GetPostion() override { return GetBoundBox().Center(); }
  // The node's box in its parent's frame; all zero for the ground.
  SGBoundingBox GetBoundBox() override;
  bool bClipTestForSceneHit() override { return true; }
  void Scale(VERTEX3D scale) override;
  bool IsDirNeedIntersect() override { return false; }
  void SetDirection(VERTEX3D direction) override;
  VERTEX3D GetDirection() override { return VERTEX3D(0, 0, 1); }
  void OnCommitChange() override;
  float GetDstToModel() override { return 0.1f; }
  void SetDstToModel(float) override {}
  void* GetOriObject() override { return m_Node.get(); }
  bool bNeedDrawInfo() override { return true; }
  ANITRACK::CAnimatable* GetAnimatable() override { return m_Node.get(); }
  ANITRACK::CAniTrack* GetTrack() override { return m_Node ? m_Node->GetTrack() : nullptr; }

  SGNode* GetNode() const { return m_Node.get(); }
  TirvaneEngineAPI::IScene* GetScene() const { return m_pScene; }
  bool IsEditable() const { return m_bEditable; }
  // After the scene added the node: the instances are found afresh and
  // handed to the state graph.
  void CommitAdded();

  // Nodes with fewer instances are brought up to date at every change; the
  // others once, when the edit is committed.
  static constexpr size_t kImmediateCommitLimit = 100;

 private:
  TirvaneEngineAPI::RenIncList& Instances();
  void CommitWhenSmall();

  bool m_bEditable;
  TirvaneEngineAPI::RenIncList m_Instances;
  ref_pointer<SGNode> m_Node;
  TirvaneEngineAPI::IScene* m_pScene;
};

class OperatableSGDirSelRenInc : public OperateableObject {
 public:
  OperatableSGDirSelRenInc(SGRenderableInstance* instance, TirvaneEngineAPI::IScene* scene)
      : m_Instance(instance), m_pScene(scene) {}

  Attatchment* GetAttatchment() override { return nullptr; }
  bool bAutoDirectionWhenHit() override { return false; }
  void OnAdd(SGNode*) override {}
  ref_pointer<OperateableObject> Clone(SGNode*) override { return nullptr; }
  void OnDelete(SGNode*) override {}
  void DrawOnSel(VERTEX3D) override {}
  void OnSelection() override {}
  void OnDeSelection() override {}
  float GetRaduis() override { return GetBoundBox().GetDiagonalLength(); }
  void SetPostion(VERTEX3D) override {}
  VERTEX3D GetPostion() override { return GetBoundBox().Center(); }
  // The renderable's box carried by the instance's world matrix.
  SGBoundingBox GetBoundBox() override;
  bool bClipTestForSceneHit() override { return true; }
  void Scale(VERTEX3D) override {}
  bool IsDirNeedIntersect() override { return false; }
  void SetDirection(VERTEX3D) override {}
  VERTEX3D GetDirection() override { return VERTEX3D(0, 0, 1); }
  void OnCommitChange() override {}
  float GetDstToModel() override { return 0.1f; }
  void SetDstToModel(float) override {}
  void* GetOriObject() override { return m_Instance.get(); }
  bool bNeedDrawInfo() override { return true; }
  ANITRACK::CAnimatable* GetAnimatable() override { return nullptr; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }

  SGRenderableInstance* GetInstance() const { return m_Instance.get(); }

 private:
  ref_pointer<SGRenderableInstance> m_Instance;
  TirvaneEngineAPI::IScene* m_pScene;
};

class OperatableMulObj : public OperateableObject {
 public:
  using Members = std::vector<ref_pointer<OperateableObject>>;
  explicit OperatableMulObj(Members members) : m_Members(std::move(members)) {}

  // The mean of the members' values.
  float GetZDeltaWhenPutToScene() override;
  // The same members in the same order.
  bool operator==(OperateableObject& other) override;
  Attatchment* GetAttatchment() override { return nullptr; }
  bool bAutoDirectionWhenHit() override { return true; }
  void OnAdd(SGNode* group) override;
  // A multi-object of the members' clones (empty ones included).
  ref_pointer<OperateableObject> Clone(SGNode* group) override;
  void OnDelete(SGNode* group) override;
  void DrawOnSel(VERTEX3D eye) override;
  void OnSelection() override {}
  void OnDeSelection() override {}
  float GetRaduis() override { return GetBoundBox().GetDiagonalLength(); }
  // Every member moves by the same offset from the mean position.
  void SetPostion(VERTEX3D position) override;
  VERTEX3D GetPostion() override;
  SGBoundingBox GetBoundBox() override;
  bool bClipTestForSceneHit() override { return true; }
  void Scale(VERTEX3D) override {}
  bool IsDirNeedIntersect() override { return false; }
  void SetDirection(VERTEX3D) override {}
  VERTEX3D GetDirection() override { return VERTEX3D(0, 0, 1); }
  void OnCommitChange() override;
  float GetDstToModel() override { return 0.1f; }
  void SetDstToModel(float) override {}
  void* GetOriObject() override { return nullptr; }
  bool bNeedDrawInfo() override;
  void OnKeyDown(unsigned long long key) override;
  ANITRACK::CAnimatable* GetAnimatable() override { return nullptr; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }

  const Members& GetMembers() const { return m_Members; }

 private:
  Members m_Members;
};

// The scene nodes an operable edits (a node handle's node, or those of a
// multi-object's node members), so that a pick over the scene while the
// operable moves does not hit the operable itself.
std::set<SGNode*> OwnSceneNodes(OperateableObject& object);

class OperateableComparor {
 public:
  explicit OperateableComparor(ref_pointer<OperateableObject> wanted) : m_Wanted(std::move(wanted)) {}
  virtual ~OperateableComparor() = default;
  // Both exist and candidate == wanted.
  virtual bool operator()(ref_pointer<OperateableObject> candidate) const;

 private:
  ref_pointer<OperateableObject> m_Wanted;
};

// Every renderable (along every path) whose triangle geometry has the
// reference's vertex count, indexing and byte-identical positions.
class SGRenColWiSameShape : public SGRenIncCollector {
 public:
  explicit SGRenColWiSameShape(SGGeometryTri* reference) : SGRenIncCollector(1), m_Reference(reference) {}
  void apply(SGRenderable& renderable) override;
  using SGRenIncCollector::apply;

 private:
  ref_pointer<SGGeometryTri> m_Reference;
};

}  // namespace OperaStateMachine
