// Sections: instances; the index; collecting instances; the debug overlay.

#include "objects/AttachmentIndex.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "api/ISceneViewer.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

uint64_t Mix(uint64_t h, const void* p) {
  h ^= reinterpret_cast<uintptr_t>(p);
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 31);
}

}  // namespace

// ---- instances ------------------------------------------------------------------

CAttatchMentInc::CAttatchMentInc(Attatchment* attachment, std::vector<SGNode*>&& path)
    : m_Attachment(attachment) {
  uint64_t key = Mix(0x243F6A8885A308D3ull, attachment);
  m_Path.reserve(path.size());
  for (SGNode* node : path) {
    m_Path.emplace_back(node);
    key = Mix(key, node);
  }
  m_Key = static_cast<size_t>(key);
}

bool CAttatchMentInc::IsDynamic() {
  // Only lights move along a track of their own.
  if (m_Attachment && m_Attachment->GetType() == ATT_LIGHT && m_Attachment->GetTrack()) return true;
  for (const auto& node : m_Path) {
    const ANITRACK::CAniTrack* track = node ? node->GetTrack() : nullptr;
    if (track && !track->m_Points.empty()) return true;
  }
  return false;
}

bool CAttatchMentInc::IsSame(IAttatchInc& other) {
  auto* o = dynamic_cast<CAttatchMentInc*>(&other);
  if (!o || o->m_Attachment != m_Attachment || o->m_Key != m_Key || o->m_Path.size() != m_Path.size()) return false;
  return std::equal(m_Path.begin(), m_Path.end(), o->m_Path.begin(),
                    [](const ref_pointer<SGNode>& a, const ref_pointer<SGNode>& b) { return a.get() == b.get(); });
}

std::vector<SGNode*> CAttatchMentInc::GetPath() const {
  std::vector<SGNode*> path;
  path.reserve(m_Path.size());
  for (const auto& node : m_Path) path.push_back(node.get());
  return path;
}

MATH_LIB::Matrixd CAttatchMentInc::GetMatrix() { return getTransformMatrix(GetPath()); }

bool CAttatchMentInc::PassesThrough(const std::unordered_set<SGNode*>& nodes) const {
  return std::any_of(m_Path.begin(), m_Path.end(), [&](const ref_pointer<SGNode>& n) { return nodes.count(n.get()) > 0; });
}

// ---- the index --------------------------------------------------------------------

size_t AttIncHash::operator()(IAttatchInc* inc) const {
  // Instances of other implementations are equal only to themselves.
  if (auto* own = dynamic_cast<CAttatchMentInc*>(inc)) return own->GetKey();
  return static_cast<size_t>(Mix(0, inc));
}

bool AttIncEqual::operator()(IAttatchInc* a, IAttatchInc* b) const {
  if (a == b) return true;
  auto* own = dynamic_cast<CAttatchMentInc*>(a);
  return own && dynamic_cast<CAttatchMentInc*>(b) && own->IsSame(*b);
}

HRESULT CAttatchMentIncMan::Add(IAttatchInc* inc) {
  if (!inc) return E_FAIL;
  // A new instance that is refused is freed on the way out.
  ref_pointer<IAttatchInc> hold(inc);
  if (m_Lookup.find(inc) != m_Lookup.end()) return 0;
  Attatchment* att = inc->GetAttatchment();
  const int type = att ? att->GetType() : 0;
  TypeList& list = m_ByType[type];
  list.emplace_back(inc);
  m_Lookup.emplace(inc, Slot{type, std::prev(list.end())});
  return 0;
}

HRESULT CAttatchMentIncMan::Remove(IAttatchInc* inc) {
  if (!inc) return E_FAIL;
  ref_pointer<IAttatchInc> hold(inc);
  auto found = m_Lookup.find(inc);
  if (found == m_Lookup.end()) return 0;
  // The listed instance is the lookup's key: it stays alive until the
  // lookup lets go of it.
  ref_pointer<IAttatchInc> listed = *found->second.position;
  m_ByType[found->second.type].erase(found->second.position);
  m_Lookup.erase(found);
  return 0;
}

HRESULT CAttatchMentIncMan::AddIncs(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only,
                                    bool throughRefs) {
  if (!node || !scene) return E_FAIL;
  const TirvaneEngineAPI::AttIncList found = only ? CollectNodeAttatchMentIncs(node, scene->GetRoot(), only, throughRefs)
                                                  : CollectAttatchMentIncs(node, scene, nullptr, throughRefs);
  for (const auto& inc : found) Add(inc.get());
  return 0;
}

HRESULT CAttatchMentIncMan::RemoveIncs(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only,
                                       bool throughRefs) {
  if (!node || !scene) return 0;
  if (only) {
    // The attachment leaves the node's content: every path to it goes.
    for (const auto& inc : CollectNodeAttatchMentIncs(node, scene->GetRoot(), only, throughRefs)) Remove(inc.get());
    return 0;
  }
  // The subtree leaves the tree at node (with throughRefs: at every node
  // showing its content). Paths to the same carriers that do not pass there
  // still stand, as when another reference shows a group inside the subtree.
  std::unordered_set<SGNode*> leaving{node};
  if (throughRefs)
    for (SGNode* shown : node->GetOriNode()->AllRefNode()) leaving.insert(shown);
  for (const auto& inc : CollectAttatchMentIncs(node, scene, nullptr, throughRefs)) {
    const auto* own = dynamic_cast<const CAttatchMentInc*>(inc.get());
    if (own && own->PassesThrough(leaving)) Remove(inc.get());
  }
  return 0;
}

