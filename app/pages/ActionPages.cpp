#include "app/pages/ActionPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "api/IAnimation.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "foundation/core/ChangeFlags.h"
#include "platform/MessageBox.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/ShaderAniState.h"

namespace {

constexpr unsigned kStrNotice = 306;
constexpr unsigned kStrPlay = 457;
constexpr unsigned kStrStop = 458;
constexpr unsigned kStrSelectAnimation = 459;
constexpr unsigned kStrAddSpace = 57360;
constexpr unsigned kStrTurnOnWind = 57355;
constexpr float kTickSeconds = 0.1f;
constexpr int kTickMilliseconds = 100;

// A text of the string table, or the English text where the table lacks it.
wxString Text(unsigned id, const char* english) {
  const std::string text = AppString(id);
  return wxString::FromUTF8(text.empty() ? english : text.c_str());
}

wxString Short(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

// The number in an edit box; false when it holds none.
bool ReadNumber(wxTextCtrl* edit, float& value) {
  if (!edit) return false;
  const std::string text = edit->GetValue().ToStdString();
  char* end = nullptr;
  const float number = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(number)) return false;
  while (*end == ' ') ++end;
  if (*end != '\0') return false;
  value = number;
  return true;
}

void Enable(wxWindow* window, bool on) {
  if (window) window->Enable(on);
}

wxStaticText* GroupLabel(wxPanel* window, wxSizer* sizer, const char* text) {
  auto* label = new wxStaticText(window, wxID_ANY, text);
  sizer->Add(label, 0, wxLEFT | wxTOP, 6);
  return label;
}

}  // namespace

// ---- animation list --------------------------------------------------------------------

CDlgAssignedAniList::CDlgAssignedAniList(CTabPage* page, ObjectPageContext (*context)())
    : CDlgExten(page), m_Context(context) {}

void CDlgAssignedAniList::BuildControls(wxPanel* window) {
  auto* sizer = window->GetSizer();
  static const char* const names[] = {"Ani1", "Ani2", "Ani3"};
  for (size_t i = 0; i < m_pBoxes.size(); ++i) {
    m_pBoxes[i] = new wxCheckBox(window, wxID_ANY, names[i]);
    m_pBoxes[i]->SetName(std::string("Animation ") + std::to_string(i + 1));
    m_pBoxes[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyChecks(); });
    sizer->Add(m_pBoxes[i], 0, wxLEFT | wxTOP, 6);
  }
  sizer->AddSpacer(4);
}

void CDlgAssignedAniList::ForgetControls() { m_pBoxes.fill(nullptr); }

void CDlgAssignedAniList::EnableBoxes(bool on) {
  for (wxCheckBox* box : m_pBoxes) Enable(box, on);
}

void CDlgAssignedAniList::OnSceneNotify(int flags) {
  if (!HasWindow()) return;
  const ObjectPageContext context = m_Context();
  if (flags & SceneChange::kAnimationSets) RefreshNames();
  if (flags == -1 && !ActionPages::SelectedTrack(context)) EnableBoxes(false);
  if (flags != -1 && (flags & SceneChange::kSelection)) {
    if (!ActionPages::SelectedTrack(context)) EnableBoxes(false);
    else RefreshNames();
  }
}

void CDlgAssignedAniList::RefreshNames() {
  if (!HasWindow()) return;
  const ObjectPageContext context = m_Context();
  TirvaneEngineAPI::IAnimationManager* animations = context.scene ? context.scene->GetAnimationManager() : nullptr;
  if (!animations) {
    EnableBoxes(false);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    wxCheckBox* box = m_pBoxes[size_t(i)];
    if (!box) continue;
    TirvaneEngineAPI::IAnimation* animation = i < animations->GetAnimationCount() ? animations->GetAnimation(i) : nullptr;
    if (animation) {
      box->Enable(true);
      box->SetLabel(wxString::FromUTF8(animation->GetName()));
    } else {
      box->SetLabel(wxString::FromUTF8(kNoAnimation));
      box->Enable(false);
    }
  }
  ANITRACK::CAniTrack* track = ActionPages::SelectedTrack(context);
  if (!track) return;
  // Boxes are only ticked here: a tick the user gave stays until a click
  // writes the list again.
  for (const std::string& name : track->m_AnimationNames) {
    for (wxCheckBox* box : m_pBoxes) {
      if (box && box->GetLabel().ToStdString(wxConvUTF8) == name) {
        box->SetValue(true);
        break;
      }
    }
  }
}

