#include "app/dialogs/InstallSketchPlugin.h"

#include <sys/stat.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "foundation/system/Settings.h"
#include "platform/MessageBox.h"
#include "platform/SafeFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kStrBrowseFirst = 257, kStrBroken = 422, kStrNotTheProgram = 423, kStrProgramFilter = 424,
                   kStrCopyError7 = 425, kStrInstalled = 426, kStrCopyError8 = 427;
constexpr const char* kProgramFile = "SketchUp.exe";
constexpr const char* kTempTag = "install";

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string Reason(int error) { return std::strerror(error); }

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// Copies one regular file over target through a temporary beside it.
bool CopyOneFile(const fs::path& source, const fs::path& target, std::vector<std::string>& errors) {
  if (IsLink(source)) {
    errors.push_back(source.string() + ": is a link; the plug-in's files are copied only as themselves");
    return false;
  }
  if (IsLink(target)) {
    errors.push_back(target.string() + ": is a link; nothing is written through it");
    return false;
  }
  if (IsExistingNonRegularFile(source.string())) {
    errors.push_back(source.string() + ": is not a regular file");
    return false;
  }
  uint64_t size = 0;
  errno = 0;
  std::FILE* in = OpenRegularFileForReading(source.string(), &size);
  if (!in) {
    errors.push_back(source.string() + ": " + Reason(errno ? errno : EIO));
    return false;
  }
  if (size > kMaxPluginFileBytes) {
    std::fclose(in);
    errors.push_back(source.string() + ": is larger than " + std::to_string(kMaxPluginFileBytes >> 20) + " MiB");
    return false;
  }
  std::string data(static_cast<size_t>(size), '\0');
  const bool read = std::fread(data.data(), 1, data.size(), in) == data.size();
  const int readError = errno;
  std::fclose(in);
  if (!read) {
    errors.push_back(source.string() + ": " + Reason(readError ? readError : EIO));
    return false;
  }
  struct stat mode {};
  const unsigned bits = stat(source.c_str(), &mode) == 0 ? (mode.st_mode & 0755) | 0644 : 0644;
  if (!ReplaceFileContents(target.string(), data.data(), data.size(), kTempTag, bits)) {
    errors.push_back(target.string() + ": " + Reason(errno));
    return false;
  }
  return true;
}

// A folder below the plug-ins folder: made when missing, never a link.
bool EnsureFolder(const fs::path& folder, std::vector<std::string>& errors) {
  if (IsLink(folder)) {
    errors.push_back(folder.string() + ": is a link; nothing is written through it");
    return false;
  }
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (fs::exists(folder, ec)) {
    errors.push_back(folder.string() + ": is not a folder");
    return false;
  }
  if (!fs::create_directory(folder, ec) && ec) {
    errors.push_back(folder.string() + ": " + ec.message());
    return false;
  }
  return true;
}

// The folder's files and folders into target, each file as CopyOneFile; a
// link inside is reported and not followed.
bool CopyFolder(const fs::path& source, const fs::path& target, std::vector<std::string>& errors) {
  std::error_code ec;
  if (IsLink(source) || !fs::is_directory(source, ec)) {
    errors.push_back(source.string() + ": " + (IsLink(source) ? "is a link" : "is not a folder"));
    return false;
  }
  if (!EnsureFolder(target, errors)) return false;
  bool ok = true;
  fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
  if (ec) {
    errors.push_back(source.string() + ": " + ec.message());
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      errors.push_back(source.string() + ": " + ec.message());
      return false;
    }
    const fs::path relative = it->path().lexically_relative(source);
    const fs::path to = target / relative;
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_symlink(status)) {
      errors.push_back(it->path().string() + ": is a link; not followed");
      ok = false;
    } else if (fs::is_directory(status)) {
      if (!EnsureFolder(to, errors)) {
        ok = false;
        it.disable_recursion_pending();
      }
    } else if (fs::is_regular_file(status)) {
      ok = CopyOneFile(it->path(), to, errors) && ok;
    } else {
      errors.push_back(it->path().string() + ": is not a regular file");
      ok = false;
    }
  }
  return ok;
}

std::string ToWildcard(std::string filter) {
  while (!filter.empty() && filter.back() == '|') filter.pop_back();
  return filter;
}

}  // namespace

bool InstallSketchPlugin(const std::string& installFolder, const std::string& sketchupFolder,
                         std::vector<std::string>& errors) {
  const fs::path from = fs::path(WithSlash(installFolder)) / kExporterPluginFolder;
  const fs::path plugins = fs::path(WithSlash(sketchupFolder)) / "Plugins";
  std::error_code ec;
  if (!fs::is_directory(WithSlash(sketchupFolder), ec)) {
    errors.push_back(sketchupFolder + ": " + (fs::exists(sketchupFolder, ec) ? "is not a folder" : "does not exist"));
    return false;
  }
  // The plug-ins folder itself may be a link of the user's own setup.
  if (!fs::is_directory(plugins, ec) && !fs::create_directory(plugins, ec) && ec) {
    errors.push_back(plugins.string() + ": " + ec.message());
    return false;
  }
  bool ok = true;
  for (const char* name : {kExporterScript, kExporterIcon, kWin32ApiLibrary}) {
    ok = CopyOneFile(from / name, plugins / name, errors) && ok;
  }
  ok = CopyFolder(from / kWin32ApiFolder, plugins / kWin32ApiFolder, errors) && ok;
  return ok;
}

