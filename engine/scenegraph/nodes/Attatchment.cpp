#include "scenegraph/nodes/Attatchment.h"

#include <GL/gl.h>

#include <algorithm>

#include "api/IScene.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"

SGBoundingBox GetObjBoxHelper(VERTEX3D pos, float radius, VERTEX3D eye) {
  const float near = 0.01f * (pos - eye).length();
  const float h = radius >= near ? near : radius;
  return SGBoundingBox(pos - VERTEX3D(h, h, h), pos + VERTEX3D(h, h, h));
}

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

void Attatchment::DrawLocalBox(float, VERTEX3D eye, PixelFloat colour) {
  glColor3f(colour.r, colour.g, colour.b);
  const SGBoundingBox box = GetObjBoxHelper(GetPos(), GetRadius(), eye);
  drawBox(box.Min(), box.Max(), false);
}

std::vector<ref_pointer<SGTextureImage>> Attatchment::GetAttTextures() { return {}; }

SGBoundingBox Attatchment::GetAttBoundingBox() {
  const VERTEX3D p = GetPos();
  const float r = GetRadius();
  return SGBoundingBox(p - VERTEX3D(r, r, r), p + VERTEX3D(r, r, r));
}

bool Attatchment::IsParent(SGNode* node) {
  if (!node) return false;
  SGNode* ori = node->GetOriNode();
  for (SGNode* parent : m_Parents) {
    if (!parent) continue;
    const auto& shown = parent->AllRefNode();
    if (std::find(shown.begin(), shown.end(), ori) != shown.end()) return true;
  }
  return false;
}

void Attatchment::DetatchFromAllParents(TirvaneEngineAPI::IScene* scene) {
  // The parents' multimaps may hold the last references.
  ref_pointer<Attatchment> keep(this);
  auto it = m_Parents.begin();
  while (it != m_Parents.end()) {
    if (!*it) {
      ++it;
      continue;
    }
    it = (*it)->Detatch(keep, scene);
  }
}

std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> Attatchment::GetAllRelRenIncs(
    TirvaneEngineAPI::IScene* scene) {
  TirvaneEngineAPI::RenIncList out;
  if (!scene) return out;
  for (SGNode* parent : m_Parents) {
    if (!parent) continue;
    // The reference list may grow while renderables are collected.
    const std::vector<SGNode*> shown = parent->AllRefNode();
    for (SGNode* node : shown) scene->CollectNodeRenIncs(out, node, false);
  }
  return out;
}
