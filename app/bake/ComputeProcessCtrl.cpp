#include "app/bake/ComputeProcessCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <utility>

#include "api/IBakeEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/DocumentShell.h"
#include "platform/MessageBox.h"

namespace {

constexpr unsigned kStrDropQuestion = 57350;
constexpr unsigned kStrCompletedLabel = 5100;
constexpr unsigned kBakeTips[] = {131, 132};

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// A label set anew lays the window out again and redraws it, which wakes
// the loop once more: only a changed text is set.
void SetChangedLabel(wxWindow* window, const std::string& utf8) {
  const wxString text = Text(utf8);
  if (window->GetLabel() != text) window->SetLabel(text);
}

}  // namespace

CComputeProcessCtrl::CComputeProcessCtrl(wxWindow* owner, CBakeJob::Clock clock)
    : wxDialog(owner, wxID_ANY, "Bake Process", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP),
      m_Job(std::move(clock)) {
  auto* start = new wxButton(this, wxID_ANY, "Start");
  m_pPause = new wxButton(this, wxID_ANY, Text(AppString(408)));
  auto* close = new wxButton(this, wxID_ANY, "Close");
  m_pUpdate = new wxCheckBox(this, wxID_ANY, "Update");
  m_pUpdate->SetValue(true);
  m_pBalance = new wxSlider(this, wxID_ANY, CBakeJob::kMaxBalance, CBakeJob::kMinBalance, CBakeJob::kMaxBalance,
                            wxDefaultPosition, wxSize(140, -1));
  m_pProcess = new wxStaticText(this, wxID_ANY, "Process");
  m_pProgress = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(400, 14));
  m_pElapsed = new wxStaticText(this, wxID_ANY, "ElapsedTime");

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(start, 0, wxRIGHT, 4);
  top->Add(m_pPause, 0, wxRIGHT, 4);
  top->Add(close, 0, wxRIGHT, 8);
  top->Add(m_pUpdate, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  top->Add(new wxStaticText(this, wxID_ANY, "Display"), 0, wxALIGN_CENTER_VERTICAL);
  top->Add(m_pBalance, 0, wxALIGN_CENTER_VERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Compute"), 0, wxALIGN_CENTER_VERTICAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(top, 0, wxALL, 8);
  sizer->Add(m_pProcess, 0, wxLEFT | wxRIGHT, 8);
  sizer->Add(m_pProgress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  sizer->Add(m_pElapsed, 0, wxALL, 8);
  SetSizerAndFit(sizer);

  start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedStart(); });
  m_pPause->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedPause(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedClose(); });
  m_pUpdate->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBnClickedUpdate(); });
  Bind(wxEVT_CLOSE_WINDOW, &CComputeProcessCtrl::OnCloseWindow, this);
  SetBakeLoopStep(this);
}

CComputeProcessCtrl::~CComputeProcessCtrl() {
  if (GetBakeLoopStep() == this) SetBakeLoopStep(nullptr);
}

HRESULT CComputeProcessCtrl::StartJob(IBakeEngine* engine, IBakingProfile* profile, bool autoClose, bool startNow) {
  m_Job.Bind(engine, profile, autoClose, startNow);
  if (IDocumentShell* shell = ProgramShell()) {
    shell->ReplaceTips(std::vector<unsigned>(std::begin(kBakeTips), std::end(kBakeTips)));
  }
  UpdateStatus();
  return engine && engine->Started() ? S_OK : E_FAIL;
}

void CComputeProcessCtrl::UpdateStatus() {
  const BakeJobStatus status = m_Job.UpdateStatus();
  if (status.texts) {
    SetChangedLabel(m_pProcess, status.process);
    SetChangedLabel(m_pElapsed, status.elapsed);
    if (m_pProgress->GetValue() != status.progress) m_pProgress->SetValue(status.progress);
  }
  m_pPause->Enable(status.pauseEnabled);
  SetChangedLabel(m_pPause, status.pauseText);
}

void CComputeProcessCtrl::PollJob() {
  UpdateStatus();
  const BakeSliceResult result = m_Job.Poll(m_pBalance->GetValue());
  bool ended = result == BakeSliceResult::kCompleted || result == BakeSliceResult::kFailed;
  if (ended) {
    m_pProgress->SetValue(0);
    if (result == BakeSliceResult::kCompleted) m_pProcess->SetLabel(Text(AppString(kStrCompletedLabel)));
  }
  // Objects the ray tree left out are told once per bake, in a box the
  // user reads at leisure; the bake goes on meanwhile (the box's loop polls
  // the job), and an end that comes meanwhile is told after it.
  const std::string notice = m_Job.TakeRayTreeNotice();
  if (!notice.empty()) {
    m_bNoticeUp = true;
    MessageBoxA(nullptr, notice.c_str(), NoticeCaption().c_str(), MB_OK | MB_ICONINFORMATION);
    m_bNoticeUp = false;
    // Unless the window was closed meanwhile.
    const bool held = std::exchange(m_bEndHeld, false);
    ended = ended || (held && m_Job.Active());
  }
  if (!ended) return;
  if (m_bNoticeUp) {
    m_bEndHeld = true;
    return;
  }
  MessageBoxA(nullptr, m_Job.Message().c_str(), m_Job.Caption().c_str(), MB_OK);
  if (m_Job.AutoClose()) OnBnClickedClose();
}

void CComputeProcessCtrl::RefreshPreview() {
  IDocumentShell* shell = ProgramShell();
  m_Job.RefreshPreview(shell ? shell->Viewer() : nullptr);
}

void CComputeProcessCtrl::OnBnClickedStart() {
  m_Job.Start();
  UpdateStatus();
}

void CComputeProcessCtrl::OnBnClickedPause() {
  m_Job.TogglePause();
  UpdateStatus();
}

void CComputeProcessCtrl::OnBnClickedUpdate() { m_Job.SetUpdateEnabled(m_pUpdate->GetValue()); }

bool CComputeProcessCtrl::ConfirmDrop() {
  return MessageBoxA(nullptr, AppString(kStrDropQuestion).c_str(), NoticeCaption().c_str(), MB_YESNO) == IDYES;
}

void CComputeProcessCtrl::LeaveBake() {
  m_Job.Stop();
  if (IDocumentShell* shell = ProgramShell()) shell->RestorePanels();
  Hide();
  // The partial result is composed after the window has gone: the stop
  // takes effect at once.
  CallAfter([this] { m_Job.ApplyStopped(); });
}

void CComputeProcessCtrl::OnBnClickedClose() {
  IBakeEngine* engine = m_Job.Engine();
  if (!engine) return;
  if (!m_Job.AutoClose() && engine->IsPaused() && !ConfirmDrop()) return;
  LeaveBake();
}

void CComputeProcessCtrl::OnCloseWindow(wxCloseEvent& event) {
  if (event.CanVeto() && !ConfirmDrop()) {
    event.Veto();
    return;
  }
  if (m_Job.Engine()) LeaveBake();
  Hide();
}

void CComputeProcessCtrl::OnChange(DWORD flags) {
  if (!IsShown() || flags != 0xFFFFFFFFu || !m_Job.Engine()) return;
  m_Job.Drop();
  if (IDocumentShell* shell = ProgramShell()) shell->RestorePanels();
  Hide();
}

void CComputeProcessCtrl::ReleaseEngine(IBakeEngine* engine) {
  if (!engine || m_Job.Engine() != engine) return;
  m_Job.Unbind();
  Hide();
}
