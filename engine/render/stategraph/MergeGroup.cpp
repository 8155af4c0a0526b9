// Merge groups, the merged renderables, and the merged nodes' build.

#include "render/stategraph/MergeGroup.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/Encodings.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/StateNodes.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/nodes/SGTreeVisitors.h"

namespace {

using TirvaneEngineAPI::IRenderableInstance;

SGRenderableInstance* AsInstance(IRenderableInstance* instance) { return dynamic_cast<SGRenderableInstance*>(instance); }

ReflectProbe* ProbeOf(SGRenderableInstance* instance) {
  if (instance == nullptr) return nullptr;
  auto* reflect = dynamic_cast<CIncReflectData*>(instance->IncData(INC_DATA_REFLECT).get());
  return reflect ? reflect->m_pProbe : nullptr;
}

int BakeModeOf(IRenderableInstance* instance) {
  SGRenderableInstance* inc = AsInstance(instance);
  return inc ? inc->GetBakeInfoMode() : BAKE_INFO_NONE;
}

BakeInfo* BakeOf(IRenderableInstance* instance) {
  SGRenderableInstance* inc = AsInstance(instance);
  return inc ? inc->GetBakInfo() : nullptr;
}

// Which attributes a geometry carries: positions, normals, tangents,
// diffuse coordinates.
unsigned AttributesOf(SGGeometryTri* g) {
  if (g == nullptr) return 0;
  return (g->VertexCount() ? 1u : 0u) | (g->NormalCount() ? 2u : 0u) | (g->TangentCount() ? 8u : 0u) |
         (g->DiffuseCoordCount() ? 16u : 0u);
}

// n x W without the translation, divided by the homogeneous part.
VERTEX3D TransformDirection(const VERTEX3D& n, const MATH_LIB::Matrixd& w) {
  const float* m = w.ptr();
  const float divisor = n.x * m[3] + n.y * m[7] + n.z * m[11] + m[15];
  VERTEX3D d = w.transform3x3(n);
  if (divisor != 0.0f) d = d * (1.0f / divisor);
  return d;
}

// The geometry an instance contributes: indexed where that keeps its bake
// data true, and for a mirrored instance a copy wound and lit for its
// world matrix. An instance without triangle geometry gives an empty one.
ref_pointer<SGGeometryTri> SourceGeometry(IRenderableInstance* instance, const MATH_LIB::Matrixd& world) {
  SGGeometryTri* g = getGeometryTri(instance);
  if (g == nullptr) return new SGGeometryTri();
  PrepareGeometryForUpload(*g);
  SGRenderableInstance* inc = AsInstance(instance);
  if (inc && inc->bNormalFlip()) return RavelStateGraph::AlignedCopy(g, world);
  return g;
}

bool HasTriangles(IRenderableInstance* instance) {
  SGGeometryTri* g = getGeometryTri(instance);
  return g && g->PrimitiveCount() > 0;
}

}  // namespace

// ---- groups ---------------------------------------------------------------------------

bool CMergeGroup::CanMergeIn(IRenderableInstance* instance, bool compareMaterials) const {
  if (m_Instances.empty()) return true;
  SGRenderableInstance* inc = AsInstance(instance);
  if (inc == nullptr) return false;
  const uint32_t state = inc->State();
  if (state & (RenIncStateMask::kDynamic | RenIncStateMask::kFaceCamera | RenIncStateMask::kFaceCameraReverse))
    return false;
  IRenderableInstance* first = m_Instances.front().get();
  if (ProbeOf(inc) != ProbeOf(AsInstance(first))) return false;
  if (compareMaterials && getAdvMat(instance) != getAdvMat(first)) return false;
  SGGeometryTri* a = getGeometryTri(first);
  SGGeometryTri* b = getGeometryTri(instance);
  if (AttributesOf(a) != AttributesOf(b)) return false;
  BakeInfo* bakeA = BakeOf(first);
  BakeInfo* bakeB = BakeOf(instance);
  if ((bakeA == nullptr) != (bakeB == nullptr) || BakeModeOf(first) != BakeModeOf(instance)) return false;
  if ((a && a->bIndexed()) != (b && b->bIndexed())) return false;
  if (bakeA && bakeB && bakeA->m_Lightmap.get() != bakeB->m_Lightmap.get()) return false;
  return true;
}

