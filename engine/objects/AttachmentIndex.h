#pragma once
// The scene's attachment index: one instance per attachment and node path
// from the root. Lights, clip planes, probes, hot spots and sounds are found,
// drawn and baked through it.
//
// Paths: registration follows the parent chain from the node up to the root
// and every child list below the node (reference nodes answer with their
// target's children). The further paths through reference nodes of the
// ancestors (throughRefs) come with the attachment instances' own work.

#include <vector>

#include "api/IScene.h"
#include "foundation/MathLib.h"
#include "scenegraph/Attatchment.h"

class SGNode;

// One attachment on one node path (root first, carrying node last).
class CAttatchMentInc : public IAttatchInc {
 public:
  CAttatchMentInc(Attatchment* attachment, std::vector<SGNode*> path);
  bool IsSame(IAttatchInc& other) override;
  Attatchment* GetAttatchment() override { return m_Attachment.get(); }
  MATH_LIB::Matrixd GetMatrix() override;
  const std::vector<SGNode*>& Path() const { return m_Path; }

 private:
  ref_pointer<Attatchment> m_Attachment;
  std::vector<SGNode*> m_Path;
};

class CAttatchMentIncMan : public Refobj {
 public:
  using IncList = TirvaneEngineAPI::AttIncList;

  // Registers the instances of the node's subtree; only restricts them to
  // one attachment. E_FAIL for a null node or scene.
  HRESULT AddIncs(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only, bool throughRefs);
  // Removes the instances whose path passes through node (restricted to one
  // attachment when only is given); 0.
  HRESULT RemoveIncs(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only, bool throughRefs);
  // Appends unless an equal instance is listed; E_FAIL for null.
  HRESULT Add(ref_pointer<IAttatchInc> inc);
  void Clear() { m_Incs.clear(); }
  IncList GetIncsByType(Attatch_Type type);
  const IncList& GetIncs() const { return m_Incs; }
  // Draws the handles of the instances; comes with the attachment handles.
  void DrawInfo(TirvaneEngineAPI::ISceneViewer&) {}

  // The instances below node as AddIncs would register them, appended to out.
  static void CollectIncs(IncList& out, SGNode* node, Attatchment* only, bool throughRefs);

 private:
  IncList m_Incs;
};
