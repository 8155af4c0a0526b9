#pragma once
// The settings sheet's "SU Plugins" page: installs the program's exporter
// plug-in for the modelling program (its versions 7 and 8) by copying the
// exporter script, its toolbar icon, the Win32API library and the Win32API
// folder from the exporter plug-in folder of the installation folder
// (setting "InstallDir") into the "Plugins" folder of the modelling
// program's folder. That folder is the one the user browses to (the folder
// of its "SketchUp.exe", under Wine for example), typed into the page, or
// the one the settings name (the default value of the key
// "SOFTWARE\Google\Google SketchUp 7\InstallLocation", or 8).
//
// Every file is written beside its target and renamed over it, so a failed
// copy never leaves half a file in place of a good one; nothing is written
// through a link, and a link in the plug-in's folder is not followed. The
// failure message names each file that was not copied, with the reason.
//
// Threads: the UI thread.

#include <wx/panel.h>

#include <functional>
#include <string>
#include <vector>

class wxTextCtrl;
namespace TirvaneEngineAPI {
class iTirvaneEngine;
}

// The exporter plug-in's folder below the installation folder, and its parts.
inline constexpr const char* kExporterPluginFolder = "SketchUpPlugin";
inline constexpr const char* kExporterScript = "TirSoft4.rb";
inline constexpr const char* kExporterIcon = "TirSoft4.png";
inline constexpr const char* kWin32ApiLibrary = "Win32API.so";
inline constexpr const char* kWin32ApiFolder = "Win32API";
// The largest file the installer copies.
inline constexpr uint64_t kMaxPluginFileBytes = uint64_t{64} << 20;

// Copies the plug-in from installFolder into sketchupFolder + "Plugins/"
// (made when missing); both folders with or without a trailing '/'. Every
// part is attempted; the failures, one "path: reason" line each, go into
// errors. True when every part was copied.
bool InstallSketchPlugin(const std::string& installFolder, const std::string& sketchupFolder,
                         std::vector<std::string>& errors);

// The folder (with its trailing '/') of a file chosen by the browse buttons.
std::string FolderOfChosenFile(const std::string& path);

// What the page asks of the desktop; tests replace it.
struct PluginPageDialogs {
  // The open-file dialog: title, initial folder, default file name, filter;
  // the chosen path, "" for Cancel.
  std::function<std::string(wxWindow* owner, const std::string& folder, const std::string& filter)> chooseProgram;
};
PluginPageDialogs DesktopPluginPageDialogs();

class CInstallSKetchPluginDlg : public wxPanel {
 public:
  enum {
    kFolder7 = 1263, kFolder8 = 1264, kBrowse7 = 1262, kBrowse8 = 1265, kInstall7 = 1258, kInstall8 = 1259
  };
  CInstallSKetchPluginDlg(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine,
                          PluginPageDialogs dialogs = DesktopPluginPageDialogs());

  // Reads the settings again, as when the page opens.
  void Reload();
  // The browse buttons (version 7 or 8).
  void OnBrowse(int version);
  // The install buttons: into the folder in the version's box.
  void OnInstall(int version);

  std::string Folder(int version) const;
  const std::string& InstallFolder() const { return m_InstallFolder; }

 private:
  wxTextCtrl* Box(int version) const { return version == 7 ? m_pFolder7 : m_pFolder8; }

  TirvaneEngineAPI::iTirvaneEngine& m_Engine;
  PluginPageDialogs m_Dialogs;
  std::string m_InstallFolder;
  wxTextCtrl* m_pFolder7 = nullptr;
  wxTextCtrl* m_pFolder8 = nullptr;
};