void CMergeGroup::AddRenderable(IRenderableInstance* instance) {
  m_Instances.emplace_back(instance);
  if (SGGeometryTri* g = getGeometryTri(instance)) m_PrimitiveCount += g->PrimitiveCount();
}

HRESULT CMergeGroup::MergeRenderable(const TirvaneEngineAPI::RenIncList& in,
                                     std::vector<ref_pointer<SGRenderable>>& out, bool compareMaterials,
                                     std::vector<CMergeGroup>* groups) {
  if (in.empty()) return E_FAIL;
  std::vector<CMergeGroup> made;
  for (const auto& instance : in) {
    // An instance without triangles adds nothing, and as a group's first it
    // would leave the whole group unmerged.
    if (!instance || !HasTriangles(instance.get())) continue;
    auto taker = std::find_if(made.begin(), made.end(),
                              [&](const CMergeGroup& g) { return g.CanMergeIn(instance.get(), compareMaterials); });
    if (taker == made.end()) taker = made.insert(made.end(), CMergeGroup());
    taker->AddRenderable(instance.get());
  }
  out.clear();
  if (groups) groups->clear();
  for (const CMergeGroup& group : made) {
    ref_pointer<SGRenderable> merged = group.MergeToRenderable();
    if (!merged) continue;
    out.push_back(merged);
    if (groups) groups->push_back(group);
  }
  return 0;
}

// ---- the merged renderable ----------------------------------------------------------------

