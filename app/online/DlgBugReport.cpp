#include "app/online/DlgBugReport.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <filesystem>

#include "app/core/AppStrings.h"
#include "app/dialogs/SaveFileDialog.h"
#include "platform/MessageBox.h"

namespace {

// Texts of the dialog.
constexpr unsigned kCaption = 18090, kText = 18091, kRecoverText = 18092, kSendText = 18093, kSaveText = 18094,
                   kExitText = 18095;

bool CopyOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (from.empty()) return false;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

}  // namespace

CBugReportActions::Shown CBugReportActions::RecoverScene(const std::string& target) {
  if (m_Crash.backupPath.empty()) return {AppString(414), NoticeCaption()};
  if (target.empty()) return {};
  if (!CopyOver(m_Crash.backupPath, target) || !m_OpenScene(target)) return {AppString(414), NoticeCaption()};
  return {AppString(415), NoticeCaption()};
}

CBugReportActions::Shown CBugReportActions::SendReport() {
  std::string why;
  if (m_Crash.report.empty() || !std::filesystem::exists(m_Crash.report))
    return {AppString(57353) + "\n" + "BugReport.dmp: the report is gone", "BugReport.dmp"};
  if (!MailCrashReport(m_Mail, m_Crash.report, &why)) return {AppString(57353) + "\n" + why, "BugReport.dmp"};
  return {AppString(57354), "BugReport.dmp"};
}

CBugReportActions::Shown CBugReportActions::SaveReport(const std::string& target) {
  if (target.empty()) return {};
  if (!CopyOver(m_Crash.report, target)) return {AppString(57353), target};
  return {AppString(57354), target};
}

CDlgBugReport::CDlgBugReport(wxWindow* owner, CBugReportActions& actions)
    : wxDialog(owner, wxID_ANY, wxString::FromUTF8(AppString(kCaption))), m_Actions(actions) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(AppString(kText))), 1, wxALL | wxEXPAND, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* recover = new wxButton(this, kRecoverScene, wxString::FromUTF8(AppString(kRecoverText)));
  auto* send = new wxButton(this, kSendReport, wxString::FromUTF8(AppString(kSendText)));
  auto* save = new wxButton(this, kSaveReport, wxString::FromUTF8(AppString(kSaveText)));
  auto* exit = new wxButton(this, wxID_CANCEL, wxString::FromUTF8(AppString(kExitText)));
  for (wxButton* b : {recover, send, save, exit}) row->Add(b, 0, wxALL, 4);
  // Without a backup there is nothing to recover; without a report nothing
  // to send or save.
  recover->Enable(!actions.Crash().backupPath.empty());
  send->Enable(!actions.Crash().report.empty());
  save->Enable(!actions.Crash().report.empty());
  column->Add(row, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 6);
  SetSizerAndFit(column);
  SetEscapeId(wxID_CANCEL);
  recover->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    SaveFileRequest request;
    request.initialName = AppString(412);
    request.filter = AppString(413);
    request.defaultExtension = ".kqv";
    Show(m_Actions.RecoverScene(AskSavePath(request).value_or("")));
  });
  send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxBusyCursor busy;
    Show(m_Actions.SendReport());
  });
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    SaveFileRequest request;
    request.initialName = "BugReport.dmp";
    request.filter = "ErrorReport(.DMP)|*.dmp;*.DMP||";
    request.defaultExtension = ".dmp";
    Show(m_Actions.SaveReport(AskSavePath(request).value_or("")));
  });
}

void CDlgBugReport::Show(const CBugReportActions::Shown& shown) {
  if (shown.text.empty()) return;
  MessageBoxA(nullptr, shown.text.c_str(), shown.caption.c_str(), MB_OK | MB_ICONINFORMATION);
}
