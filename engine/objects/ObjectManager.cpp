// The attachment managers' shared behaviour (TirvaneEngineAPI::IObjectManager).

#include <GL/gl.h>

#include <algorithm>
#include <unordered_set>

#include "api/IObjectManager.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/nodes/SGNode.h"

namespace TirvaneEngineAPI {

IObjectManager::IObjectManager(IScene& scene, Attatch_Type type) : m_Type(type), m_pScene(&scene) {}

IObjectManager::IObjectManager(const IObjectManager& other)
    : Refobj(other),
      m_Attachments(other.m_Attachments),
      m_Type(other.m_Type),
      m_pScene(other.m_pScene),
      m_Color(other.m_Color) {}

IObjectManager::~IObjectManager() = default;

void IObjectManager::ClearAttachments() { m_Attachments.clear(); }

void IObjectManager::Add(ref_pointer<Attatchment> attachment) {
  if (!attachment) return;
  if (std::find(m_Attachments.begin(), m_Attachments.end(), attachment) != m_Attachments.end()) return;
  m_Attachments.push_back(attachment);
  OnAdd(attachment);
}

void IObjectManager::Delete(ref_pointer<Attatchment> attachment) {
  auto it = std::find(m_Attachments.begin(), m_Attachments.end(), attachment);
  if (it == m_Attachments.end()) return;
  OnDel(attachment);
  // OnDel may have changed the list.
  it = std::find(m_Attachments.begin(), m_Attachments.end(), attachment);
  if (it != m_Attachments.end()) m_Attachments.erase(it);
}

void IObjectManager::AddAll(const std::vector<Attatchment*>& attachments) {
  std::unordered_set<Attatchment*> listed;
  listed.reserve(m_Attachments.size() + attachments.size());
  for (const auto& att : m_Attachments) listed.insert(att.get());
  for (Attatchment* att : attachments) {
    if (!att || !listed.insert(att).second) continue;
    m_Attachments.push_back(att);
    OnAdd(att);
  }
}

void IObjectManager::Collect() {
  std::vector<Attatchment*> found;
  for (auto& inc : m_pScene->CollectAttachmentIncs(m_Type)) {
    Attatchment* att = inc ? inc->GetAttatchment() : nullptr;
    if (att && att->GetType() == m_Type) found.push_back(att);
  }
  AddAll(found);
}

void IObjectManager::ReCollect() {
  m_Attachments.clear();
  Collect();
}

void IObjectManager::DrawInfo(IOperaEngine* engine) {
  if (!engine || m_pScene->GetRenderingParam().EditMode == 0) return;
  SGNode* editing = engine->GetEdittingNode();
  if (!editing) return;
  const float size = editing->GetBoundingBox().GetDiagonalLength();
  const VERTEX3D eye = m_pScene->GetRenderingParam().CameraEye;
  for (auto& inc : m_pScene->CollectAttachmentIncs(m_Type)) {
    Attatchment* att = inc ? inc->GetAttatchment() : nullptr;
    if (!att || !att->IsParent(editing)) continue;
    const MATH_LIB::Matrixd world = inc->GetMatrix();
    glPushMatrix();
    glMultMatrixf(world.ptr());
    att->DrawLocalBox(size, eye * MATH_LIB::Matrixd::inverse(world), PixelFloat(1.0f, 0.0f, 0.0f, 1.0f));
    glPopMatrix();
  }
}

}  // namespace TirvaneEngineAPI