SGRenderable* CMergeGroup::MergeToRenderable() const {
  if (m_Instances.empty()) return nullptr;
  SGGeometryTri* firstGeometry = getGeometryTri(m_Instances.front().get());
  if (firstGeometry == nullptr || firstGeometry->PrimitiveCount() == 0) return nullptr;
  const int bakeMode = BakeModeOf(m_Instances.front().get());

  struct Source {
    ref_pointer<SGGeometryTri> geometry;
    MATH_LIB::Matrixd world;
    IRenderableInstance* instance;
  };
  std::vector<Source> sources;
  sources.reserve(m_Instances.size());
  size_t vertices = 0, indices = 0;
  std::string text;
  for (const auto& instance : m_Instances) {
    const MATH_LIB::Matrixd world = instance->GetWorldMatrix(VERTEX3D());
    ref_pointer<SGGeometryTri> g = SourceGeometry(instance.get(), world);
    vertices += g->Vertices().size();
    indices += g->bIndexed() ? g->Indices().size() : g->Vertices().size();
    text = MD5Codec(text) + g->m_Name;
    sources.push_back({g, world, instance.get()});
  }

  ref_pointer<SGGeometryTri> merged = new SGGeometryTri();
  merged->m_Name = "Merged_" + MD5Codec(text);
  merged->InitBuffer(GeoAttr::kIndex, static_cast<unsigned>(indices));
  const unsigned present = AttributesOf(sources.front().geometry.get());
  merged->InitBuffer(GeoAttr::kPosition | (present & 2u ? GeoAttr::kNormal : 0) |
                         (present & 8u ? GeoAttr::kTangent : 0) | (present & 16u ? GeoAttr::kDiffuseCoord : 0),
                     static_cast<unsigned>(vertices));
  ref_pointer<BakeInfo> bake;
  if (bakeMode != BAKE_INFO_NONE) {
    bake = new BakeInfo({}, static_cast<int>(vertices), bakeMode);
    if (bakeMode == BAKE_INFO_LIGHTMAP) {
      if (BakeInfo* firstBake = BakeOf(m_Instances.front().get())) bake->m_Lightmap = firstBake->m_Lightmap;
    }
    merged->AddBakeInfo(bake);
  }

  size_t w = 0, at = 0;
  for (const Source& s : sources) {
    SGGeometryTri& g = *s.geometry;
    const size_t n = g.Vertices().size();
    for (size_t v = 0; v < n; ++v) {
      merged->Vertices()[w + v] = g.Vertices()[v] * s.world;
      if ((present & 2u) && v < g.Normals().size()) {
        VERTEX3D normal = TransformDirection(g.Normals()[v], s.world);
        normal.normalize();
        merged->Normals()[w + v] = normal;
      }
      if ((present & 8u) && v < g.Tangents().size()) merged->Tangents()[w + v] = TransformDirection(g.Tangents()[v], s.world);
      if ((present & 16u) && v < g.DiffuseCoords().size()) merged->DiffuseCoords()[w + v] = g.DiffuseCoords()[v];
    }
    SGRenderableInstance* inc = AsInstance(s.instance);
    BakeInfo* record = inc && s.instance->GetGeometry() ? s.instance->GetGeometry()->GetBakInfo(inc->GetNodePath())
                                                         : nullptr;
    if (bake && record) {
      if (bakeMode == BAKE_INFO_LIGHTMAP)
        std::copy_n(record->m_LMUV.begin(), std::min(n, record->m_LMUV.size()), bake->m_LMUV.begin() + w);
      if (bakeMode == BAKE_INFO_VERTEX_COLOR)
        std::copy_n(record->m_VertexColors.begin(), std::min(n, record->m_VertexColors.size()),
                    bake->m_VertexColors.begin() + w);
    }
    // The merged geometry is always indexed: plain arrays add their corners
    // in order.
    const size_t corners = g.bIndexed() ? g.Indices().size() : n;
    for (size_t c = 0; c < corners; ++c)
      merged->Indices()[at + c] = static_cast<uint32_t>(w + (g.bIndexed() ? g.Indices()[c] : c));
    w += n;
    at += corners;
  }
  merged->ReBuildBoundBox();

  auto* renderable = new SGRenderable(merged.get(), getAdvMat(m_Instances.front().get()));
  SGAABBBuilder boxes;
  renderable->accept(boxes);
  SGBoundingBox box = renderable->GetBoundingBox();
  for (const auto& instance : m_Instances) {
    if (SGRenderableInstance* inc = AsInstance(instance.get())) box.ExpandBy(inc->GetWorldBox());
  }
  renderable->SetBoxes(box, box);
  return renderable;
}

// ---- merged nodes -----------------------------------------------------------------------------

namespace RavelStateGraph {

void SGStateNodeMergedRens::Build() {
  if (!HasVertexBufferSupport()) return;
  m_Buffers.clear();
  m_AniBuffers.clear();
  if (!Children().empty()) {
    for (const auto& child : Children()) child->Build();
    return;
  }
  TirvaneEngineAPI::RenIncList instances;
  instances.reserve(m_Instances.Size());
  bool allAnimated = !m_Instances.Empty();
  for (const auto& instance : m_Instances) {
    instances.emplace_back(instance.get());
    if (!instance->IncData(INC_DATA_ANI)) allAnimated = false;
  }
  std::vector<ref_pointer<SGRenderable>> merged;
  std::vector<CMergeGroup> groups;
  if (instances.empty() || CMergeGroup::MergeRenderable(instances, merged, false, &groups) < 0) return;
  for (const auto& renderable : merged) m_Buffers.emplace_back(new CVertexBufferObjects(renderable->Geometry().get()));
  // Each wind buffer is made from the very instances of its merged buffer,
  // in their merge order, so the values land on their own vertices.
  if (allAnimated && !m_Buffers.empty()) {
    for (const CMergeGroup& group : groups)
      m_AniBuffers.emplace_back(new CAniBufferObject(ToSGRenInc(group.Instances())));
  }
}

}  // namespace RavelStateGraph
