#pragma once
// Scene-graph nodes.
//
//   SGNode          a group with an optional local matrix, children,
//                   attachments, a material and a path track
//   SGRenderable    a node that draws a geometry
//   SGRefNode,      reference (instancing) nodes: they share the children,
//   SGRefRenderable material and geometry of the node they instance and add
//                   their own matrix, flags and GUID
//   SGNodeToLink    the importers' placeholder of a component instance
//
// Ownership: a node holds counted references to its children, material,
// track and attachments; the parent pointer is not counted. A reference node
// holds a counted reference to the node it instances and is listed in that
// node's AllRefNode list while it lives.
//
// Boxes: the local box is the node's content in its own frame (children in
// their parents' frame, attachments, geometry); the bounding box is the
// local box carried by the node's own matrix, i.e. the box in the parent's
// frame. Both are empty while dirty and rebuilt on request.

#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "platform/Guid.h"
#include "scenegraph/animation/Animatable.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "foundation/math/SGBoundingBox.h"
#include "foundation/core/SGTypes.h"

class SGVisitor;
class SGGeometry;
class ShaderAniState;

class SGNode : public Refobj, public ANITRACK::CAnimatable {
 public:
  using ChildList = std::list<ref_pointer<SGNode>>;
  using AttachMap = std::multimap<Attatch_Type, ref_pointer<Attatchment>>;
  using NodePath = std::vector<SGNode*>;

  SGNode();
  ~SGNode() override;
  SGNode(const SGNode&) = delete;
  SGNode& operator=(const SGNode&) = delete;

  // Visitor dispatch: apply(SGNode&) here, apply(SGRenderable&) for renderables.
  virtual void accept(SGVisitor& visitor);

  // ---- tree ---------------------------------------------------------------
  // Scene files hold trees up to this many nodes from a root to a leaf: a
  // save of a deeper tree is refused with a message, and the file's nesting
  // limit admits every tree that can be saved. Trees in memory may be deeper;
  // the walks of the node (boxes, attachments) keep their own stack.
  static constexpr int kMaxTreeDepth = 1000;
  // Appends the child unless it is null or already a child, or it (or the
  // content it shows) is this node or above it, which would make the tree
  // contain itself; sets its parent and dirties the boxes up the tree.
  // Returns the child, or null when nothing was added.
  SGNode* AddChild(ref_pointer<SGNode> child);
  // Nodes from the root down to this one (1 for a root).
  int Depth();
  // Nodes from this one down to its deepest leaf (1 for a leaf).
  int Height();
  // Removes one child and clears its parent; returns the position after it
  // (the end when the node was no child).
  ChildList::iterator RemoveChild(ref_pointer<SGNode> child);
  // The same for the child at a known place in the list (no look for it).
  ChildList::iterator RemoveChildAt(ChildList::iterator at);
  void ClearChildren();
  // Removes every child for which remove returns true, in one pass; the
  // number removed. Boxes are dirtied up the tree, except from the nodes in
  // dirtied (which a pass over many nodes fills, so that each box above is
  // dirtied once).
  size_t RemoveChildrenIf(const std::function<bool(SGNode&)>& remove,
                          std::unordered_set<SGNode*>* dirtied = nullptr);
  // Puts replacement at the place of child (same position in the list),
  // clearing child's parent; false when child is no child or replacement is
  // null or already a child.
  bool ReplaceChild(ref_pointer<SGNode> child, ref_pointer<SGNode> replacement);
  // The same for the child at a known place in the list (no look for it).
  bool ReplaceChildAt(ChildList::iterator at, ref_pointer<SGNode> replacement);
  // The child list; a reference node answers with its target's.
  virtual ChildList& Children();
  SGNode*& Parent() { return m_pParent; }
  // Whether some child list holds this node (false for a root and for a
  // node taken out of the tree).
  bool IsListed() const { return m_nListed > 0; }
  // The node itself first, then every reference node that instances it, in
  // no set order (a reference leaving the list takes the last one's place).
  std::vector<SGNode*>& AllRefNode() { return m_RefNodes; }
  // A new reference node sharing this node's content (the target is the
  // node this one instances, when it is a reference itself), with a copy of
  // the local matrix, the name and the flags, and a fresh GUID.
  virtual ref_pointer<SGNode> CreateRefNode();
  // The node a reference node instances; this node for any other.
  virtual SGNode* GetOriNode() { return this; }
  bool IsRefNode() { return GetOriNode() != this; }
  // True when node, or the content it shows, is this node, shows this
  // node's content, or lies above it (through reference nodes too).
  bool WouldContainItself(SGNode* node);

