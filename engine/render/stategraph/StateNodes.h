#pragma once
// The nodes of the render state graph. Below the two roots (opaque and
// transparent) the levels are: effect (local shader-state mask and clip
// planes), material (material and lightmap texture), reflection and
// animation (probe, wind data present, faded out), and at the leaves either
// one geometry drawn per instance from one shared vertex buffer, or small
// static instances merged into world-space buffers.
//
// Instances are held by the leaves only, except that an instance whose
// renderable has no material is held by the opaque root itself.
//
// Child lookup: a parent indexes its children by a key of the child's own
// fields, so filing finds the matching child without a walk over the child
// list; among equal keys the child added first wins.
//
// Threads: the rendering (UI) thread.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "render/stategraph/InstanceSet.h"

class IRenderScene;
class SGAdvanceMaterial;
class SGTextureImage;
class SGGeometry;
class SGGeometryTri;
class IAttatchInc;
class ReflectProbe;
class IShaderForward;
class CVertexBufferObjects;
class CAniBufferObject;

namespace TirvaneEngineAPI {
class IShaderState;
}

namespace RavelStateGraph {

class SGStateNodeVisitor;

class SGStateNode : public Refobj {
 public:
  using ChildList = std::vector<ref_pointer<SGStateNode>>;

  // The scene is not owned.
  explicit SGStateNode(IRenderScene* scene) : m_pScene(scene) {}
  ~SGStateNode() override;
  SGStateNode(const SGStateNode&) = delete;
  SGStateNode& operator=(const SGStateNode&) = delete;

  // Calls the visitor's apply for this node's class.
  virtual void accept(SGStateNodeVisitor& visitor);
  // Adds the instance unless one with the same path is held; null is ignored.
  virtual void AddInstance(SGRenderableInstance* instance);
  // Prepares the draw data after the instances changed.
  virtual void Build() {}

  // Takes out the held instance with the same path; nothing when none.
  void RemoveInstance(SGRenderableInstance* instance);
  // Appends the child and makes this node its parent; null and a child of
  // this node are ignored. A previous parent keeps it in its list.
  void AddChild(SGStateNode* child);
  // Takes the child out of the list and clears its parent; false when it is
  // no child of this node.
  bool DetachChild(SGStateNode* child);
  // Erases, in order, every child that holds neither children nor instances,
  // after pruning it. The node itself stays.
  void Prune();

  const ChildList& Children() const { return m_Children; }
  SGStateNode* Parent() const { return m_pParent; }
  int InstanceCount() const { return static_cast<int>(m_Instances.Size()); }
  const CInstanceSet& Instances() const { return m_Instances; }
  IRenderScene* GetScene() const { return m_pScene; }

  // The first child, in insertion order, indexed under key for which
  // match(child) holds; null when none.
  template <class Match>
  SGStateNode* FindChild(size_t key, Match match);

  // The key under which a parent indexes this node.
  virtual size_t LookupKey() const { return 0; }

  // Set by the last culling pass over the node: nothing at or below it
  // passed (every instance culled or hidden, every merged buffer culled),
  // so a walk that draws only what passed may leave the node out.
  bool NothingToDraw() const { return m_bNothingToDraw; }
  void SetNothingToDraw(bool nothing) { m_bNothingToDraw = nothing; }

 protected:
  // False once the node can never be found by a lookup again; the parent
  // then drops it from its index.
  virtual bool IsOpenForLookup() const { return true; }

  IRenderScene* m_pScene;
  CInstanceSet m_Instances;

 private:
  void Unindex(SGStateNode* child);

  SGStateNode* m_pParent = nullptr;
  ChildList m_Children;
  std::unordered_multimap<size_t, SGStateNode*> m_ChildIndex;
  uint64_t m_NextOrder = 0;
  uint64_t m_Order = 0;  // position among the parent's children
  bool m_bNothingToDraw = false;
};

// Level 0: the two roots.
class SGStateNodeTransparent : public SGStateNode {
 public:
  SGStateNodeTransparent(IRenderScene* scene, int transparent) : SGStateNode(scene), m_Transparent(transparent) {}
  void accept(SGStateNodeVisitor& visitor) override;
  int m_Transparent;  // 0 opaque root, 1 transparent root
};

// Level 1: one effect variant and one clip-plane set.
class SGStateNodeCgFX : public SGStateNode {
 public:
  using ClipList = std::vector<ref_pointer<IAttatchInc>>;
  SGStateNodeCgFX(IRenderScene* scene, uint32_t mask, const ClipList& clips)
      : SGStateNode(scene), m_Mask(mask), m_Clips(clips) {}
  void accept(SGStateNodeVisitor& visitor) override;
  size_t LookupKey() const override { return KeyOf(m_Mask, m_Clips.size()); }
  static size_t KeyOf(uint32_t mask, size_t clipCount);

