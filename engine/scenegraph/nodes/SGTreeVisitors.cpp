#include "scenegraph/nodes/SGTreeVisitors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "api/IAniTrackMan.h"
#include "api/IScene.h"
#include "scenegraph/geometry/SGGeometry.h"

// ---- reference building ------------------------------------------------------------

SGBuildRefNode::SGBuildRefNode(const std::vector<ref_pointer<SGNode>>& library) {
  WalkChildrenOnce();
  for (const auto& n : library) {
    if (n) m_Library[n->m_GUID] = n;
  }
}

namespace {

template <class Wanted>
ref_pointer<SGNode> FindOrMakeLibraryNode(GuidNodeMap& library, const _GUID& guid) {
  auto it = library.find(guid);
  if (it != library.end() && dynamic_cast<Wanted*>(it->second.get())) return it->second;
  ref_pointer<SGNode> made = new Wanted();
  made->m_GUID = guid;
  // A library node of the other kind keeps its entry.
  if (it == library.end()) library.emplace(guid, made);
  return made;
}

}  // namespace

void SGBuildRefNode::apply(SGNode& node) {
  if (auto* ref = dynamic_cast<SGRefNode*>(&node)) {
    ref_pointer<SGNode> target = FindOrMakeLibraryNode<SGNode>(m_Library, ref->GetRefGUID());
    if (!ref->SetRefNode(target.get())) return;
  }
  traverse(node);
}

void SGBuildRefNode::apply(SGRenderable& renderable) {
  if (auto* ref = dynamic_cast<SGRefRenderable*>(&renderable)) {
    ref_pointer<SGNode> found = FindOrMakeLibraryNode<SGRenderable>(m_Library, ref->GetRefGUID());
    if (!ref->SetRefNode(static_cast<SGRenderable*>(found.get()))) return;
  }
  traverse(renderable);
}

void SGReplaceOriNodeByRef::leave(SGNode& node) {
  TirvaneEngineAPI::IAniTrackMan* tracks = m_pScene ? m_pScene->GetAniTrackMan() : nullptr;
  for (auto it = node.Children().begin(); it != node.Children().end(); ++it) {
    const ref_pointer<SGNode> child = *it;
    if (child->IsRefNode()) {
      m_Originals[child->GetOriNode()->m_GUID] = child->GetOriNode();
      continue;
    }
    if (child->AllRefNode().size() < 2) continue;
    m_Originals[child->m_GUID] = child;
    ref_pointer<SGNode> ref = child->CreateRefNode();
    if (ANITRACK::CAniTrack* track = child->GetTrack()) {
      const ref_pointer<ANITRACK::CAniTrack> keep = track;
      if (tracks) tracks->RemoveTrack(track);
      track->SetOwner(ref.get());
      ref->SetTrack(track);
      child->SetTrack(nullptr);
    }
    node.ReplaceChild(child, ref);
  }
}

// ---- bake records ----------------------------------------------------------------------

namespace {

// The GUIDs of a path as one key.
template <class GuidList>
std::string GuidKey(const GuidList& guids) {
  std::string key;
  for (const _GUID& g : guids) key.append(reinterpret_cast<const char*>(&g), sizeof g);
  return key;
}

}  // namespace

// The path-less records of a geometry, by the GUIDs they name, in registry
// order; made once per geometry, so that each renderable finds its record
// without a pass over all of them.
struct SGReMapBakInfo::PathlessRecords {
  std::unordered_map<std::string, std::deque<ref_pointer<BakeInfo>>> byGuids;
  std::deque<ref_pointer<BakeInfo>> anonymous;
};

SGReMapBakInfo::SGReMapBakInfo(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}
SGReMapBakInfo::~SGReMapBakInfo() = default;

// The path-less record that belongs to path: one naming it by GUIDs first,
// else the first one without GUIDs.
ref_pointer<BakeInfo> SGReMapBakInfo::PickPathlessRecord(SGGeometry& g, const std::vector<SGNode*>& path) {
  std::unique_ptr<PathlessRecords>& slot = m_Pathless[&g];
  const bool made = !slot;
  if (made) slot = std::make_unique<PathlessRecords>();
  PathlessRecords& records = *slot;
  if (made) {
    for (const auto& [key, record] : g.BakeInfos()) {
      if (!record->m_NodePath.empty()) continue;
      if (record->m_NodePathGUIDs.empty())
        records.anonymous.push_back(record);
      else
        records.byGuids[GuidKey(record->m_NodePathGUIDs)].push_back(record);
    }
  }
  std::vector<_GUID> guids;
  for (SGNode* n : path) guids.push_back(n->m_GUID);
  std::deque<ref_pointer<BakeInfo>>* from = nullptr;
  if (auto named = records.byGuids.find(GuidKey(guids)); named != records.byGuids.end() && !named->second.empty())
    from = &named->second;
  else if (!records.anonymous.empty())
    from = &records.anonymous;
  if (!from) return nullptr;
  ref_pointer<BakeInfo> picked = from->front();
  from->pop_front();
  return picked;
}

namespace {

size_t PathlessCount(SGGeometry* g) {
  size_t count = 0;
  if (g) {
    for (const auto& [key, record] : g->BakeInfos()) count += record->m_NodePath.empty();
  }
  return count;
}

}  // namespace