  // ---- placement ----------------------------------------------------------
  // Null when the node has no matrix (identity).
  MATH_LIB::Matrixd* GetTransform() const { return m_pMatrix; }
  // The local matrix for writing, made as the identity on first use. The
  // node's own box follows the change; the ancestors' boxes do not, so a
  // node whose ancestors' boxes are in use is moved with SetCompondMatrix.
  MATH_LIB::Matrixd& GetOrCreateTransform();
  MATH_LIB::Matrixd GetCompondMatrix() override;
  // Sets the local matrix, dirties the boxes up the tree and, with a scene,
  // moves the node's instances in the scene's state graph.
  void SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene* scene) override;
  VERTEX3D Center() override { return GetBoundingBox().Center(); }
  // Moves the pivot to the bottom centre of the local box (centre x, centre
  // y, lowest z), keeping the content where it is in the parent's frame of
  // the node and of every reference node showing it; nothing when that
  // point lies within 1% of the box diagonal of the origin, and for a
  // renderable whose geometry is held elsewhere too.
  virtual void MoveChildToCenter(TirvaneEngineAPI::IScene* scene);
  // The offset by which MoveChildToCenter moves the pivot (the bottom
  // centre of the local box); false when it leaves the node as it is.
  bool OffsetToCenter(VERTEX3D& offset);
  // Moves the pivot by offset in the node's frame, the content staying
  // where it is in the parent's frame (as MoveChildToCenter does); false
  // when the content is shared beyond this node. An offset and its
  // negation give the pivot back.
  bool MovePivot(const VERTEX3D& offset, TirvaneEngineAPI::IScene* scene);
  // Mirrors the node's content across the plane through the centre of its
  // local box normal to the node's own x axis: the local matrix becomes
  // T(-c) * S(-1, 1, 1) * T(c) * M, so the content keeps its place and
  // extent in the parent's frame and shows its mirror image. Only this
  // node's matrix changes (a reference node mirrors its own occurrence);
  // the instances below it then carry a mirroring world matrix, which their
  // normal-flip bit compensates in drawing and baking once they are handed
  // to the state graph again. Nothing for a node without content.
  void FlipNode();
  // Moves the node so that its world position (the origin of the node's
  // frame along the editing path, root first, this node last) becomes point.
  void SetPosition(const VERTEX3D& point, const NodePath& editingPath, TirvaneEngineAPI::IScene* scene);

  // ---- boxes --------------------------------------------------------------
  SGBoundingBox GetBoundingBox() override;
  const SGBoundingBox& GetLocalBox();
  void DirtyBoundBox();
  // Sets both boxes as computed by a caller (SGAABBBuilder).
  void SetBoxes(const SGBoundingBox& local, const SGBoundingBox& bound) {
    m_LocalBox = local;
    m_BoundBox = bound;
  }
  // Dirties the parent, the reference nodes of every ancestor and their
  // parents, up to the roots.
  void DirtyParentsBoundBox();
  // Rebuilds the boxes from the children's (rebuilding theirs first where
  // they are not valid, with an explicit stack: trees of any depth).
  virtual void ReBuildBoundBoxByChild();

  // ---- flags --------------------------------------------------------------
  uint32_t& Flags() { return m_Flags; }
  bool HasFlag(uint32_t f) const { return (m_Flags & f) != 0; }
  void SetFlag(uint32_t f, bool on) { m_Flags = on ? (m_Flags | f) : (m_Flags & ~f); }
  // Sets the hidden flag when not hidden yet; with a scene the node's
  // instances are taken out of the moving part of the state graph and
  // re-sorted.
  void Hide(TirvaneEngineAPI::IScene* scene) override;
  void UnHide(TirvaneEngineAPI::IScene* scene) override;
  int IsHiding() const { return static_cast<int>(m_Flags & NodeFlag::kHidden); }
  // Lightmap baking for the node; with subtree the descendants inherit it.
  void EnableLM(bool subtree);
  // Vertex-colour baking for the node; with subtree the descendants inherit it.
  void DisableLM(bool subtree);
  // Clears the node's lightmap and vertex-colour flags (with subtree, every
  // descendant's too) so that the bake mode comes from the ancestors.
  void InheritLM(bool subtree);
  void SetNotCompFlipNM(bool on) { SetFlag(NodeFlag::kNotCompFlipNM, on); }
  void SetKDEnable(bool on) { SetFlag(NodeFlag::kNoKD, !on); }
  void SetbNoClip(bool on) { SetFlag(NodeFlag::kNoClip, on); }
  bool IsFaceCamera() const { return HasFlag(NodeFlag::kFaceCamera); }
  bool IsFaceCameraReverse() const { return HasFlag(NodeFlag::kFaceCameraReverse); }
  void SetFaceCamera(bool on) { SetFlag(NodeFlag::kFaceCamera, on); }
  void SetFaceCameraReverse(bool on) { SetFlag(NodeFlag::kFaceCameraReverse, on); }
  bool IsFollowModel() const { return HasFlag(NodeFlag::kFollowModel); }
  void SetFollowModel(bool on) { SetFlag(NodeFlag::kFollowModel, on); }
  // Bake mode of a node path (root first): from the leaf up, the first node
  // with the lightmap flag gives 1 (+2 with the atlas flag), or with the
  // vertex-colour flag 4; 0 when none does, when any node of the path is a
  // billboard or hidden or has a track longer than 0 s. Otherwise the
  // leaf's kNoKD flag is added to the result.
  static int BakeMode(const NodePath& path);

  // ---- material, track ----------------------------------------------------
  // The material; a reference node answers with its target's.
  virtual ref_pointer<SGAdvanceMaterial>& Material();
  ANITRACK::CAniTrack* GetTrack() const { return m_pTrack.get(); }
  void SetTrack(ANITRACK::CAniTrack* track) { m_pTrack = track; }
  // The present track when its timed flag matches, else a new track that
  // replaces it: with a scene its speed is GetRadius x 0.05, with a manager
  // it is registered. Never null.
  ANITRACK::CAniTrack* GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* man, TirvaneEngineAPI::IScene* scene,
                                        bool timed) override;

  // ---- attachments --------------------------------------------------------
  // Inserts the attachment unless the same object is attached; records the
  // node as its parent and, with a scene, registers its instances.
  void Attatch(ref_pointer<Attatchment> att, TirvaneEngineAPI::IScene* scene);
  // Removes the attachment (unregistering its instances first when a scene
  // is given); returns the position RemoveParent gives, the end of the
  // attachment's parent list when it was not attached here, and a
  // value-initialised (null) position for a null attachment.
  Attatchment::ParentList::iterator Detatch(ref_pointer<Attatchment> att, TirvaneEngineAPI::IScene* scene);
  // The attachment multimap; a reference node answers with its target's
  // (attachments belong to the content, like children).
  AttachMap& Attatches() { return GetOriNode()->m_Attachments; }
  std::vector<ref_pointer<Attatchment>> GetAttatchs(Attatch_Type type);
  // The node's shader animation state, null when it has none; the second
  // makes and attaches one (no scene is told: states are not instanced).
  ShaderAniState* GetAniState();
  ShaderAniState* GetOrCreateAniState();
  // The attachments of that type on the node and its subtree (through
  // reference nodes' targets), node first, depth first.
  std::vector<ref_pointer<Attatchment>> GetAllSubAttatchs(Attatch_Type type);
  void GetAllSubAttatchs(std::vector<ref_pointer<Attatchment>>& out, Attatch_Type type);
  // After a transform change: re-registers the attachment instances of the
  // subtree with the scene (instances already registered stay as they are).
  void UpdateAttatchments(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene* scene);

  std::string m_Name = SGNames::kUnnamed;
  _GUID m_GUID;
  float m_fDepthOffset = 0.0f;

 protected:
  // Boxes of the content besides children and attachments (the geometry).
  virtual void ExpandLocalBoxByContent(SGBoundingBox&) {}
  // Moves that content within the node's frame (MoveChildToCenter); the
  // move is refused when the content is shared beyond this node.
  virtual bool CanTranslateContent() { return true; }
  virtual void TranslateContent(const VERTEX3D&) {}
  // Makes the reference node for CreateRefNode.
  virtual ref_pointer<SGNode> NewRefNode();
  void CopyPlacementTo(SGNode& other) const;

  MATH_LIB::Matrixd* m_pMatrix = nullptr;
  uint32_t m_Flags = NodeFlag::kDefault;
  SGBoundingBox m_LocalBox;
  SGBoundingBox m_BoundBox;
  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<ANITRACK::CAniTrack> m_pTrack;
  ChildList m_Children;
  SGNode* m_pParent = nullptr;
  int m_nListed = 0;  // child lists that hold this node
  AttachMap m_Attachments;
  std::vector<SGNode*> m_RefNodes;
  // A reference node's place in its target's m_RefNodes (0 when it has no
  // target): leaving the list takes constant time.
  size_t m_RefSlot = 0;

 private:
  friend class SGRefBase;
  void DirtyWithRefsAndUp(std::unordered_set<SGNode*>* dirtied = nullptr);
  // Lets go of the children at destruction without nesting destructors.
  void ReleaseChildren();
  // Both boxes from the children's stored bounding boxes, the attachments
  // and the content.
  void BoxesFromChildren();
};