void CDlgAssignedAniList::ApplyChecks() {
  std::vector<std::string> names;
  for (wxCheckBox* box : m_pBoxes)
    if (box && box->IsEnabled() && box->GetValue()) names.push_back(box->GetLabel().ToStdString(wxConvUTF8));
  ActionPages::SetAnimationNames(m_Context(), names);
}

// ---- track editor ----------------------------------------------------------------------

CTrackEditDlg::CTrackEditDlg(CTabPage* page, CDlgAssignedAniList& assigned, ObjectPageContext (*context)())
    : CDlgExten(page), m_Assigned(assigned), m_Context(context) {
  m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
}

CTrackEditDlg::~CTrackEditDlg() { m_Timer.Stop(); }

void CTrackEditDlg::Later(void (CTrackEditDlg::*handler)()) {
  if (wxPanel* window = GetWindow()) window->CallAfter([this, handler] { (this->*handler)(); });
}

void CTrackEditDlg::BuildControls(wxPanel* window) {
  auto* sizer = window->GetSizer();
  GroupLabel(window, sizer, "Playback");
  auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
  speedRow->Add(new wxStaticText(window, wxID_ANY, "speed:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  const int maximum = ActionPages::SpeedMaximum(m_Context().scene);
  m_pSpeed = new wxSlider(window, wxID_ANY, 0, 0, std::max(maximum, 1), wxDefaultPosition, wxSize(92, -1));
  m_pSpeed->SetName("speed");
  // A click beside the thumb changes the speed by 0.1.
  m_pSpeed->SetPageSize(100);
  // A drag is previewed and recorded once, when the thumb is let go.
  m_pSpeed->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent&) { DragSpeedSlider(); });
  m_pSpeed->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent&) { ApplySpeedSlider(); });
  m_pSpeed->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent&) { ApplySpeedSlider(); });
  speedRow->Add(m_pSpeed, 1, wxLEFT, 4);
  m_pSpeedEdit = new wxTextCtrl(window, wxID_ANY, "", wxDefaultPosition, wxSize(64, -1), wxTE_PROCESS_ENTER);
  m_pSpeedEdit->SetName("speed value");
  m_pSpeedEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ApplySpeedEdit(); });
  speedRow->Add(m_pSpeedEdit, 0, wxLEFT | wxRIGHT, 4);
  sizer->Add(speedRow, 0, wxEXPAND | wxTOP, 2);

  auto button = [&](wxSizer* row, const char* name, const wxString& label, void (CTrackEditDlg::*handler)()) {
    auto* b = new wxButton(window, wxID_ANY, label, wxDefaultPosition, wxSize(-1, 26));
    b->SetName(name);
    b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { Later(handler); });
    row->Add(b, 1, wxLEFT | wxRIGHT, 2);
    return b;
  };
  auto* playRow = new wxBoxSizer(wxHORIZONTAL);
  m_pBack = button(playRow, "Back", "Back", &CTrackEditDlg::OnBack);
  m_pPlay = button(playRow, "Play", Text(kStrPlay, "Play"), &CTrackEditDlg::OnPlay);
  m_pForward = button(playRow, "Forward", "Forward", &CTrackEditDlg::OnForward);
  sizer->Add(playRow, 0, wxEXPAND | wxALL, 4);

  GroupLabel(window, sizer, "Track Point Edit");
  auto* editRow = new wxBoxSizer(wxHORIZONTAL);
  m_pAdd = button(editRow, "Add", Text(kStrAddSpace, "Add(Space)"), &CTrackEditDlg::OnAddPoint);
  m_pDelete = button(editRow, "Delete", "Delete", &CTrackEditDlg::OnDeletePoint);
  sizer->Add(editRow, 0, wxEXPAND | wxALL, 4);

  GroupLabel(window, sizer, "Play Condition");
  auto* conditionRow = new wxBoxSizer(wxHORIZONTAL);
  m_pAuto = new wxRadioButton(window, wxID_ANY, "Auto", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_pAuto->SetName("Auto");
  m_pAuto->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Later(&CTrackEditDlg::OnAuto); });
  m_pSpecific = new wxRadioButton(window, wxID_ANY, "Specific");
  m_pSpecific->SetName("Specific");
  m_pSpecific->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Later(&CTrackEditDlg::OnSpecific); });
  conditionRow->Add(m_pAuto, 0, wxLEFT, 6);
  conditionRow->Add(m_pSpecific, 0, wxLEFT, 8);
  sizer->Add(conditionRow, 0, wxTOP, 4);
  m_pLoop = new wxCheckBox(window, wxID_ANY, "Loop");
  m_pLoop->SetName("Loop");
  m_pLoop->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLoop(); });
  sizer->Add(m_pLoop, 0, wxLEFT | wxTOP | wxBOTTOM, 6);
}

