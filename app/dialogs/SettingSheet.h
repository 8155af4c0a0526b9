#pragma once
// The "Setting" window: a sheet with its page list on the left. The
// sound-folder page keeps the folders whose WAV files make the program's
// sound library (the setting "AudioFilePath", written at once after every
// Include and Exclude); the bake page keeps the most triangles the bake's
// ray tree takes (the setting "RayTreeTriangles", written as it changes);
// the About page greets the user. The plug-in installer's page heads the
// list.
//
// Threads: the UI thread.

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI
class wxListBox;
class wxSpinCtrl;
class CInstallSKetchPluginDlg;

// How the sound page reaches the program's sound library.
struct SoundLibraryAccess {
  std::function<void(const std::string& folder)> addFolder;  // its WAV files join the library
  std::function<void()> clear;
  // The folder browser: the chosen folder, "" when cancelled.
  std::function<std::string(wxWindow* owner, const std::string& title)> chooseFolder;
};

class CSettingSoundPath : public wxPanel {
 public:
  enum { kInclude = 1186, kExclude = 1187, kList = 1289 };
  CSettingSoundPath(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine, SoundLibraryAccess library);

  // The list from the setting, as the page shows it when it opens.
  void Reload();
  // "Include": a chosen folder not listed yet is listed, its sound files
  // join the library, and the setting is written.
  void OnInclude();
  // "Exclude": the selected line goes; the library is rebuilt from the
  // listed folders and the setting written.
  void OnExclude();
  std::vector<std::string> Folders() const;

 private:
  void Store();

  TirvaneEngineAPI::iTirvaneEngine& m_Engine;
  SoundLibraryAccess m_Library;
  wxListBox* m_pList = nullptr;
};

// The bake's options: how many triangles the ray tree takes, largest
// objects first (1 .. the tree's limit; the limit when the setting is
// missing or 0). Objects beyond it cast no shadow in the bake, which names
// them when it starts.
class CSettingBake : public wxPanel {
 public:
  enum { kRayTriangles = 1290 };
  CSettingBake(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine);

  // The control's value is written to the setting.
  void Store();
  wxSpinCtrl* RayTriangles() const { return m_pTriangles; }

 private:
  TirvaneEngineAPI::iTirvaneEngine& m_Engine;
  wxSpinCtrl* m_pTriangles = nullptr;
};

class CSettingAbout : public wxPanel {
 public:
  enum { kWelcome = 1287, kVersion = 1288 };
  explicit CSettingAbout(wxWindow* parent);
};

class CSettingPropertySheet : public wxPropertySheetDialog {
 public:
  CSettingPropertySheet(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine, SoundLibraryAccess library);
  CSettingSoundPath* SoundPage() const { return m_pSound; }
  CSettingBake* BakePage() const { return m_pBake; }
  CSettingAbout* AboutPage() const { return m_pAbout; }
  // The exporter plug-in's installer, first in the page list.
  CInstallSKetchPluginDlg* PluginPage() const { return m_pPlugin; }

 private:
  CInstallSKetchPluginDlg* m_pPlugin = nullptr;
  CSettingSoundPath* m_pSound = nullptr;
  CSettingBake* m_pBake = nullptr;
  CSettingAbout* m_pAbout = nullptr;
};