class SGRenderable : public SGNode {
 public:
  // An empty triangle geometry.
  SGRenderable();
  // Both counted; the material may be null. The boxes come from the geometry.
  SGRenderable(SGGeometry* geometry, SGAdvanceMaterial* material);
  ~SGRenderable() override;

  void accept(SGVisitor& visitor) override;
  // The geometry (may be null); a reference renderable answers with its
  // target's.
  virtual ref_pointer<SGGeometry>& Geometry() { return m_Geometry; }

 protected:
  void ExpandLocalBoxByContent(SGBoundingBox& box) override;
  bool CanTranslateContent() override;
  void TranslateContent(const VERTEX3D& offset) override;
  ref_pointer<SGNode> NewRefNode() override;

  ref_pointer<SGGeometry> m_Geometry;
};

// Reference-node behaviour shared by SGRefNode and SGRefRenderable: the
// target and the GUID of the node instanced (kept for the scene's reference
// builder even before a target is set).
class SGRefBase {
 public:
  SGNode* GetTarget() const { return m_Target.get(); }
  const _GUID& GetRefGUID() const { return m_RefGUID; }
  void SetRefGUID(const _GUID& g) { m_RefGUID = g; }

 protected:
  ~SGRefBase() = default;
  // Moves the self entry from the old target's reference list to the new
  // one's; a target that would make the tree contain itself is refused
  // (printed), leaving the node without target, and false is returned.
  bool Retarget(SGNode* self, SGNode* target);
  // Leaves the target's reference list and drops the target.
  void Unlink(SGNode* self);

