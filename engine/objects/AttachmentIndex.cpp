#include "objects/AttachmentIndex.h"

#include <algorithm>

#include "scenegraph/SGNode.h"

CAttatchMentInc::CAttatchMentInc(Attatchment* attachment, std::vector<SGNode*> path)
    : m_Attachment(attachment), m_Path(std::move(path)) {}

bool CAttatchMentInc::IsSame(IAttatchInc& other) {
  auto* o = dynamic_cast<CAttatchMentInc*>(&other);
  return o && o->m_Attachment == m_Attachment && o->m_Path == m_Path;
}

MATH_LIB::Matrixd CAttatchMentInc::GetMatrix() { return getTransformMatrix(m_Path); }

namespace {

std::vector<SGNode*> PathToRoot(SGNode* node) {
  std::vector<SGNode*> path;
  for (SGNode* n = node; n; n = n->Parent()) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

void CollectBelow(CAttatchMentIncMan::IncList& out, std::vector<SGNode*>& path, Attatchment* only) {
  SGNode* node = path.back();
  for (auto& [type, att] : node->Attatches())
    if (!only || att.get() == only) out.push_back(ref_pointer<IAttatchInc>(new CAttatchMentInc(att.get(), path)));
  for (ref_pointer<SGNode>& child : node->Children()) {
    path.push_back(child.get());
    CollectBelow(out, path, only);
    path.pop_back();
  }
}

}  // namespace

void CAttatchMentIncMan::CollectIncs(IncList& out, SGNode* node, Attatchment* only, bool) {
  if (!node) return;
  std::vector<SGNode*> path = PathToRoot(node);
  CollectBelow(out, path, only);
}

HRESULT CAttatchMentIncMan::Add(ref_pointer<IAttatchInc> inc) {
  if (!inc) return E_FAIL;
  auto same = [&inc](const ref_pointer<IAttatchInc>& o) { return o->IsSame(*inc); };
  if (std::none_of(m_Incs.begin(), m_Incs.end(), same)) m_Incs.push_back(inc);
  return 0;
}

HRESULT CAttatchMentIncMan::AddIncs(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only,
                                    bool throughRefs) {
  if (!node || !scene) return E_FAIL;
  IncList found;
  CollectIncs(found, node, only, throughRefs);
  for (auto& inc : found) Add(inc);
  return 0;
}

HRESULT CAttatchMentIncMan::RemoveIncs(SGNode* node, TirvaneEngineAPI::IScene*, Attatchment* only, bool) {
  if (!node) return 0;
  auto below = [node, only](const ref_pointer<IAttatchInc>& inc) {
    auto* own = dynamic_cast<CAttatchMentInc*>(inc.get());
    if (!own || (only && own->GetAttatchment() != only)) return false;
    const auto& p = own->Path();
    return std::find(p.begin(), p.end(), node) != p.end();
  };
  m_Incs.erase(std::remove_if(m_Incs.begin(), m_Incs.end(), below), m_Incs.end());
  return 0;
}

CAttatchMentIncMan::IncList CAttatchMentIncMan::GetIncsByType(Attatch_Type type) {
  IncList out;
  for (auto& inc : m_Incs)
    if (Attatchment* att = inc->GetAttatchment(); att && att->GetType() == type) out.push_back(inc);
  return out;
}