  // The scene's variant for this node: the transparent forward effect while
  // the state marks the forward pass, the G-buffer effect otherwise; null
  // while the scene has no such variant.
  IShaderForward* GetEffect(TirvaneEngineAPI::IShaderState& state);

  uint32_t m_Mask;
  ClipList m_Clips;
};

// Level 2: one material and one lightmap texture.
class SGStateNodeCgFXMat : public SGStateNode {
 public:
  SGStateNodeCgFXMat(IRenderScene* scene, SGAdvanceMaterial* material, SGTextureImage* lightmap);
  ~SGStateNodeCgFXMat() override;
  void accept(SGStateNodeVisitor& visitor) override;
  size_t LookupKey() const override { return KeyOf(m_Material.get(), m_Lightmap.get()); }
  static size_t KeyOf(const SGAdvanceMaterial* material, const SGTextureImage* lightmap);

  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<SGTextureImage> m_Lightmap;
};

// Level 3: one reflection probe, with or without wind data, faded or not.
class SGStateNodeRefAni : public SGStateNode {
 public:
  SGStateNodeRefAni(IRenderScene* scene, ReflectProbe* probe, bool hasAnimation, bool fadeOut)
      : SGStateNode(scene), m_pProbe(probe), m_bHasAnimation(hasAnimation), m_bFadeOut(fadeOut) {}
  void accept(SGStateNodeVisitor& visitor) override;
  size_t LookupKey() const override { return KeyOf(m_pProbe, m_bHasAnimation, m_bFadeOut); }
  static size_t KeyOf(const ReflectProbe* probe, bool hasAnimation, bool fadeOut);

  ReflectProbe* m_pProbe;  // not owned: probes belong to their nodes
  uint8_t m_bHasAnimation;
  uint8_t m_bFadeOut;
};

// Level 4: instances of one geometry drawn one by one from shared buffers.
class SGStateNodeSameGeometry : public SGStateNode {
 public:
  SGStateNodeSameGeometry(IRenderScene* scene, SGGeometry* geometry, bool normalFlip);
  ~SGStateNodeSameGeometry() override;
  void accept(SGStateNodeVisitor& visitor) override;
  // Vertex buffers from the first instance's geometry (normals aligned to the
  // faces under its world matrix when it is mirrored) and one wind buffer per
  // instance when every instance has wind data.
  void Build() override;
  size_t LookupKey() const override { return KeyOf(m_Geometry.get(), m_NormalFlip != 0); }
  static size_t KeyOf(const SGGeometry* geometry, bool normalFlip);

  ref_pointer<SGGeometry> m_Geometry;
  ref_pointer<CVertexBufferObjects> m_Buffers;
  std::vector<ref_pointer<CAniBufferObject>> m_AniBuffers;
  int m_NormalFlip;
};

// Level 4: small static instances merged into world-space buffers.
class SGStateNodeMergedRens : public SGStateNode {
 public:
  // The node stops taking instances once it holds this many triangles.
  static constexpr int kPrimitiveLimit = 10000;

  SGStateNodeMergedRens(IRenderScene* scene, float depthOffset);
  ~SGStateNodeMergedRens() override;
  void accept(SGStateNodeVisitor& visitor) override;
  // Adds like the base, then counts the geometry's triangles (also when the
  // instance was held already). Removing never lowers the count.
  void AddInstance(SGRenderableInstance* instance) override;
  // Merges the instances into world-space buffers, with one wind buffer per
  // merged buffer when every instance has wind data.
  void Build() override;
  size_t LookupKey() const override { return KeyOf(m_DepthOffset); }
  static size_t KeyOf(float depthOffset);

  std::vector<ref_pointer<CVertexBufferObjects>> m_Buffers;
  std::vector<ref_pointer<CAniBufferObject>> m_AniBuffers;
  int m_PrimitiveCount = 0;
  float m_DepthOffset;

 protected:
  bool IsOpenForLookup() const override { return m_PrimitiveCount < kPrimitiveLimit; }
};

template <class Match>
SGStateNode* SGStateNode::FindChild(size_t key, Match match) {
  SGStateNode* best = nullptr;
  auto [it, end] = m_ChildIndex.equal_range(key);
  while (it != end) {
    SGStateNode* child = it->second;
    if (!child->IsOpenForLookup()) {
      it = m_ChildIndex.erase(it);
      continue;
    }
    if (match(*child) && (best == nullptr || child->m_Order < best->m_Order)) best = child;
    ++it;
  }
  return best;
}

// True when the hardware draws from vertex buffer objects (recorded when the
// rendering context was made).
bool HasVertexBufferSupport();

// A copy of a mirrored instance's geometry, indexed, with every triangle
// wound the other way (so that under the mirroring world matrix its outer
// side stays the front face) and its normals aligned to those faces under
// the matrix. The vertices keep their order and the copy shares the
// original's bake records. Null for null.
ref_pointer<SGGeometryTri> AlignedCopy(SGGeometryTri* geometry, const MATH_LIB::Matrixd& world);

}  // namespace RavelStateGraph