void CTrackEditDlg::ForgetControls() {
  StopPlaying();
  m_pSpeed = nullptr;
  m_pSpeedEdit = nullptr;
  m_pBack = m_pPlay = m_pForward = m_pAdd = m_pDelete = nullptr;
  m_pAuto = m_pSpecific = nullptr;
  m_pLoop = nullptr;
}

wxButton* CTrackEditDlg::Button(const char* name) const {
  const std::string n = name;
  if (n == "Back") return m_pBack;
  if (n == "Play") return m_pPlay;
  if (n == "Forward") return m_pForward;
  if (n == "Add") return m_pAdd;
  if (n == "Delete") return m_pDelete;
  return nullptr;
}

void CTrackEditDlg::OnSceneNotify(int flags) {
  const ObjectPageContext context = m_Context();
  if (!context.scene || !HasWindow()) return;
  if (!(flags & (SceneChange::kSelection | SceneChange::kTracks))) return;
  Refresh();
  StopPlaying();
}

void CTrackEditDlg::StopPlaying() {
  m_Timer.Stop();
  if (m_pPlay) m_pPlay->SetLabel(Text(kStrPlay, "Play"));
}

void CTrackEditDlg::EnableControls(bool on) {
  for (wxWindow* w : std::initializer_list<wxWindow*>{m_pSpeedEdit, m_pForward, m_pPlay, m_pBack, m_pDelete, m_pLoop,
                                                      m_pAdd, m_pSpeed, m_pAuto, m_pSpecific})
    Enable(w, on);
  if (on && m_pLoop) m_pLoop->SetValue(true);
}

void CTrackEditDlg::Refresh() {
  if (!HasWindow()) return;
  const ObjectPageContext context = m_Context();
  ANITRACK::CAnimatable* object = ActionPages::SelectedAnimatable(context);
  ANITRACK::CAniTrack* track = object ? ActionPages::SelectedTrack(context) : nullptr;
  if (!track) {
    EnableControls(false);
    // The first point can be added to an object without a track.
    if (object) Enable(m_pAdd, true);
    StopPlaying();
    return;
  }
  EnableControls(true);
  m_bLoading = true;
  m_fSpeed = track->m_fSpeed;
  if (m_pSpeed) m_pSpeed->SetValue(ActionPages::SpeedPosition(m_fSpeed, context.scene));
  if (m_pSpeedEdit) m_pSpeedEdit->ChangeValue(Short(m_fSpeed));
  if (m_pLoop) m_pLoop->SetValue(track->m_bLoop);
  m_bAuto = track->IsAutoPlayOnNoneEditMode();
  if (m_pAuto) m_pAuto->SetValue(m_bAuto);
  if (m_pSpecific) m_pSpecific->SetValue(!m_bAuto);
  m_bLoading = false;
}

void CTrackEditDlg::ApplyPlayFlags() {
  ActionPages::SetPlayFlags(m_Context(), m_pLoop ? m_pLoop->GetValue() : true, m_bAuto);
}

void CTrackEditDlg::OnAuto() {
  if (m_bLoading) return;
  m_bAuto = true;
  ApplyPlayFlags();
  if (GetPage()) GetPage()->RemoveRolloutsAfter(this);
}

void CTrackEditDlg::OnSpecific() {
  if (m_bLoading) return;
  m_bAuto = false;
  ApplyPlayFlags();
  if (GetPage()) GetPage()->ReplaceRolloutsAfter(this, &m_Assigned);
}

void CTrackEditDlg::OnLoop() {
  if (m_bLoading) return;
  ApplyPlayFlags();
}

void CTrackEditDlg::OnPlay() {
  if (!m_pPlay) return;
  if (!m_Timer.IsRunning()) {
    m_Timer.Start(kTickMilliseconds);
    m_pPlay->SetLabel(Text(kStrStop, "Stop"));
  } else {
    StopPlaying();
  }
}

