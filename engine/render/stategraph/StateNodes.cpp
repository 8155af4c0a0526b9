#include "render/stategraph/StateNodes.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "render/HWCapability.h"
#include "render/IRenderScene.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/StateGraphVisitor.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace RavelStateGraph {

namespace {

size_t Mix(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)); }

size_t PointerKey(const void* p) { return std::hash<const void*>()(p); }

// Distinct seeds keep the two kinds of leaf apart under one parent.
constexpr size_t kSameGeometrySeed = 0x5a3e;
constexpr size_t kMergedSeed = 0x3e5a;

}  // namespace

bool HasVertexBufferSupport() {
  CHWCapability* capability = CHWCapability::getSingletonPtr();
  return capability != nullptr && capability->m_bBufferObjects != 0;
}

// ---- base ---------------------------------------------------------------------------

SGStateNode::~SGStateNode() {
  for (auto& child : m_Children) {
    if (child->m_pParent == this) child->m_pParent = nullptr;
  }
}

void SGStateNode::accept(SGStateNodeVisitor& visitor) { visitor.apply(*this); }

void SGStateNode::AddInstance(SGRenderableInstance* instance) { m_Instances.Add(instance); }

void SGStateNode::RemoveInstance(SGRenderableInstance* instance) {
  if (instance == nullptr || m_Instances.Empty()) return;
  m_Instances.Remove(*instance);
}

void SGStateNode::AddChild(SGStateNode* child) {
  if (child == nullptr || child->m_pParent == this) return;
  child->m_pParent = this;
  child->m_Order = m_NextOrder++;
  m_Children.emplace_back(child);
  m_ChildIndex.emplace(child->LookupKey(), child);
}

void SGStateNode::Unindex(SGStateNode* child) {
  auto [it, end] = m_ChildIndex.equal_range(child->LookupKey());
  for (; it != end; ++it) {
    if (it->second == child) {
      m_ChildIndex.erase(it);
      return;
    }
  }
}

bool SGStateNode::DetachChild(SGStateNode* child) {
  auto it = std::find_if(m_Children.begin(), m_Children.end(),
                         [child](const ref_pointer<SGStateNode>& c) { return c.get() == child; });
  if (it == m_Children.end()) return false;
  ref_pointer<SGStateNode> keep = *it;
  Unindex(child);
  if (child->m_pParent == this) child->m_pParent = nullptr;
  m_Children.erase(it);
  return true;
}

void SGStateNode::Prune() {
  ChildList kept;
  kept.reserve(m_Children.size());
  for (auto& child : m_Children) {
    if (!child->m_Children.empty()) child->Prune();
    if (child->m_Children.empty() && child->m_Instances.Empty()) {
      Unindex(child.get());
      if (child->m_pParent == this) child->m_pParent = nullptr;
    } else {
      kept.push_back(child);
    }
  }
  m_Children.swap(kept);
}

// ---- keys -----------------------------------------------------------------------------

size_t SGStateNodeCgFX::KeyOf(uint32_t mask, size_t clipCount) { return Mix(mask, clipCount); }

size_t SGStateNodeCgFXMat::KeyOf(const SGAdvanceMaterial* material, const SGTextureImage* lightmap) {
  return Mix(PointerKey(material), PointerKey(lightmap));
}

size_t SGStateNodeRefAni::KeyOf(const ReflectProbe* probe, bool hasAnimation, bool fadeOut) {
  return Mix(PointerKey(probe), (hasAnimation ? 1u : 0u) | (fadeOut ? 2u : 0u));
}

size_t SGStateNodeSameGeometry::KeyOf(const SGGeometry* geometry, bool normalFlip) {
  return Mix(Mix(kSameGeometrySeed, PointerKey(geometry)), normalFlip ? 1u : 0u);
}

size_t SGStateNodeMergedRens::KeyOf(float depthOffset) {
  uint32_t bits = 0;
  if (depthOffset != 0.0f) std::memcpy(&bits, &depthOffset, sizeof bits);  // +0 and -0 share a key
  return Mix(kMergedSeed, bits);
}

// ---- the node classes --------------------------------------------------------------------

void SGStateNodeTransparent::accept(SGStateNodeVisitor& visitor) { visitor.apply(*this); }

