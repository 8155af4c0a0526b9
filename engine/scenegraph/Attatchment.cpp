#include "Attatchment.h"

#include <algorithm>

#include "scenegraph/SGNode.h"

Attatchment::ParentList::iterator Attatchment::RemoveParent(SGNode* node) {
  if (!node) return m_Parents.end();
  auto it = std::find(m_Parents.begin(), m_Parents.end(), node->GetOriNode());
  if (it == m_Parents.end()) return it;
  return m_Parents.erase(it);
}

void Attatchment::AddParent(SGNode* node) {
  if (!node) return;
  SGNode* ori = node->GetOriNode();
  if (std::find(m_Parents.begin(), m_Parents.end(), ori) == m_Parents.end()) m_Parents.push_back(ori);
}

SGBoundingBox Attatchment::GetAttBoundingBox() {
  const VERTEX3D p = GetPos();
  const float r = GetRadius();
  return SGBoundingBox(p - VERTEX3D(r, r, r), p + VERTEX3D(r, r, r));
}