void CTrackEditDlg::OnTimer() {
  const ObjectPageContext context = m_Context();
  if (!context.scene || !ActionPages::AdvanceTrack(context, kTickSeconds)) StopPlaying();
}

void CTrackEditDlg::AfterEdit() {
  ActionPages::RefreshSceneTracks(m_Context());
  Refresh();
}

void CTrackEditDlg::OnAddPoint() {
  ActionPages::AddTrackPoint(m_Context());
  AfterEdit();
}

void CTrackEditDlg::OnDeletePoint() {
  ActionPages::DeleteTrackPoint(m_Context());
  AfterEdit();
}

void CTrackEditDlg::OnBack() {
  if (!ActionPages::StepTrackPoint(m_Context(), -1)) {
    MessageBoxA(nullptr, Text(kStrSelectAnimation, "Please select an animation.").utf8_str(),
                Text(kStrNotice, "Notice").utf8_str(), MB_OK);
    return;
  }
  AfterEdit();
}

void CTrackEditDlg::OnForward() {
  if (!ActionPages::StepTrackPoint(m_Context(), 1)) {
    MessageBoxA(nullptr, Text(kStrSelectAnimation, "Please select an animation.").utf8_str(),
                Text(kStrNotice, "Notice").utf8_str(), MB_OK);
    return;
  }
  AfterEdit();
}

void CTrackEditDlg::DragSpeedSlider() {
  if (m_bLoading || !m_pSpeed) return;
  const ObjectPageContext context = m_Context();
  ANITRACK::CAniTrack* track = ActionPages::SelectedTrack(context);
  if (!track) return;
  if (m_pDragTrack != track) {
    m_pDragTrack = track;
    m_fDragStart = track->m_fSpeed;
  }
  m_fSpeed = float(m_pSpeed->GetValue()) * ActionPages::kSpeedStep;
  if (m_pSpeedEdit) m_pSpeedEdit->ChangeValue(Short(m_fSpeed));
  ActionPages::PreviewTrackSpeed(context, m_fSpeed);
}

void CTrackEditDlg::ApplySpeedSlider() {
  if (m_bLoading || !m_pSpeed) return;
  const ObjectPageContext context = m_Context();
  ANITRACK::CAniTrack* track = ActionPages::SelectedTrack(context);
  // After a drag of this track's speed: one change from where it began.
  const bool dragged = track && m_pDragTrack == track;
  const float since = m_fDragStart;
  m_pDragTrack = nullptr;
  if (!track) return;
  m_fSpeed = float(m_pSpeed->GetValue()) * ActionPages::kSpeedStep;
  if (m_pSpeedEdit) m_pSpeedEdit->ChangeValue(Short(m_fSpeed));
  ActionPages::SetTrackSpeed(context, m_fSpeed, dragged ? &since : nullptr);
}

void CTrackEditDlg::ApplySpeedEdit() {
  if (m_bLoading) return;
  const ObjectPageContext context = m_Context();
  if (!ActionPages::SelectedTrack(context)) return;
  float speed = 0.0f;
  if (!ReadNumber(m_pSpeedEdit, speed) || speed < 0.0f) {
    // Not a speed: the box shows the track's again.
    Refresh();
    return;
  }
  m_fSpeed = speed;
  ActionPages::SetTrackSpeed(context, m_fSpeed);
  m_bLoading = true;
  if (m_pSpeed) m_pSpeed->SetValue(ActionPages::SpeedPosition(m_fSpeed, context.scene));
  m_bLoading = false;
}

// ---- wind sway ---------------------------------------------------------------------------

CDlgDynamicParameter::CDlgDynamicParameter(CTabPage* page, ObjectPageContext (*context)())
    : CDlgExten(page), m_Context(context) {}