void CAttatchMentIncMan::Clear() {
  m_Lookup.clear();
  m_ByType.clear();
}

CAttatchMentIncMan::IncList CAttatchMentIncMan::GetIncsByType(Attatch_Type type) const {
  IncList out;
  auto it = m_ByType.find(type);
  if (it == m_ByType.end()) return out;
  out.reserve(it->second.size());
  for (const auto& inc : it->second)
    if (inc->GetAttatchment()) out.push_back(inc);
  return out;
}

CAttatchMentIncMan::IncList CAttatchMentIncMan::GetIncs() const {
  IncList out;
  out.reserve(m_Lookup.size());
  for (const auto& [type, list] : m_ByType) out.insert(out.end(), list.begin(), list.end());
  return out;
}

// ---- collecting instances ---------------------------------------------------------

bool SGAttNodeCol::Carries(SGNode& node) {
  if (!m_Filter) return !node.Attatches().empty();
  auto range = node.Attatches().equal_range(m_Filter->GetType());
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == m_Filter) return true;
  return false;
}

std::vector<SGNode*> SGAttNodeCol::Collect(SGNode* top) {
  std::vector<SGNode*> out;
  if (!top) return out;
  std::unordered_set<SGNode*> collected;
  std::unordered_set<SGNode::ChildList*> walked;  // a reference node shows its target's list
  std::vector<SGNode*> stack{top};
  while (!stack.empty()) {
    SGNode* node = stack.back();
    stack.pop_back();
    if (Carries(*node) && collected.insert(node).second) out.push_back(node);
    SGNode::ChildList& children = node->Children();
    if (!walked.insert(&children).second) continue;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (*it) stack.push_back(it->get());
  }
  return out;
}

TirvaneEngineAPI::AttIncList CollectNodeAttatchMentIncs(SGNode* node, SGNode* root, Attatchment* only,
                                                       bool throughRefs) {
  TirvaneEngineAPI::AttIncList out;
  if (!node || !root) return out;
  // Attachments belong to the content: through every reference means
  // through every node showing it, also when a reference node is given.
  if (throughRefs) node = node->GetOriNode();
  std::vector<Attatchment*> wanted;
  if (only) {
    // Its parent list says whether it hangs on the node, without a walk
    // over the node's attachments (attaching many to one node stays linear).
    const Attatchment::ParentList& parents = only->Parents();
    if (only->bNeedInstantiation() && std::find(parents.begin(), parents.end(), node->GetOriNode()) != parents.end())
      wanted.push_back(only);
  } else {
    for (auto& [type, att] : node->Attatches())
      if (att && att->bNeedInstantiation()) wanted.push_back(att.get());
  }
  if (wanted.empty()) return out;
  CollectParentPath paths(node, root, throughRefs);
  node->accept(paths);
  for (auto& path : paths.Paths()) {
    std::reverse(path.begin(), path.end());
    for (Attatchment* att : wanted) out.emplace_back(new CAttatchMentInc(att, std::vector<SGNode*>(path)));
  }
  return out;
}

TirvaneEngineAPI::AttIncList CollectAttatchMentIncs(SGNode* subtree, TirvaneEngineAPI::IScene* scene,
                                                   Attatchment* only, bool throughRefs) {
  TirvaneEngineAPI::AttIncList out;
  if (!subtree || !scene) return out;
  SGNode* root = scene->GetRoot();
  // A reference node and the node it shows both carry the same attachments:
  // their paths meet, and each instance is listed once.
  std::unordered_set<IAttatchInc*, AttIncHash, AttIncEqual> listed;
  for (SGNode* node : SGAttNodeCol().Collect(subtree)) {
    for (auto& inc : CollectNodeAttatchMentIncs(node, root, only, throughRefs))
      if (listed.insert(inc.get()).second) out.push_back(std::move(inc));
  }
  return out;
}

bool IsSameAttIncList(const TirvaneEngineAPI::AttIncList& a, const TirvaneEngineAPI::AttIncList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].get() == b[i].get()) continue;
    if (!a[i] || !b[i] || !a[i]->IsSame(*b[i])) return false;
  }
  return true;
}

// ---- the debug overlay ------------------------------------------------------------

std::vector<VERTEX3D> CAttatchMentIncMan::InfoPoints(const RenderingParam& param) const {
  std::vector<VERTEX3D> points;
  if (param.MarkAllObjects == 0 || param.EditMode == 0) return points;
  for (const auto& [type, list] : m_ByType) {
    for (const auto& inc : list) {
      Attatchment* att = inc->GetAttatchment();
      if (att) points.push_back(att->GetAttBoundingBox().Center() * inc->GetMatrix());
    }
  }
  return points;
}

void CAttatchMentIncMan::DrawInfo(TirvaneEngineAPI::ISceneViewer* viewer) {
  TirvaneEngineAPI::IScene* scene = viewer ? viewer->GetScene() : nullptr;
  if (!scene) return;
  const std::vector<VERTEX3D> points = InfoPoints(scene->GetRenderingParam());
  if (points.empty()) return;
  glPushAttrib(GL_POINT_BIT | GL_CURRENT_BIT);
  glPointSize(5.0f);
  glBegin(GL_POINTS);
  glColor3f(1.0f, 0.0f, 0.0f);
  for (const VERTEX3D& p : points) glVertex3f(p.x, p.y, p.z);
  glEnd();
  glPopAttrib();
}
