#include "app/ribbon/RenderParamEdits.h"

#include <wx/window.h>

#include "api/IOperaEngine.h"
#include "app/ribbon/RibbonElements.h"
#include "foundation/core/ChangeFlags.h"

CCommandRenderParamFloat::CCommandRenderParamFloat(TirvaneEngineAPI::IScene* scene, Field field, float before,
                                                   float after, DWORD notify)
    : m_Scene(scene), m_Field(field), m_Kept(before), m_After(after), m_Notify(notify) {}

void CCommandRenderParamFloat::ReverseCommand() {
  m_bReversed = true;
  if (!m_Scene) return;
  float& value = m_Scene->GetRenderingParam().*m_Field;
  const float now = value;
  value = m_Kept;
  m_Kept = now;
  m_Scene->Notify(m_Notify | SceneChange::kRenderingParam);
}

bool CCommandRenderParamFloat::Continues(TirvaneEngineAPI::IScene* scene, Field field, float before) const {
  return !m_bReversed && scene && scene == m_Scene.get() && field == m_Field && before == m_After;
}

void CRenderParamEdits::WatchDrags(CRibbonElement* element, UINT id) {
  wxWindow* window = element ? element->GetWindow() : nullptr;
  if (!window) return;
  window->Bind(wxEVT_LEFT_DOWN, [this, id](wxMouseEvent& event) {
    m_Open = nullptr;
    m_nDragging = id;
    event.Skip();
  });
  window->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    m_Open = nullptr;
    m_nDragging = 0;
    event.Skip();
  });
}

void CRenderParamEdits::Record(TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera, UINT id,
                               CCommandRenderParamFloat::Field field, float before, DWORD notify) {
  if (!scene) return;
  const float after = scene->GetRenderingParam().*field;
  if (after == before) return;  // nothing to undo
  if (m_Open && m_nOpenId == id && m_nDragging == id && m_Open->Continues(scene, field, before)) {
    m_Open->Extend(after);
    return;
  }
  m_Open = new CCommandRenderParamFloat(scene, field, before, after, notify);
  m_nOpenId = id;
  if (opera) opera->PushCommand(m_Open.get());
}