void CDlgDynamicParameter::BuildControls(wxPanel* window) {
  auto* sizer = window->GetSizer();
  GroupLabel(window, sizer, "   Sway with wind");
  m_pEnable = new wxCheckBox(window, wxID_ANY, "Enable");
  m_pEnable->SetName("Enable");
  m_pEnable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); });
  sizer->Add(m_pEnable, 0, wxLEFT | wxTOP, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(window, wxID_ANY, "Hardness:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  m_pSlider = new wxSlider(window, wxID_ANY, 1, 1, 100, wxDefaultPosition, wxSize(90, -1));
  m_pSlider->SetName("Hardness");
  m_pSlider->SetPageSize(10);
  m_pSlider->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent&) { DragSlider(); });
  m_pSlider->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent&) { ApplySlider(); });
  m_pSlider->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent&) { ApplySlider(); });
  row->Add(m_pSlider, 1, wxLEFT, 4);
  m_pEdit = new wxTextCtrl(window, wxID_ANY, "", wxDefaultPosition, wxSize(50, -1), wxTE_PROCESS_ENTER);
  m_pEdit->SetName("Hardness value");
  m_pEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ApplyEdit(); });
  row->Add(m_pEdit, 0, wxLEFT | wxRIGHT, 4);
  sizer->Add(row, 0, wxEXPAND | wxTOP | wxBOTTOM, 4);
}

void CDlgDynamicParameter::ForgetControls() {
  m_pSlider = nullptr;
  m_pEnable = nullptr;
  m_pEdit = nullptr;
}

void CDlgDynamicParameter::OnSceneNotify(int flags) {
  const ObjectPageContext context = m_Context();
  if (!context.scene || !context.opera || !HasWindow()) return;
  if (flags & SceneChange::kSelection) Refresh();
}

ShaderAniState* CDlgDynamicParameter::GetSelectedAniState() {
  const ObjectPageContext context = m_Context();
  const bool node = ActionPages::SelectedNode(context) != nullptr;
  Enable(m_pEnable, node);
  return node ? ActionPages::SelectedAniState(context) : nullptr;
}

void CDlgDynamicParameter::Refresh() {
  if (!HasWindow()) return;
  ShaderAniState* state = GetSelectedAniState();
  const float value = state ? state->Hardness : 0.0f;
  Enable(m_pSlider, state != nullptr);
  Enable(m_pEdit, state != nullptr);
  m_bLoading = true;
  if (m_pSlider) m_pSlider->SetValue(state ? ActionPages::HardnessPosition(value) : 1);
  if (m_pEnable) m_pEnable->SetValue(state != nullptr);
  m_bLoading = false;
  if (m_pEdit) m_pEdit->ChangeValue(Short(state && state->Sways() ? value : 0.0f));
}

void CDlgDynamicParameter::OnEnable() {
  if (m_bLoading || !m_pEnable) return;
  const ObjectPageContext context = m_Context();
  ActionPages::SetSway(context, m_pEnable->GetValue(), [] {
    return MessageBoxA(nullptr, Text(kStrTurnOnWind, "Wind effect has not been turned on, do you want to turn it on?").utf8_str(),
                       Text(kStrNotice, "Notice").utf8_str(), MB_YESNO) == IDYES;
  });
  Refresh();
}

void CDlgDynamicParameter::DragSlider() {
  if (m_bLoading || !m_pSlider) return;
  ShaderAniState* state = GetSelectedAniState();
  if (!state) return;
  if (m_pDragState != state) {
    m_pDragState = state;
    m_fDragStart = state->Hardness;
  }
  const float value = float(m_pSlider->GetValue()) * 1.0f / 100.0f;
  if (m_pEdit) m_pEdit->ChangeValue(Short(value));
  ActionPages::PreviewHardness(m_Context(), value, true);
}

void CDlgDynamicParameter::ApplySlider() {
  if (m_bLoading || !m_pSlider) return;
  ShaderAniState* state = GetSelectedAniState();
  // After a drag of this node's hardness: one change from where it began.
  const bool dragged = state && m_pDragState == state;
  const float since = m_fDragStart;
  m_pDragState = nullptr;
  if (!state) return;
  const float value = float(m_pSlider->GetValue()) * 1.0f / 100.0f;
  if (m_pEdit) m_pEdit->ChangeValue(Short(value));
  ActionPages::SetHardness(m_Context(), value, true, true, dragged ? &since : nullptr);
}

void CDlgDynamicParameter::ApplyEdit() {
  if (m_bLoading) return;
  if (!GetSelectedAniState()) return;
  float value = 0.0f;
  if (!ReadNumber(m_pEdit, value)) {
    Refresh();  // not a number: the box shows the stored hardness again
    return;
  }
  ActionPages::SetHardness(m_Context(), value, false, false);
  m_bLoading = true;
  if (m_pSlider) m_pSlider->SetValue(ActionPages::HardnessPosition(value));
  m_bLoading = false;
}
