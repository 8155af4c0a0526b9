#include "app/pages/objects/ObjectPages.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/IScene.h"
#include "foundation/core/ChangeFlags.h"

namespace {

constexpr int kDepthSteps = 10000;

}  // namespace

// ---- add objects ---------------------------------------------------------------------------

CAddObjDlg::CAddObjDlg(CTabPage* page, CObjectRollouts& rollouts, ObjectPageContext (*context)(),
                       IObjectPageHost* host)
    : CDlgExten(page), m_Rollouts(rollouts), m_Context(context), m_pHost(host) {}

void CAddObjDlg::BuildControls(wxPanel* window) {
  auto* sizer = window->GetSizer();
  struct Item {
    const char* text;
    void (CAddObjDlg::*handler)();
  };
  struct Group {
    const char* label;
    std::vector<Item> items;
  };
  const Group groups[] = {
      {"   Lights",
       {{"Omini", &CAddObjDlg::OnAddPointLight},
        {"Spot", &CAddObjDlg::OnAddSpotLight},
        {"IES", &CAddObjDlg::OnAddIesLight},
        {"Area", &CAddObjDlg::OnAddAreaLight}}},
      {"   Sounds", {{"3D Sound", &CAddObjDlg::OnAdd3DSound}, {"Background Sound", &CAddObjDlg::OnAddBackgroundSound}}},
      {"   Helper Objects",
       {{"Box Probe", &CAddObjDlg::OnAddBoxProbe},
        {"Plane Probe", &CAddObjDlg::OnAddPlaneProbe},
        {"Clip Plane", &CAddObjDlg::OnAddClipPlane}}},
      {"   Import As Component",
       {{"Import Scene", &CAddObjDlg::OnImportScene}, {"Add Compeont", &CAddObjDlg::OnAddComponent}}},
  };
  for (const Group& group : groups) {
    sizer->Add(new wxStaticText(window, wxID_ANY, group.label), 0, wxTOP, 4);
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    for (const Item& item : group.items) {
      auto* button = new wxButton(window, wxID_ANY, item.text, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
      button->SetName(item.text);
      auto handler = item.handler;
      button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
      row->Add(button, 0, wxALL, 2);
    }
    sizer->Add(row, 0, wxLEFT | wxRIGHT, 4);
  }
  sizer->AddSpacer(4);
}

void CAddObjDlg::OnSceneNotify(int) {
  // The tab decides which pages follow this one; nothing of its own to load.
}

void CAddObjDlg::ShowAfter(int kind) {
  m_Rollouts.Show(kind);
  ObjectPages::ShowAddTips(Host());
}

void CAddObjDlg::OnAddPointLight() {
  ObjectPages::CreatePointLight(m_Context());
  ShowAfter(ObjectPages::kPointLight);
}

void CAddObjDlg::OnAddSpotLight() {
  ObjectPages::CreateSpotLight(m_Context());
  ShowAfter(ObjectPages::kSpotLight);
}

void CAddObjDlg::OnAddIesLight() {
  ObjectPages::CreateIesLight(m_Context(), Host());
  ShowAfter(ObjectPages::kSpotLight);
}

void CAddObjDlg::OnAddAreaLight() {
  ObjectPages::CreateAreaLight(m_Context());
  ShowAfter(ObjectPages::kAreaLight);
}

void CAddObjDlg::OnAdd3DSound() {
  if (!ObjectPages::AddSound(m_Context(), Host(), 0)) return;
  // The pages of the selection: the new sound's (or, while another object
  // is being placed, that object's).
  m_Rollouts.ShowSelectionRollouts();
  ObjectPages::ShowAddTips(Host());
}

void CAddObjDlg::OnAddBackgroundSound() {
  if (!ObjectPages::AddSound(m_Context(), Host(), 1)) return;
  m_Rollouts.ShowSelectionRollouts();
  ObjectPages::ShowAddTips(Host());
}

void CAddObjDlg::OnAddBoxProbe() {
  if (ObjectPages::AddProbe(m_Context(), 2)) ObjectPages::ShowAddTips(Host());
}

void CAddObjDlg::OnAddPlaneProbe() {
  if (ObjectPages::AddProbe(m_Context(), 1)) ObjectPages::ShowAddTips(Host());
}

void CAddObjDlg::OnAddClipPlane() { ObjectPages::AddClipPlane(m_Context(), Host()); }

void CAddObjDlg::OnAddComponent() { Host().ImportComponent(); }

void CAddObjDlg::OnImportScene() { Host().ImportScene(); }

// ---- model parameters ---------------------------------------------------------------------

CDlgModelParam::CDlgModelParam(CTabPage* page, ObjectPageContext (*context)()) : CDlgExten(page), m_Context(context) {}

void CDlgModelParam::BuildControls(wxPanel* window) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(window, wxID_ANY, "Depth Offset"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  m_pLabel = new wxStaticText(window, wxID_ANY, "0", wxDefaultPosition, wxSize(70, -1));
  m_pLabel->SetName("Depth value");
  row->Add(m_pLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  window->GetSizer()->Add(row, 0, wxTOP, 6);
  m_pDepth = new wxSlider(window, wxID_ANY, 0, 0, kDepthSteps, wxDefaultPosition, wxSize(200, -1));
  m_pDepth->SetName("Depth Offset");
  // The value is written when the thumb is let go (or a key moved it).
  m_pDepth->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent&) { OnDepthReleased(); });
  m_pDepth->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent&) { OnDepthReleased(); });
  window->GetSizer()->Add(m_pDepth, 0, wxALL, 6);
}