void SGStateNodeCgFX::accept(SGStateNodeVisitor& visitor) { visitor.apply(*this); }

IShaderForward* SGStateNodeCgFX::GetEffect(TirvaneEngineAPI::IShaderState& state) {
  CShaderManager* shaders = m_pScene ? m_pScene->GetShaderManager() : nullptr;
  if (shaders == nullptr) return nullptr;
  const unsigned kind = state.m_bForwardPass ? ShaderKind::kTransForward : ShaderKind::kGBuffer;
  return shaders->GetForwardShader(kind, m_Mask, m_Clips, state);
}

SGStateNodeCgFXMat::SGStateNodeCgFXMat(IRenderScene* scene, SGAdvanceMaterial* material, SGTextureImage* lightmap)
    : SGStateNode(scene), m_Material(material), m_Lightmap(lightmap) {}

SGStateNodeCgFXMat::~SGStateNodeCgFXMat() = default;

void SGStateNodeCgFXMat::accept(SGStateNodeVisitor& visitor) { visitor.apply(*this); }

void SGStateNodeRefAni::accept(SGStateNodeVisitor& visitor) { visitor.apply(*this); }

SGStateNodeSameGeometry::SGStateNodeSameGeometry(IRenderScene* scene, SGGeometry* geometry, bool normalFlip)
    : SGStateNode(scene), m_Geometry(geometry), m_NormalFlip(normalFlip ? 1 : 0) {}

SGStateNodeSameGeometry::~SGStateNodeSameGeometry() = default;

void SGStateNodeSameGeometry::accept(SGStateNodeVisitor& visitor) { visitor.apply(*this); }

void SGStateNodeSameGeometry::Build() {
  if (!HasVertexBufferSupport()) return;
  m_AniBuffers.clear();
  if (m_Instances.Empty()) {
    m_Buffers = nullptr;
    return;
  }
  SGRenderableInstance* first = m_Instances.All().front().get();
  m_Geometry = first->GetGeometry();
  if (first->bNormalFlip()) {
    if (ref_pointer<SGGeometryTri> aligned = AlignedCopy(AsGeometryTri(m_Geometry.get()), first->GetWorldMatrix({})))
      m_Geometry = aligned.get();
  }
  m_Buffers = new CVertexBufferObjects(m_Geometry.get());
  for (const auto& instance : m_Instances) {
    if (!instance->IncData(INC_DATA_ANI)) {
      m_AniBuffers.clear();
      break;
    }
    m_AniBuffers.emplace_back(new CAniBufferObject(RenIncVector{instance}));
  }
}

SGStateNodeMergedRens::SGStateNodeMergedRens(IRenderScene* scene, float depthOffset)
    : SGStateNode(scene), m_DepthOffset(depthOffset) {}

SGStateNodeMergedRens::~SGStateNodeMergedRens() = default;

void SGStateNodeMergedRens::accept(SGStateNodeVisitor& visitor) { visitor.apply(*this); }

void SGStateNodeMergedRens::AddInstance(SGRenderableInstance* instance) {
  if (instance == nullptr) return;
  SGStateNode::AddInstance(instance);
  if (SGGeometry* geometry = instance->GetGeometry()) m_PrimitiveCount += geometry->PrimitiveCount();
}

// ---- geometry copies ------------------------------------------------------------------------

ref_pointer<SGGeometryTri> AlignedCopy(SGGeometryTri* geometry, const MATH_LIB::Matrixd& world) {
  if (geometry == nullptr) return nullptr;
  ref_pointer<SGGeometryTri> copy = new SGGeometryTri(*geometry);
  // The copy draws with the original's bake records: the per-record buffers
  // and the instances' lookups go by the same record objects, and the
  // vertices keep their order.
  for (const auto& entry : geometry->BakeInfos()) copy->AddBakeInfo(entry.second);
  // A mirroring matrix turns the winding over; the copy's triangles are
  // wound the other way so that their outer side stays the front face.
  std::vector<uint32_t>& indices = copy->Indices();
  if (indices.empty()) {
    indices.resize(copy->Vertices().size());
    for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
  }
  for (size_t t = 0; t + 2 < indices.size(); t += 3) std::swap(indices[t + 1], indices[t + 2]);
  AlignNormalsToFaces(copy.get(), world);
  return copy;
}

}  // namespace RavelStateGraph
