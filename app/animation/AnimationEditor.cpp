#include "app/animation/AnimationEditor.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppStrings.h"
#include "app/core/StatusBarMan.h"
#include "app/core/TirSoftDoc.h"
#include "app/dialogs/InputDialogs.h"
#include "app/dialogs/SaveFileDialog.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/RenderingParam.h"
#include "platform/MessageBox.h"
#include "scenegraph/animation/AnimationControl.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/KeyFrame.h"
#include "tips/Tips.h"

namespace Id = AnimationEditIds;

namespace {

constexpr unsigned kStrImportFirst = 400;
constexpr unsigned kStrNameTaken = 401;
constexpr unsigned kStrAniFilter = 405;
constexpr unsigned kStrPlay = 457;
constexpr unsigned kStrStop = 458;
constexpr unsigned kStrAniFileName = 474;
constexpr unsigned kStrSelectToDelete = 1100;
constexpr unsigned kStrAskDelete = 1101;
constexpr unsigned kStrAskClearKey = 57346;
constexpr unsigned kStrAskReplaceKey = 57347;
constexpr unsigned kTipRecordKeys = 142, kTipVideoCodec = 143;
constexpr int kPlayTimerMs = 10;
constexpr unsigned kCameraBit = 1, kSunBit = 2;

wxString Text(unsigned id) { return wxString::FromUTF8(AppString(id)); }

bool Ask(const std::string& text, const std::string& caption) {
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO) == IDYES;
}

std::string TimeLabel(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%f s", seconds);
  return text;
}

// "name|patterns|..." as the toolkit's file dialogs take it.
wxString WxFilter(const std::string& filter) {
  std::string text = filter;
  while (!text.empty() && text.back() == '|') text.pop_back();
  return wxString::FromUTF8(text);
}

}  // namespace

AnimationEditorDialogs ProgramAnimationDialogs() {
  AnimationEditorDialogs dialogs;
  dialogs.askName = [](wxWindow* owner) -> std::optional<std::string> {
    CInputName dialog(owner);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.Name();
  };
  dialogs.chooseImport = [](wxWindow* owner) -> std::optional<std::string> {
    wxFileDialog chooser(owner, "Import", wxString(), Text(kStrAniFileName) + ".ani", WxFilter(AppString(kStrAniFilter)),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) return std::nullopt;
    return chooser.GetPath().ToStdString(wxConvUTF8);
  };
  dialogs.chooseExport = [](wxWindow*, const std::string& name) {
    return AskSavePath(SaveFileRequest{name, AppString(kStrAniFilter), ".ani", true});
  };
  return dialogs;
}

CAnimationEditor::CAnimationEditor(wxWindow* parent, AnimationContextSource context, AnimationEditorDialogs dialogs)
    : wxPanel(parent, wxID_ANY), m_Context(std::move(context)), m_Dialogs(std::move(dialogs)), m_PlayTimer(this) {
  BuildControls();
  BindEvents();
  // Initialisation: a stopped editor, the 0..10 s window, the scroll bar of
  // the default length, then the scene's animations.
  m_pPlay->SetLabel(Text(kStrPlay));
  m_pTime->SetRange(0, kWindowMs);
  m_pTime->SetPageSize(500);
  SetTimeLineScroll(static_cast<int>(m_fLength));
  m_nScrollPos = 0;
  ApplyScroll();
  RefreshAnimationList(false);
}

CAnimationEditor::~CAnimationEditor() { m_PlayTimer.Stop(); }

