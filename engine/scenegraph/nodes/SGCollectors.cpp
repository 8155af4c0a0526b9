#include "scenegraph/nodes/SGCollectors.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "api/IScene.h"
#include "scenegraph/geometry/SGGeometry.h"

bool SelectsBakeMode(int mode, int bakeMode) {
  switch (mode) {
    case 1:
    case 5:
      return true;
    case 2:
    case 4:
      return bakeMode & BakeModeBit::kLightmap;
    case 3:
      return (bakeMode & BakeModeBit::kLightmap) && (bakeMode & BakeModeBit::kAtlas);
    case 6:
      return bakeMode & BakeModeBit::kVertexColor;
    case 7:
      return !(bakeMode & BakeModeBit::kNoKD);
    default:
      return false;
  }
}

// ---- renderable instances -----------------------------------------------------

void SGRenIncCollector::apply(SGRenderable& renderable) {
  auto* tri = AsGeometryTri(renderable.Geometry().get());
  if (!tri) return;
  m_NodePath.push_back(&renderable);
  if (SelectsBakeMode(m_iMode, SGNode::BakeMode(m_NodePath))) {
    ref_pointer<SGRenderableInstance> inc = new SGRenderableInstance(m_NodePath);
    m_iTotalTriangles += tri->PrimitiveCount();
    m_fTotalArea += tri->Area() * inc->GetWorldMatrix(VERTEX3D()).getScale().length2();
    m_Instances.push_back(inc);
  }
  m_NodePath.pop_back();
}

namespace {

// The first node met is the one the walk starts on: its whole tree is
// counted before any path is walked. True when the walk may go on.
bool WithinBound(bool& started, SGNode& node) {
  if (started) return true;
  started = true;
  return InstancesFit(node, "its instances are left out");
}

}  // namespace

void SGRenIncCollector::apply(SGNode& node) {
  if (WithinBound(m_bStarted, node)) traverse(node);
}

void SGRendCollector::apply(SGNode& node) {
  if (WithinBound(m_bStarted, node)) traverse(node);
}

void SGRendCollector::apply(SGRenderable& renderable) {
  auto* tri = AsGeometryTri(renderable.Geometry().get());
  if (!tri) return;
  m_NodePath.push_back(&renderable);
  if (SelectsBakeMode(m_iMode, SGNode::BakeMode(m_NodePath))) {
    m_Renderables.emplace_back(&renderable);
    m_uTriangles += static_cast<unsigned>(tri->PrimitiveCount());
  }
  m_NodePath.pop_back();
}

TirvaneEngineAPI::RenIncList TirvaneEngineAPI::IScene::CollectRenIncs(unsigned long) {
  SGRenIncCollector collector(7);
  if (SGNode* root = GetRoot()) root->accept(collector);
  return ToIRenInc(collector.m_Instances);
}

// ---- parent paths ---------------------------------------------------------------

void SGParentVisitor::traverse(SGNode& node) {
  if (SGNode* parent = node.Parent()) parent->accept(*this);
}

void CollectParentPath::apply(SGNode& node) {
  if (!m_bStarted) {
    m_bStarted = true;
    if (m_pRoot && !ShownInstancesFit(CountParentPaths(node, *m_pRoot, m_bThroughRefs, kMaxShownInstances),
                                      "the paths up to a node are left out"))
      return;
  }
  if (m_NodePath.size() > kMaxDepth) return;
  if (&node == m_pRoot) {
    m_NodePath.push_back(&node);
    m_Paths.push_back(m_NodePath);
    m_NodePath.pop_back();
    return;
  }
  if (!m_bThroughRefs && &node == m_pStart) {
    Follow(node);
    return;
  }
  for (SGNode* q : node.AllRefNode()) Follow(*q);
}

void CollectParentPath::Follow(SGNode& node) {
  m_NodePath.push_back(&node);
  traverse(node);
  m_NodePath.pop_back();
}

// ---- node maps ----------------------------------------------------------------------

void SGAniNodeCollector::apply(SGNode& node) {
  if (!node.Children().empty() && node.GetTrack()) m_AniNodes[node.GetOriNode()].push_back(&node);
  traverse(node);
}

void SGBuildIDNodeMap::apply(SGNode& node) {
  m_Map[node.m_GUID] = &node;
  traverse(node);
}

uint64_t CountShownRenderables(SGNode& root, uint64_t limit) {
  // Children before parents; each original is counted once and its count
  // shared by every reference that shows it.
  std::unordered_map<SGNode*, uint64_t> shown;
  std::vector<std::pair<SGNode*, bool>> stack{{root.GetOriNode(), false}};
  while (!stack.empty()) {
    auto [node, expanded] = stack.back();
    stack.pop_back();
    if (shown.count(node)) continue;
    if (!expanded) {
      stack.push_back({node, true});
      for (auto& child : node->Children()) {
        if (child && !shown.count(child->GetOriNode())) stack.push_back({child->GetOriNode(), false});
      }
      continue;
    }
    uint64_t count = dynamic_cast<SGRenderable*>(node) ? 1 : 0;
    for (auto& child : node->Children()) {
      if (!child) continue;
      auto it = shown.find(child->GetOriNode());
      count = std::min(limit + 1, count + (it == shown.end() ? 0 : it->second));
    }
    shown[node] = count;
  }
  return shown[root.GetOriNode()];
}

uint64_t CountParentPaths(SGNode& start, SGNode& root, bool throughRefs, uint64_t limit) {
  // Ancestors before the nodes below them; a node met again while its own
  // ancestors are still being counted (a cycle) adds no path.
  std::unordered_map<SGNode*, uint64_t> paths;
  std::unordered_set<SGNode*> open;
  auto eachParent = [&](SGNode* node, auto&& visit) {
    if (!throughRefs && node == &start) {
      if (node->Parent()) visit(node->Parent());
      return;
    }
    for (SGNode* ref : node->AllRefNode())
      if (ref->Parent()) visit(ref->Parent());
  };
  std::vector<std::pair<SGNode*, bool>> stack{{&start, false}};
  while (!stack.empty()) {
    auto [node, expanded] = stack.back();
    stack.pop_back();
    if (paths.count(node)) continue;
    if (node == &root) {
      paths[node] = 1;
      continue;
    }
    if (!expanded) {
      if (!open.insert(node).second) continue;
      stack.push_back({node, true});
      eachParent(node, [&](SGNode* parent) {
        if (!paths.count(parent) && !open.count(parent)) stack.push_back({parent, false});
      });
      continue;
    }
    uint64_t count = 0;
    eachParent(node, [&](SGNode* parent) {
      auto it = paths.find(parent);
      if (it != paths.end()) count = std::min(limit + 1, count + it->second);
    });
    paths[node] = count;
  }
  return paths[&start];
}

bool ShownInstancesFit(uint64_t shown, const char* what) {
  if (shown <= kMaxShownInstances) return true;
  std::printf("the scene shows more than %llu objects through its shared references: %s\n",
              static_cast<unsigned long long>(kMaxShownInstances), what);
  return false;
}

bool InstancesFit(SGNode& root, const char* what) {
  return ShownInstancesFit(CountShownRenderables(root, kMaxShownInstances), what);
}