// Whether a path through node can still meet a record to hand out. Each
// original is judged once, children first, so that a tree of shared
// instances with exponentially many paths is only walked where records wait
// (and only while any do).
bool SGReMapBakInfo::MayHoldRecords(SGNode& start) {
  if (m_bCounted && m_Remaining == 0) return false;
  std::vector<std::pair<SGNode*, bool>> stack{{start.GetOriNode(), false}};
  while (!stack.empty()) {
    auto [node, expanded] = stack.back();
    stack.pop_back();
    if (!expanded && m_HoldsRecords.count(node)) continue;
    if (!expanded) {
      stack.push_back({node, true});
      for (auto& child : node->Children()) {
        if (child && !m_HoldsRecords.count(child->GetOriNode())) stack.push_back({child->GetOriNode(), false});
      }
      continue;
    }
    bool holds = false;
    if (auto* renderable = dynamic_cast<SGRenderable*>(node)) {
      SGGeometry* g = renderable->Geometry().get();
      const size_t count = PathlessCount(g);
      if (count > 0 && m_Counted.insert(g).second) m_Remaining += count;
      holds = count > 0;
    }
    for (auto& child : node->Children()) {
      if (!child) continue;
      auto it = m_HoldsRecords.find(child->GetOriNode());
      holds = holds || (it != m_HoldsRecords.end() && it->second);
    }
    m_HoldsRecords[node] = holds;
  }
  m_bCounted = true;
  return m_Remaining > 0 && m_HoldsRecords[start.GetOriNode()];
}

void SGReMapBakInfo::apply(SGNode& node) {
  if (MayHoldRecords(node)) traverse(node);
}

void SGReMapBakInfo::apply(SGRenderable& renderable) {
  if (!MayHoldRecords(renderable)) return;
  SGGeometry* g = renderable.Geometry().get();
  if (g && !g->BakeInfos().empty()) {
    m_NodePath.push_back(&renderable);
    if (!g->GetBakInfo(m_NodePath)) {
      if (ref_pointer<BakeInfo> info = PickPathlessRecord(*g, m_NodePath)) {
        info->BuildPath(m_NodePath);
        g->AddBakeInfo(info);
        if (m_Remaining > 0) --m_Remaining;
      }
    }
    m_NodePath.pop_back();
  }
  traverse(renderable);
}

// ---- pruning and boxes ----------------------------------------------------------------

void SGEmptyRemover::leave(SGNode& node) {
  node.RemoveChildrenIf(
      [](SGNode& child) {
        return !dynamic_cast<SGRenderable*>(&child) && child.Children().empty() && child.Attatches().empty();
      },
      &m_Dirtied);
}

void SGAABBBuilder::apply(SGRenderable& renderable) {
  auto* tri = AsGeometryTri(renderable.Geometry().get());
  if (!tri) return;
  if (!tri->IsBoxValid()) tri->ReBuildBoundBox();
  SGBoundingBox bound = tri->BoundBox();
  if (renderable.GetTransform()) bound.Transform(*renderable.GetTransform());
  renderable.SetBoxes(tri->BoundBox(), bound);
}

void SGAABBBuilder::leave(SGNode& node) { node.DirtyBoundBox(); }

// ---- vertex normals --------------------------------------------------------------------

void SGVertexNormalBulider::apply(SGRenderable& renderable) {
  Build(renderable.Geometry().get());
  traverse(renderable);
}

void SGVertexNormalBulider::BuildNormals(const IRenIncVector& instances) {
  for (const auto& inc : instances) {
    if (inc) Build(inc->GetGeometry());
  }
}

void SGVertexNormalBulider::Build(SGGeometry* geometry) {
  auto* tri = AsGeometryTri(geometry);
  if (!tri || !m_Done.insert(geometry).second) return;
  if (m_iMode == 15 && tri->NormalCount() == tri->VertexCount() && tri->VertexCount() > 0) return;
  BuildGeometryNormals(*tri, m_fWeight);
}

namespace {
struct PositionKey {
  size_t operator()(const VERTEX3D& p) const {
    // + 0.0f folds -0 into +0, which compare equal.
    const float v[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
    uint32_t b[3];
    std::memcpy(b, v, sizeof b);
    return (size_t(b[0]) * 73856093u) ^ (size_t(b[1]) * 19349663u) ^ (size_t(b[2]) * 83492791u);
  }
};
}  // namespace

void SGVertexNormalBulider::BuildGeometryNormals(SGGeometryTri& g, float weight) {
  // Normals are made per corner; an indexed mesh is indexed again afterwards,
  // sharing the corners that came out alike.
  const bool wasIndexed = g.bIndexed();
  g.ConvertToArrays();
  const int triangles = g.PrimitiveCount();
  const auto& pos = g.Vertices();
  std::vector<VERTEX3D> faceCross(triangles), faceUnit(triangles);
  std::unordered_map<VERTEX3D, std::vector<int>, PositionKey> cornersAt;
  for (int t = 0; t < triangles; ++t) {
    faceCross[t] = (pos[3 * t + 1] - pos[3 * t]) ^ (pos[3 * t + 2] - pos[3 * t]);  // length = 2 x area
    faceUnit[t] = faceCross[t];
    faceUnit[t].normalize();
    for (int k = 0; k < 3; ++k) cornersAt[pos[3 * t + k]].push_back(3 * t + k);
  }
  std::vector<VERTEX3D> normals(g.Vertices().size(), VERTEX3D(0, 0, 1));
  for (const auto& entry : cornersAt) {
    for (int c : entry.second) {
      const int t = c / 3;
      VERTEX3D sum;
      for (int d : entry.second) {
        if (faceUnit[d / 3] * faceUnit[t] >= weight) sum += faceCross[d / 3];
      }
      if (sum.normalize() > 0.0f) normals[c] = sum;
      else if (!faceUnit[t].isZero()) normals[c] = faceUnit[t];
    }
  }
  g.SetBuffer3D(GeoAttr::kNormal, normals);
  if (wasIndexed) g.ConvertToIndexed();
}
