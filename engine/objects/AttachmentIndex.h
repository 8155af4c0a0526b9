#pragma once
// The scene's attachment index: one instance per attachment and node path
// from the root. Lights, clip planes, probes, hot spots and sounds are found,
// drawn, baked and exported through it.
//
//   CAttatchMentInc       one attachment on one node path
//   CAttatchMentIncMan    the index of a scene: the instances by type, in
//                         the order they were added, and a hash lookup of
//                         (attachment, path) that keeps adding, removing and
//                         rebuilding linear
//   SGAttNodeCol          the nodes of a subtree that carry attachments
//   CollectNodeAttatchMentIncs, CollectAttatchMentIncs, IsSameAttIncList
//
// Lifetime: an instance keeps its attachment and the nodes of its path alive
// (counted references), like every instance in the engine, so an entry whose
// path was taken out of the tree never points at freed nodes; such entries
// leave the index through RemoveIncs or a full rebuild.
//
// Orders: the index keeps instances in the order they were added, and the
// collections walk trees in child order, so what the bake, saves and
// exports list never depends on object addresses.
//
// Walks: subtrees are walked with an explicit stack (trees of any depth);
// paths from a node up to the root are followed for at most 101 nodes.
//
// Threads: UI thread only; the index has no lock and is not used from the
// bake's worker threads.

#include <list>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/IScene.h"
#include "foundation/math/MathLib.h"
#include "scenegraph/nodes/Attatchment.h"

class SGNode;

class CAttatchMentInc : public IAttatchInc {
 public:
  // path: root first, the carrying node last.
  CAttatchMentInc(Attatchment* attachment, std::vector<SGNode*>&& path);

  // A light with a path track, or any node of the path with a track of at
  // least one point.
  bool IsDynamic() override;
  // Same attachment and the same nodes along the path.
  bool IsSame(IAttatchInc& other) override;
  Attatchment* GetAttatchment() override { return m_Attachment.get(); }
  // The product of the local matrices along the path.
  MATH_LIB::Matrixd GetMatrix() override;

  // The path, root first.
  std::vector<SGNode*> GetPath() const;
  size_t GetPathLength() const { return m_Path.size(); }
  SGNode* GetCarrier() const { return m_Path.empty() ? nullptr : m_Path.back().get(); }
  // True when any node of the path is one of nodes.
  bool PassesThrough(const std::unordered_set<SGNode*>& nodes) const;
  // Identity hash of the attachment and the path (addresses, valid only
  // while the objects live; never stored). Equal instances have equal keys.
  size_t GetKey() const { return m_Key; }

 private:
  ref_pointer<Attatchment> m_Attachment;
  std::vector<ref_pointer<SGNode>> m_Path;
  size_t m_Key;
};

// Hashing and equality of instances by identity: instances of
// CAttatchMentInc by attachment and path, others by address.
struct AttIncHash {
  size_t operator()(IAttatchInc* inc) const;
};
struct AttIncEqual {
  bool operator()(IAttatchInc* a, IAttatchInc* b) const;
};

class CAttatchMentIncMan : public Refobj {
 public:
  using IncList = TirvaneEngineAPI::AttIncList;

  // Appends the instance unless an equal one is listed (the same object, or
  // the same attachment on the same path); E_FAIL for null, else 0.
  HRESULT Add(IAttatchInc* inc);
  // Removes the listed instance equal to inc, if any; E_FAIL for null,
  // else 0.
  HRESULT Remove(IAttatchInc* inc);
  // Registers instances: without only, those of every attachment-carrying
  // node of node's subtree (CollectAttatchMentIncs); with only, those of
  // that attachment on node itself (and, with throughRefs, on the reference
  // nodes showing it), which is all that attaching it to node adds. E_FAIL
  // when node or scene is null, else 0.
  HRESULT AddIncs(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only, bool throughRefs);
  // Unregisters instances: with only, those AddIncs with the same arguments
  // would register; without, those of the subtree whose path passes through
  // node (with throughRefs, through node or a reference node showing its
  // content), so the paths that still stand keep theirs. 0.
  HRESULT RemoveIncs(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only, bool throughRefs);
  void Clear();
  // Every instance of the type whose attachment is not null, in the order
  // they were added.
  IncList GetIncsByType(Attatch_Type type) const;
  // Every instance, by type, each type in the order added.
  IncList GetIncs() const;
  size_t Size() const { return m_Lookup.size(); }

  // The debug overlay: a red point of size 5 at the world centre of every
  // instance's attachment box, while the rendering switches 1110
  // (MarkAllObjects) and 1050 (EditMode) of the viewer's scene are both on.
  // GL state is left as found.
  void DrawInfo(TirvaneEngineAPI::ISceneViewer* viewer);
  // The points DrawInfo draws (empty unless both switches are on).
  std::vector<VERTEX3D> InfoPoints(const RenderingParam& param) const;

 private:
  using TypeList = std::list<ref_pointer<IAttatchInc>>;
  struct Slot {
    int type;
    TypeList::iterator position;
  };

  std::map<int, TypeList> m_ByType;
  std::unordered_map<IAttatchInc*, Slot, AttIncHash, AttIncEqual> m_Lookup;
};

// Collects the nodes of a subtree that carry attachments (with a filter:
// that very attachment among their own ones of its type), each once, in
// depth-first child order; the content shown by several reference nodes is
// walked once. Explicit stack.
class SGAttNodeCol {
 public:
  explicit SGAttNodeCol(Attatchment* filter = nullptr) : m_Filter(filter) {}
  std::vector<SGNode*> Collect(SGNode* top);

 private:
  bool Carries(SGNode& node);
  ref_pointer<Attatchment> m_Filter;
};

// The instances of one node: for every path from the root to it (through
// the reference nodes of its ancestors, and with throughRefs through every
// node showing its content, the original and its references, also when
// node is a reference node; none deeper than 101 nodes) and every attachment of the node
// in the order of its attachment map that answers bNeedInstantiation (only:
// that very attachment). Empty when node or root is null.
TirvaneEngineAPI::AttIncList CollectNodeAttatchMentIncs(SGNode* node, SGNode* root, Attatchment* only,
                                                       bool throughRefs);

// The instances of every attachment-carrying node of the subtree (only
// filters the attachments), with the scene's root, each once. Empty when
// subtree or scene is null.
TirvaneEngineAPI::AttIncList CollectAttatchMentIncs(SGNode* subtree, TirvaneEngineAPI::IScene* scene,
                                                   Attatchment* only, bool throughRefs);

// True when both lists have the same length and the instances at each
// position are the same (IsSame); order counts.
bool IsSameAttIncList(const TirvaneEngineAPI::AttIncList& a, const TirvaneEngineAPI::AttIncList& b);