  ref_pointer<SGNode> m_Target;
  _GUID m_RefGUID = GUID_NULL;
};

class SGRefNode : public SGNode, public SGRefBase {
 public:
  SGRefNode() = default;
  ~SGRefNode() override;
  // Points the node at the node it instances (its original when target is
  // itself a reference); null detaches it.
  bool SetRefNode(SGNode* target) { return Retarget(this, target); }
  SGNode* GetOriNode() override { return m_Target ? m_Target.get() : this; }
  ChildList& Children() override { return m_Target ? m_Target->Children() : m_Children; }
  ref_pointer<SGAdvanceMaterial>& Material() override { return m_Target ? m_Target->Material() : m_Material; }
};

class SGRefRenderable : public SGRenderable, public SGRefBase {
 public:
  // No geometry of its own.
  SGRefRenderable();
  ~SGRefRenderable() override;
  // Points the node at a renderable (its original when target is itself a
  // reference); null detaches it.
  bool SetRefNode(SGRenderable* target) { return Retarget(this, target); }
  SGNode* GetOriNode() override { return m_Target ? m_Target.get() : this; }
  ChildList& Children() override { return m_Target ? m_Target->Children() : m_Children; }
  ref_pointer<SGAdvanceMaterial>& Material() override { return m_Target ? m_Target->Material() : m_Material; }
  ref_pointer<SGGeometry>& Geometry() override;
};

// Placeholder of a component instance or of the node it stands for.
class SGNodeToLink : public SGNode {};

// Product of the local matrices along a path (root first): the world matrix
// of the path's last node.
MATH_LIB::Matrixd getTransformMatrix(const std::vector<SGNode*>& path);