std::string FolderOfChosenFile(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

PluginPageDialogs DesktopPluginPageDialogs() {
  PluginPageDialogs dialogs;
  dialogs.chooseProgram = [](wxWindow* owner, const std::string& folder, const std::string& filter) {
    wxFileDialog chooser(owner, wxFileSelectorPromptStr, wxString::FromUTF8(folder), kProgramFile,
                         wxString::FromUTF8(ToWildcard(filter)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return chooser.ShowModal() == wxID_OK ? chooser.GetPath().ToStdString(wxConvUTF8) : std::string();
  };
  return dialogs;
}

CInstallSKetchPluginDlg::CInstallSKetchPluginDlg(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine,
                                                 PluginPageDialogs dialogs)
    : wxPanel(parent, wxID_ANY), m_Engine(engine), m_Dialogs(std::move(dialogs)) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  const auto addVersion = [&](int version, int folderId, int browseId, int installId) {
    column->Add(new wxStaticText(this, wxID_ANY,
                                 version == 7 ? "Please Browse SketchUp7 Installpath" : "Please Browse SketchUp8 Installpath"),
                0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* box = new wxTextCtrl(this, folderId, "", wxDefaultPosition, wxSize(300, -1));
    column->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, browseId, "Browse"), 0);
    row->AddStretchSpacer();
    row->Add(new wxButton(this, installId, version == 7 ? "Install SU7 Plugin" : "Install SU8 Plugin"), 0);
    column->Add(row, 0, wxEXPAND | wxALL, 10);
    Bind(wxEVT_BUTTON, [this, version](wxCommandEvent&) { OnBrowse(version); }, browseId);
    Bind(wxEVT_BUTTON, [this, version](wxCommandEvent&) { OnInstall(version); }, installId);
    return box;
  };
  m_pFolder7 = addVersion(7, kFolder7, kBrowse7, kInstall7);
  m_pFolder8 = addVersion(8, kFolder8, kBrowse8, kInstall8);
  auto* broken = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(AppString(kStrBroken)));
  broken->SetName("broken");
  column->Add(broken, 0, wxALL, 10);
  SetSizer(column);
  Reload();
}

void CInstallSKetchPluginDlg::Reload() {
  m_InstallFolder = m_Engine.GetRegString(SettingNames::kInstallDir);
  // Without the installation folder there is nothing to install from: the
  // page says so (no box that would stop the settings window from opening)
  // and stays disabled.
  const bool broken = m_InstallFolder.empty();
  if (wxWindow* line = FindWindowByName("broken", this)) line->Show(broken);
  for (wxWindow* child : GetChildren()) {
    if (child->GetName() != "broken") child->Enable(!broken);
  }
  Layout();
  if (broken) return;
  const CSettingsStore& store = CSettingsStore::Instance();
  for (int version : {7, 8}) {
    const std::string key = "SOFTWARE\\Google\\Google SketchUp " + std::to_string(version) + "\\InstallLocation";
    const std::string folder = store.ReadString(SettingsHive::kMachine, key, "").value_or("");
    Box(version)->ChangeValue(wxString::FromUTF8(folder.empty() ? folder : WithSlash(folder)));
  }
}

std::string CInstallSKetchPluginDlg::Folder(int version) const {
  std::string text = Box(version)->GetValue().ToStdString(wxConvUTF8);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  return text;
}

void CInstallSKetchPluginDlg::OnBrowse(int version) {
  if (!m_Dialogs.chooseProgram) return;
  const std::string filter = version == 7 ? AppString(kStrProgramFilter) : "SketchUp主程序(.EXE)|*.exe;*.EXE||";
  const std::string chosen = m_Dialogs.chooseProgram(this, Folder(version), filter);
  if (chosen.empty()) return;
  const std::string name = chosen.substr(chosen.find_last_of('/') + 1);
  if (name != kProgramFile &&
      MessageBoxA(nullptr, AppString(kStrNotTheProgram).c_str(), NoticeCaption().c_str(), MB_YESNO) != IDYES) {
    return;
  }
  Box(version)->ChangeValue(wxString::FromUTF8(FolderOfChosenFile(chosen)));
}

void CInstallSKetchPluginDlg::OnInstall(int version) {
  const std::string folder = Folder(version);
  if (folder.empty()) {
    MessageBoxA(nullptr, AppString(kStrBrowseFirst).c_str(), NoticeCaption().c_str(), MB_YESNO);
    return;
  }
  std::vector<std::string> errors;
  if (InstallSketchPlugin(m_InstallFolder, folder, errors)) {
    MessageBoxA(nullptr, AppString(kStrInstalled).c_str(), "", MB_OK);
    return;
  }
  std::string text = AppString(version == 7 ? kStrCopyError7 : kStrCopyError8) + "\n";
  for (const std::string& line : errors) text += "\n" + line;
  MessageBoxA(nullptr, text.c_str(), NoticeCaption().c_str(), MB_YESNO);
}