void CAnimationEditor::BuildControls() {
  auto button = [this](int id, const char* text) { return new wxButton(this, id, text, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT); };
  auto* rows = new wxBoxSizer(wxVERTICAL);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Name"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  m_pNames = new wxChoice(this, Id::kNames, wxDefaultPosition, wxSize(150, -1));
  top->Add(m_pNames, 0, wxALIGN_CENTER_VERTICAL);
  for (auto [id, text] : {std::pair{Id::kNew, "New"}, {Id::kDelete, "Del"}, {Id::kImport, "Import"}, {Id::kExport, "Export"}})
    top->Add(button(id, text), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  top->Add(new wxCheckBox(this, Id::kCamera, "Camera"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  top->Add(new wxCheckBox(this, Id::kEnvironment, "Envirment"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  top->Add(new wxCheckBox(this, Id::kShowViewPort, "Show view port"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  top->Add(new wxStaticText(this, wxID_ANY, "Time line length"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  m_pLength = new wxTextCtrl(this, Id::kLength, "20.000000", wxDefaultPosition, wxSize(70, -1), wxTE_PROCESS_ENTER);
  top->Add(m_pLength, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  top->Add(button(Id::kUpdateLength, "UpdateLength"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  rows->Add(top, 0, wxEXPAND | wxTOP, 2);

  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(new wxStaticText(this, wxID_ANY, "Time"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  auto* timeColumn = new wxBoxSizer(wxVERTICAL);
  m_pTime = new wxSlider(this, Id::kTime, 0, 0, kWindowMs, wxDefaultPosition, wxSize(420, -1));
  timeColumn->Add(m_pTime, 0, wxEXPAND);
  m_pTicks = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(420, 6));
  timeColumn->Add(m_pTicks, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  m_pWindow = new wxScrollBar(this, Id::kWindow, wxDefaultPosition, wxSize(420, -1), wxSB_HORIZONTAL);
  timeColumn->Add(m_pWindow, 0, wxEXPAND);
  line->Add(timeColumn, 1, wxEXPAND);
  rows->Add(line, 0, wxEXPAND);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  m_pStartLabel = new wxStaticText(this, Id::kWindowStart, "0.0S");
  m_pTimeLabel = new wxStaticText(this, Id::kCurrentTime, "0.0S");
  m_pEndLabel = new wxStaticText(this, Id::kWindowEnd, "0.0S");
  bottom->Add(m_pStartLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  bottom->Add(m_pTimeLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 24);
  bottom->Add(m_pEndLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 24);
  bottom->Add(button(Id::kSetKey, "Set Key Frame"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
  bottom->Add(button(Id::kClearKey, "Clear Key Frame"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  bottom->Add(button(Id::kPrevious, "Pervious"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  m_pPlay = button(Id::kPlay, "Stop");
  bottom->Add(m_pPlay, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  bottom->Add(button(Id::kNext, "Next"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  bottom->Add(button(Id::kExportAvi, "Export Avi"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  bottom->Add(button(Id::kBulkAvi, "Bulk Avi"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  rows->Add(bottom, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
  SetSizer(rows);
  SetMinSize(wxSize(600, 120));
}

void CAnimationEditor::BindEvents() {
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelectAnimation(); }, Id::kNames);
  const std::pair<int, void (CAnimationEditor::*)()> buttons[] = {
      {Id::kNew, &CAnimationEditor::OnNewAnimation},     {Id::kDelete, &CAnimationEditor::OnDeleteAnimation},
      {Id::kImport, &CAnimationEditor::OnImportAnimation}, {Id::kExport, &CAnimationEditor::OnExportAnimation},
      {Id::kSetKey, &CAnimationEditor::OnSetKeyFrame},
      {Id::kClearKey, &CAnimationEditor::OnClearKeyFrame}, {Id::kPrevious, &CAnimationEditor::OnPrevious},
      {Id::kPlay, &CAnimationEditor::OnPlayStop},         {Id::kNext, &CAnimationEditor::OnNext}};
  for (const auto& [id, handler] : buttons) Bind(wxEVT_BUTTON, [this, h = handler](wxCommandEvent&) { (this->*h)(); }, id);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (m_Video.exportAvi && GetCurrentAnimation()) m_Video.exportAvi(); }, Id::kExportAvi);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (m_Video.bulkAvi) m_Video.bulkAvi(); }, Id::kBulkAvi);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { if (m_Video.showViewPort) m_Video.showViewPort(e.IsChecked()); }, Id::kShowViewPort);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnChannel(kCameraBit, e.IsChecked()); }, Id::kCamera);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnChannel(kSunBit, e.IsChecked()); }, Id::kEnvironment);
  m_pLength->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    OnUpdateLength(true);
    e.Skip();
  });
  m_pLength->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnUpdateLength(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUpdateLength(); }, Id::kUpdateLength);
  // The slider: a move previews the time (not while playing); the release
  // shows it in every case.
  m_pTime->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { OnTimeSlider(e.GetInt(), false); });
  m_pTime->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
    OnTimeSlider(e.GetPosition(), true);
    e.Skip();
  });
  const auto scrolled = [this](wxScrollEvent& e) { OnWindowScroll(e.GetPosition()); };
  m_pWindow->Bind(wxEVT_SCROLL_CHANGED, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_LINEUP, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_LINEDOWN, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_PAGEUP, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_PAGEDOWN, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_TOP, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_BOTTOM, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_THUMBTRACK, scrolled);
  m_pWindow->Bind(wxEVT_SCROLL_THUMBRELEASE, scrolled);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FollowPlayTime(); });
  m_pTicks->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(m_pTicks);
    const wxSize size = m_pTicks->GetClientSize();
    const int start = WindowStart(), end = WindowEnd();
    if (end <= start) return;
    dc.SetPen(*wxBLACK_PEN);
    for (unsigned tick : m_Ticks) {
      const int x = static_cast<int>((static_cast<double>(tick) - start) / (end - start) * (size.x - 1));
      dc.DrawLine(x, 0, x, size.y);
    }
  });
}

// ---- the list -------------------------------------------------------------------------------

TirvaneEngineAPI::IAnimationManager* CAnimationEditor::Manager() {
  TirvaneEngineAPI::IScene* scene = m_Context().scene;
  return scene ? scene->GetAnimationManager() : nullptr;
}

CAnimationControl* CAnimationEditor::Controller() {
  TirvaneEngineAPI::ISceneViewer* viewer = m_Context().viewer;
  return viewer ? viewer->GetAnimationControl() : nullptr;
}

std::string CAnimationEditor::CurrentName() const { return m_pNames->GetStringSelection().ToStdString(wxConvUTF8); }

TirvaneEngineAPI::IAnimation* CAnimationEditor::GetCurrentAnimation() {
  const std::string name = CurrentName();
  TirvaneEngineAPI::IAnimationManager* manager = Manager();
  return manager && !name.empty() ? manager->FindAnimation(name.c_str()) : nullptr;
}

bool CAnimationEditor::SelectAnimation(const std::string& name) {
  const int index = m_pNames->FindString(wxString::FromUTF8(name), true);
  if (index == wxNOT_FOUND) return false;
  m_pNames->SetSelection(index);
  OnSelectAnimation();
  return true;
}

void CAnimationEditor::OnChange(unsigned long flags) {
  if (flags == SceneChange::kAll) {
    // Another scene: nothing of the old one is played or kept.
    StopPlay();
    m_PlayTimer.Stop();
    m_pPlay->SetLabel(Text(kStrPlay));
    RefreshAnimationList(false);
    return;
  }
  if (flags & SceneChange::kAnimationSets) RefreshAnimationList(true);
}

void CAnimationEditor::RefreshAnimationList(bool keepCurrent) {
  const std::string was = keepCurrent ? CurrentName() : std::string();
  const unsigned time = m_nCurrentTime;
  m_nCurrentTime = 0;
  m_pNames->Clear();
  m_Groups.clear();
  TirvaneEngineAPI::IAnimationManager* manager = Manager();
  if (manager) {
    for (int i = 0; i < manager->GetAnimationCount(); ++i) {
      if (TirvaneEngineAPI::IAnimation* animation = manager->GetAnimation(i))
        m_pNames->Append(wxString::FromUTF8(animation->GetName()));
    }
  }
  const int index = was.empty() ? wxNOT_FOUND : m_pNames->FindString(wxString::FromUTF8(was), true);
  m_pNames->SetSelection(index);
  if (index != wxNOT_FOUND) {
    TirvaneEngineAPI::IAnimation* animation = GetCurrentAnimation();
    LoadTimeGroups(animation);
    GoToTime(static_cast<int>(time));
  } else if (IsPlaying()) {
    StopPlay();
  }
  UpdateControls();
  UpdateKeyTicks();
  UpdateTimeLabels();
}

void CAnimationEditor::OnSelectAnimation() {
  UpdateControls();
  TirvaneEngineAPI::IAnimation* animation = GetCurrentAnimation();
  if (!animation) return;
  LoadTimeGroups(animation);
  GoToTime(0);
  ShowTips();
}

void CAnimationEditor::ShowTips() {
  CStatusBarMan* bar = CStatusBarMan::getSingletonPtr();
  if (!bar) return;
  bar->ClearTips();
  bar->AddTip(GetTip(kTipRecordKeys));
  bar->AddTip(GetTip(kTipVideoCodec));
  bar->ShowRandomTip();
}

void CAnimationEditor::UpdateControls() {
  const bool named = !CurrentName().empty();
  for (int id : {Id::kUpdateLength, Id::kTime, Id::kWindow, Id::kLength, Id::kDelete, Id::kPrevious, Id::kNext,
                 Id::kSetKey, Id::kClearKey, Id::kPlay, Id::kCamera, Id::kEnvironment}) {
    if (wxWindow* control = FindWindow(id)) control->Enable(named);
  }
  for (int id : {Id::kNew, Id::kImport, Id::kExport}) {
    if (wxWindow* control = FindWindow(id)) control->Enable(true);
  }
  // The video export and the output frame guide come with the export.
  FindWindow(Id::kExportAvi)->Enable(named && m_Video.exportAvi != nullptr);
  FindWindow(Id::kBulkAvi)->Enable(m_Video.bulkAvi != nullptr);
  FindWindow(Id::kShowViewPort)->Enable(m_Video.showViewPort != nullptr);
  TirvaneEngineAPI::IAnimation* animation = named ? GetCurrentAnimation() : nullptr;
  const uint32_t mask = animation ? animation->KeyMask() : 0;
  static_cast<wxCheckBox*>(FindWindow(Id::kCamera))->SetValue((mask & kCameraBit) != 0);
  static_cast<wxCheckBox*>(FindWindow(Id::kEnvironment))->SetValue((mask & kSunBit) != 0);
}

void CAnimationEditor::OnNewAnimation() {
  StopPlay();
  const AnimationContext context = m_Context();
  if (!context.scene) {
    MessageBoxA(nullptr, AppString(kStrImportFirst).c_str(), NoticeCaption().c_str(), MB_OK);
    return;
  }
  TirvaneEngineAPI::IAnimationManager* manager = Manager();
  if (!manager || !m_Dialogs.askName) return;
  std::optional<std::string> name = m_Dialogs.askName(this);
  while (name && manager->FindAnimation(name->c_str())) {
    MessageBoxA(nullptr, AppString(kStrNameTaken).c_str(), NoticeCaption().c_str(), MB_OK);
    name = m_Dialogs.askName(this);
  }
  if (name && !name->empty()) {
    ReplaceAnimation(context, *name, manager->CreateAnimation(*name));
    RefreshAnimationList(true);
    SelectAnimation(*name);
  }
  UpdateControls();
  UpdateTimeLabels();
}

void CAnimationEditor::OnDeleteAnimation() {
  const AnimationContext context = m_Context();
  if (!context.scene || !Manager()) return;
  const std::string name = CurrentName();
  if (name.empty()) {
    MessageBoxA(nullptr, AppString(kStrSelectToDelete).c_str(), nullptr, MB_OK);
    return;
  }
  if (Ask(AppString(kStrAskDelete), name)) {
    StopPlay();
    ReplaceAnimation(context, name, nullptr);
    RefreshAnimationList(true);
  }
  UpdateControls();
  UpdateTimeLabels();
}

void CAnimationEditor::OnImportAnimation() {
  const AnimationContext context = m_Context();
  TirvaneEngineAPI::IAnimationManager* manager = Manager();
  if (!context.scene || !manager || !m_Dialogs.chooseImport) return;
  const std::optional<std::string> path = m_Dialogs.chooseImport(this);
  if (!path) return;
  std::set<TirvaneEngineAPI::IAnimation*> before;
  for (int i = 0; i < manager->GetAnimationCount(); ++i) before.insert(manager->GetAnimation(i));
  // A file that starts right but is damaged inside leaves the reader by its
  // exception: the user is told which file and why, and nothing is added.
  try {
    context.scene->LoadAnimationSet(*path);
  } catch (const char*) {
    TellReadFailure(*path, "the animation file is damaged");
    return;
  }
  // What the file added goes onto the history as one new animation.
  for (int i = 0; i < manager->GetAnimationCount(); ++i) {
    ref_pointer<TirvaneEngineAPI::IAnimation> added = manager->GetAnimation(i);
    if (!added || before.count(added.get())) continue;
    int index = -1;
    SwapAnimation(*manager, added->GetName(), nullptr, index);
    ReplaceAnimation(context, added->GetName(), added);
    break;
  }
  RefreshAnimationList(true);
}

void CAnimationEditor::OnExportAnimation() {
  const AnimationContext context = m_Context();
  auto* animation = dynamic_cast<CAnimationSet*>(GetCurrentAnimation());
  if (!context.scene || !animation || !m_Dialogs.chooseExport) return;
  const std::optional<std::string> path = m_Dialogs.chooseExport(this, animation->GetName());
  if (!path) return;
  // A failed write leaves the earlier file, and the user is told which file
  // and why.
  context.scene->SaveAnimationSet(animation, *path);
  const std::string why = context.scene->GetSaveFailure();
  if (!why.empty()) TellWriteFailure(*path, why);
}

void CAnimationEditor::OnChannel(unsigned bit, bool on) {
  TirvaneEngineAPI::IAnimation* animation = GetCurrentAnimation();
  TirvaneEngineAPI::IAnimationManager* manager = Manager();
  if (!animation || !manager) return;
  ref_pointer<TirvaneEngineAPI::IAnimation> changed = CopyAnimation(*manager, *animation);
  if (!changed) return;
  uint32_t& mask = changed->KeyMask();
  mask = on ? (mask | bit) : (mask & ~bit);
  if (mask == animation->KeyMask()) return;
  StopPlay();
  ReplaceAnimation(m_Context(), animation->GetName(), changed);
}

// ---- keys -----------------------------------------------------------------------------------

CAnimationEditor::TimeGroup* CAnimationEditor::FindTimeGroup(unsigned time) const {
  for (const ref_pointer<TimeGroup>& group : m_Groups)
    if (group->m_Time == time) return group.get();
  return nullptr;
}

CAnimationEditor::TimeGroup* CAnimationEditor::FindOrCreateTimeGroup(unsigned time) {
  if (TimeGroup* group = FindTimeGroup(time)) return group;
  ref_pointer<TimeGroup> group = new TimeGroup();
  group->m_Time = time;
  m_Groups.push_back(group);
  return group.get();
}

bool CAnimationEditor::RemoveTimeGroup(unsigned time) {
  auto it = std::find_if(m_Groups.begin(), m_Groups.end(), [time](const ref_pointer<TimeGroup>& g) { return g->m_Time == time; });
  if (it == m_Groups.end()) return false;
  m_Groups.erase(it);
  return true;
}

void CAnimationEditor::SortTimeGroups() {
  std::stable_sort(m_Groups.begin(), m_Groups.end(),
                   [](const ref_pointer<TimeGroup>& a, const ref_pointer<TimeGroup>& b) { return a->m_Time < b->m_Time; });
}

void CAnimationEditor::LoadTimeGroups(TirvaneEngineAPI::IAnimation* animation) {
  m_Groups.clear();
  if (!animation) {
    m_nCurrentTime = 0;
    m_pTime->SetValue(0);
    return;
  }
  // The groups by time while they are made, so that an animation of many
  // keys loads in one pass.
  std::unordered_map<unsigned, TimeGroup*> byTime;
  for (const ref_pointer<KeyFrame>& key : animation->GetKeyFrames()) {
    if (!key) continue;
    TimeGroup*& group = byTime[key->m_Time];
    if (!group) {
      ref_pointer<TimeGroup> made = new TimeGroup();
      made->m_Time = key->m_Time;
      m_Groups.push_back(made);
      group = made.get();
    }
    group->m_Keys.push_back(key->Clone());
  }
  SortTimeGroups();
  UpdateControls();
  UpdateKeyTicks();
}

CAnimationEditor::TimeGroup* CAnimationEditor::BuildKeyFrameTimeGroupAt(unsigned time) {
  const AnimationContext context = m_Context();
  TirvaneEngineAPI::IAnimation* animation = GetCurrentAnimation();
  TirvaneEngineAPI::ICameraControl* camera = context.viewer ? context.viewer->GetCameraControl() : nullptr;
  if (!animation) return nullptr;
  if (FindTimeGroup(time)) {
    if (!Ask(AppString(kStrAskReplaceKey), NoticeCaption())) return nullptr;
    if (!RemoveTimeGroup(time)) {
      std::printf("清空关键侦时间组失败 CAnimationEditor BuildKeyFrameTimeGroupAt\n");
      return nullptr;
    }
  }
  TimeGroup* group = FindOrCreateTimeGroup(time);
  static RenderingParam defaults;
  const RenderingParam& param = context.scene ? context.scene->GetRenderingParam() : defaults;
  const uint32_t mask = animation->KeyMask();
  if ((mask & kCameraBit) && camera) {
    ref_pointer<KeyFrameView> key = new KeyFrameView();
    camera->GetView(&key->m_Eye, &key->m_Center, &key->m_Up);
    key->m_Mode = 1;
    key->m_Fov = param.FieldOfView;
    key->m_Time = time;
    group->m_Keys.push_back(key.get());
  }
  if (mask & kSunBit) {
    ref_pointer<KeyFrameSunParam> key = new KeyFrameSunParam();
    key->m_Values[KeyFrameSunParam::kSunBrightness] = param.SunBrightness;
    key->m_Values[KeyFrameSunParam::kSunAttenuation] = param.SunAttenuation;
    key->m_Values[KeyFrameSunParam::kDuskIntensity] = param.DuskIntensity;
    key->m_Values[KeyFrameSunParam::kSunTime] = param.SunTime;
    key->m_Values[KeyFrameSunParam::kSunAngleH] = param.SunAngleH;
    key->m_Values[KeyFrameSunParam::kFogDensity] = param.FogDensity;
    key->m_Time = time;
    group->m_Keys.push_back(key.get());
  }
  return group;
}

ref_pointer<TirvaneEngineAPI::IAnimation> CAnimationEditor::BuildAnimationFromTimeGroups() {
  TirvaneEngineAPI::IAnimation* current = GetCurrentAnimation();
  TirvaneEngineAPI::IAnimationManager* manager = Manager();
  if (!current || !manager) return nullptr;
  ref_pointer<TirvaneEngineAPI::IAnimation> built = manager->CreateAnimation(current->GetName());
  if (!built) return built;
  built->KeyMask() = current->KeyMask();
  for (const ref_pointer<TimeGroup>& group : m_Groups)
    for (const ref_pointer<KeyFrame>& key : group->m_Keys) built->AddKeyFrame(key.get());
  return built;
}

void CAnimationEditor::OnSetKeyFrame() {
  TirvaneEngineAPI::IAnimation* current = GetCurrentAnimation();
  if (!current) return;
  const std::string name = current->GetName();
  if (!BuildKeyFrameTimeGroupAt(static_cast<unsigned>(SliderPosition()))) return;
  SortTimeGroups();
  ref_pointer<TirvaneEngineAPI::IAnimation> built = BuildAnimationFromTimeGroups();
  if (!built) return;
  StopPlay();
  m_nCurrentTime = static_cast<unsigned>(SliderPosition());
  ReplaceAnimation(m_Context(), name, built);
  LoadTimeGroups(GetCurrentAnimation());
  UpdateTimeLabels();
}

void CAnimationEditor::OnClearKeyFrame() {
  if (!m_Context().scene) return;
  const unsigned time = static_cast<unsigned>(SliderPosition());
  if (!FindTimeGroup(time)) return;
  if (Ask(AppString(kStrAskClearKey), NoticeCaption())) {
    TirvaneEngineAPI::IAnimation* current = GetCurrentAnimation();
    if (!current) return;
    const std::string name = current->GetName();
    RemoveTimeGroup(time);
    ref_pointer<TirvaneEngineAPI::IAnimation> built = BuildAnimationFromTimeGroups();
    if (!built) return;
    StopPlay();
    m_nCurrentTime = time;
    ReplaceAnimation(m_Context(), name, built);
    LoadTimeGroups(GetCurrentAnimation());
  }
  UpdateTimeLabels();
  UpdateKeyTicks();
}

int CAnimationEditor::GetNextKeyTime() const {
  if (m_Groups.empty()) return -1;
  const int p = SliderPosition();
  if (static_cast<long long>(p) < m_Groups.front()->m_Time) return static_cast<int>(m_Groups.front()->m_Time);
  for (size_t i = 0; i + 1 < m_Groups.size(); ++i) {
    if (m_Groups[i]->m_Time <= static_cast<unsigned>(p) && static_cast<unsigned>(p) < m_Groups[i + 1]->m_Time)
      return static_cast<int>(m_Groups[i + 1]->m_Time);
  }
  return -1;
}

int CAnimationEditor::GetPreviousKeyTime() const {
  if (m_Groups.empty()) return -1;
  const unsigned p = static_cast<unsigned>(std::max(0, SliderPosition()));
  for (size_t i = 0; i + 1 < m_Groups.size(); ++i) {
    if (m_Groups[i]->m_Time < p && p <= m_Groups[i + 1]->m_Time) return static_cast<int>(m_Groups[i]->m_Time);
  }
  if (m_Groups.back()->m_Time < p) return static_cast<int>(m_Groups.back()->m_Time);
  return -1;
}

void CAnimationEditor::OnPrevious() {
  const int time = GetPreviousKeyTime();
  if (time >= 0) GoToTime(time);
}

void CAnimationEditor::OnNext() {
  const int time = GetNextKeyTime();
  if (time >= 0) {
    GoToTime(time);
    return;
  }
  TirvaneEngineAPI::IAnimation* animation = GetCurrentAnimation();
  if (animation && m_nCurrentTime >= animation->GetLength())
    SetTimeLineLength(ClampMs(static_cast<long long>(animation->GetLength()) + kWindowMs));
}

// ---- the time line --------------------------------------------------------------------------

// Times on the time line are int milliseconds: a sum near the end of that
// range is worked in long long and kept inside it.
int CAnimationEditor::ClampMs(long long ms) { return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX)); }

int CAnimationEditor::SliderPosition() const { return m_pTime->GetValue(); }
int CAnimationEditor::WindowStart() const { return m_pTime->GetMin(); }
int CAnimationEditor::WindowEnd() const { return m_pTime->GetMax(); }

void CAnimationEditor::UpdateKeyTicks() {
  m_Ticks.clear();
  for (const ref_pointer<TimeGroup>& group : m_Groups) {
    if (static_cast<long long>(group->m_Time) >= WindowStart() && static_cast<long long>(group->m_Time) <= WindowEnd())
      m_Ticks.push_back(group->m_Time);
  }
  m_pTicks->Refresh();
}

void CAnimationEditor::UpdateTimeLabels() {
  m_pEndLabel->SetLabel(TimeLabel(WindowEnd() * 0.001));
  m_pStartLabel->SetLabel(TimeLabel(WindowStart() * 0.001));
  m_pTimeLabel->SetLabel(TimeLabel(m_nCurrentTime * 0.001));
  Layout();
}

void CAnimationEditor::ApplyScroll() {
  m_pWindow->SetScrollbar(m_nScrollPos, m_nScrollRange > 0 ? std::min(m_nScrollPage, m_nScrollRange) : 0,
                          m_nScrollRange, m_nScrollRange > 0 ? 3 : 0, true);
}

void CAnimationEditor::SetTimeLineScroll(int n) {
  if (n > 10) {
    m_nScrollRange = n;
    m_nScrollPage = 10;
    m_nScrollPos = static_cast<int>(std::min(static_cast<unsigned>(m_nScrollPos), static_cast<unsigned>(n - 10)));
  } else {
    m_nScrollRange = m_nScrollPage = m_nScrollPos = 0;
  }
  ApplyScroll();
}

void CAnimationEditor::SetTimeLineLength(int ms) {
  const int n = ms / 1000;
  m_nScrollRange = n;
  SetTimeLineScroll(n);
  m_fLength = static_cast<float>(ms) * 0.001f;
  m_pLength->ChangeValue(wxString::Format("%f", m_fLength));
  UpdateTimeLabels();
}

void CAnimationEditor::OnUpdateLength(bool quiet) {
  double value = 0.0;
  // Seconds; a length past what the time line counts in milliseconds is
  // refused like a word.
  if (m_pLength->GetValue().ToCDouble(&value) && std::isfinite(value) && value >= 0.0 && value < INT_MAX / 1000.0) {
    m_fLength = static_cast<float>(value);
    SetTimeLineLength(static_cast<int>(value * 1000.0));
    return;
  }
  m_pLength->ChangeValue(wxString::Format("%f", m_fLength));
  if (!quiet) MessageBoxA(nullptr, "Please enter a number.", NoticeCaption().c_str(), MB_OK);
}

void CAnimationEditor::SetVideoCommands(VideoCommands commands) {
  m_Video = std::move(commands);
  UpdateControls();
}

void CAnimationEditor::SetSliderWindow(int end, int start) {
  end = std::clamp(end, 0, INT_MAX);
  start = std::clamp(start, 0, end);
  m_pTime->SetRange(start, end);
  const long long current = m_nCurrentTime;
  if (current <= start)
    m_pTime->SetValue(start);
  else
    m_pTime->SetValue(static_cast<int>(std::min<long long>(current, end)));
  m_pTime->Refresh();
}

void CAnimationEditor::OnWindowScroll(int seconds) {
  const int p = std::clamp(seconds, 0, std::max(0, m_nScrollRange - m_nScrollPage));
  SetSliderWindow(ClampMs(p * 1000LL + kWindowMs), ClampMs(p * 1000LL));
  m_nScrollPos = p;
  ApplyScroll();
  UpdateTimeLabels();
  UpdateKeyTicks();
}

void CAnimationEditor::GoToTime(int ms) {
  TirvaneEngineAPI::IAnimation* animation = GetCurrentAnimation();
  if (!animation) return;
  ms = std::max(0, ms);
  const int start = ms / kWindowMs * kWindowMs;
  m_pTime->SetRange(start, ClampMs(static_cast<long long>(start) + kWindowMs));
  m_pTime->SetValue(ms);
  m_nScrollRange = static_cast<int>(animation->GetLength() / 1000 + 1);
  m_nScrollPos = start / 1000;
  ApplyScroll();
  ApplyTime();
  UpdateTimeLabels();
  UpdateKeyTicks();
}

void CAnimationEditor::ApplyTime() {
  m_nCurrentTime = static_cast<unsigned>(std::max(0, SliderPosition()));
  const AnimationContext context = m_Context();
  ShowAnimationAt(GetCurrentAnimation(), m_nCurrentTime * 0.001f, context.viewer, context.scene);
}

void CAnimationEditor::OnTimeSlider(int ms, bool released) {
  (void)ms;
  if (!m_Context().scene) return;
  CAnimationControl* controller = Controller();
  const bool playing = controller && controller->IsActive() && !controller->IsPaused();
  if (released || !playing) ApplyTime();
  UpdateTimeLabels();
}

// ---- playback -------------------------------------------------------------------------------

bool CAnimationEditor::IsPlaying() const { return m_PlayTimer.IsRunning(); }

void CAnimationEditor::OnPlayStop() {
  CAnimationControl* controller = Controller();
  if (controller && controller->IsActive())
    StopPlay();
  else
    StartPlay();
}

void CAnimationEditor::StartPlay() {
  TirvaneEngineAPI::IAnimationManager* manager = Manager();
  CAnimationControl* controller = Controller();
  TirvaneEngineAPI::IAnimation* animation = GetCurrentAnimation();
  if (!manager || !controller || !animation) return;
  controller->PlayByName(animation->GetName(), SliderPosition() * 0.001f, manager);
  m_pPlay->SetLabel(Text(kStrStop));
  m_PlayTimer.Start(kPlayTimerMs);
}

void CAnimationEditor::StopPlay() {
  if (!m_Context().scene) return;
  CAnimationControl* controller = Controller();
  if (Manager() && controller) controller->Stop();
  m_pPlay->SetLabel(Text(kStrPlay));
  m_PlayTimer.Stop();
}

void CAnimationEditor::FollowPlayTime() {
  CAnimationControl* controller = Controller();
  if (!controller || !controller->IsActive() || controller->IsPaused()) {
    StopPlay();
    return;
  }
  const double ms = static_cast<double>(controller->GetTime()) * 1000.0;
  GoToTime(std::isfinite(ms) ? ClampMs(static_cast<long long>(std::clamp(ms, 0.0, static_cast<double>(INT_MAX)))) : 0);
}