void CDlgModelParam::ForgetControls() {
  m_pDepth = nullptr;
  m_pLabel = nullptr;
}

void CDlgModelParam::OnSceneNotify(int flags) {
  if (!HasWindow()) return;
  const ObjectPageContext context = m_Context();
  if (!context.scene || !context.opera) return;
  if (flags & SceneChange::kSelection) Refresh();
}

void CDlgModelParam::Refresh() {
  const float depth = ObjectPages::SelectionDepth(m_Context());
  if (depth < 0.0f || !m_pDepth) return;
  // A value from a file may lie beyond the trackbar (or be no number): the
  // thumb stands at its end, the label shows the value.
  const double steps = std::isnan(depth) ? 0.0 : std::clamp(double(depth) * kDepthSteps, 0.0, double(kDepthSteps));
  m_pDepth->SetValue(static_cast<int>(steps));
  char text[64];
  std::snprintf(text, sizeof text, "%f", double(depth));
  m_pLabel->SetLabel(text);
}

void CDlgModelParam::OnDepthReleased() {
  if (!HasWindow() || !m_pDepth) return;
  const ObjectPageContext context = m_Context();
  if (!context.opera) return;
  const float value = float(m_pDepth->GetValue()) / kDepthSteps;
  if (std::fabs(ObjectPages::SelectionDepth(context) - value) > 0.0f) ObjectPages::SetSelectionDepth(context, value);
  Refresh();
}

// ---- the tab's roll-outs ------------------------------------------------------------------

CObjectRollouts::CObjectRollouts(CTabPage* page, ShowFunction show, ObjectPageContext (*context)(),
                                 IObjectPageHost* host)
    : m_pPage(page),
      m_Show(std::move(show)),
      m_Context(context),
      m_pPoint(std::make_unique<CDlgLightPoint>(page, context)),
      m_pSpot(std::make_unique<CDlgSpotLight>(page, context)),
      m_pArea(std::make_unique<CAreaLightParam>(page, context)),
      m_pModel(std::make_unique<CDlgModelParam>(page, context)),
      m_pSoundParam(std::make_unique<CSoundParam>(page, context, host)),
      m_pSoundPlay(std::make_unique<CSoundPlay>(page, context)),
      m_pAdd(std::make_unique<CAddObjDlg>(page, *this, context, host)) {}

CObjectRollouts::~CObjectRollouts() {
  // The windows go while the roll-outs still exist.
  if (m_pPage) m_pPage->RemoveRolloutsAfter(nullptr);
}

CDlgExten* CObjectRollouts::PageFor(int kind) {
  switch (kind) {
    case ObjectPages::kPointLight: return m_pPoint.get();
    case ObjectPages::kSpotLight: return m_pSpot.get();
    case ObjectPages::kAreaLight: return m_pArea.get();
    case ObjectPages::kModels: return m_pModel.get();
    case ObjectPages::kBackgroundSound:
    case ObjectPages::k3DSound: return m_pSoundParam.get();
    default: return nullptr;
  }
}

std::vector<CDlgExten*> CObjectRollouts::PagesFor(int kind) {
  if (kind == ObjectPages::kBackgroundSound || kind == ObjectPages::k3DSound) {
    std::vector<CDlgExten*> pages{m_pSoundParam.get(), m_pSoundPlay.get()};
    // A background sound shows its range page only once "In Range" is
    // chosen on its play page.
    CAudio* sound = ObjectPages::SelectedSound(m_Context());
    if (kind == ObjectPages::k3DSound && sound && sound->m_bRangeTest) pages.push_back(&m_pSoundPlay->RangePage());
    return pages;
  }
  std::vector<CDlgExten*> pages;
  if (CDlgExten* page = PageFor(kind)) pages.push_back(page);
  return pages;
}

bool CObjectRollouts::Show(int kind) { return m_Show ? m_Show(kind) : false; }

bool CObjectRollouts::ShowSelectionRollouts() { return Show(ObjectPages::ClassifySelection(m_Context())); }

CDlgExten* CObjectRollouts::Shown() const {
  if (!m_pPage) return nullptr;
  const CDlgExten* pages[] = {m_pPoint.get(), m_pSpot.get(), m_pArea.get(), m_pModel.get(), m_pSoundParam.get()};
  for (CDlgExten* rollout : m_pPage->Rollouts())
    for (const CDlgExten* page : pages)
      if (rollout == page) return rollout;
  return nullptr;
}
