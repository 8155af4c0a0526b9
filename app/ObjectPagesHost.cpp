// The Objects tab's context and host in the running program: the
// application object's scene, viewer and sound library, the status bar's
// tips, message boxes, the IES file dialog and the document's import
// commands.

#include <wx/app.h>
#include <wx/filedlg.h>

#include "api/ISceneViewer.h"
#include "app/TirSoftApp.h"
#include "app/core/AppStrings.h"
#include "app/core/DocumentShell.h"
#include "app/core/TirSoftDoc.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "platform/Paths.h"
#include "platform/MessageBox.h"

namespace {

constexpr unsigned kStrIesFilter = 231;

class CProgramObjectHost : public IObjectPageHost {
 public:
  void ShowTips(const std::vector<unsigned>& tips) override {
    if (IDocumentShell* shell = ProgramShell()) shell->ReplaceTips(tips);
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
  }
  bool ChooseIesFile(std::string& path) override {
    // "IES files(.IES)|*.ies;*.IES||": the name, then the patterns.
    const std::string filter = AppString(kStrIesFilter);
    const size_t bar = filter.find('|');
    const std::string name = filter.substr(0, bar);
    std::string pattern = bar == std::string::npos ? "*.ies" : filter.substr(bar + 1);
    pattern = pattern.substr(0, pattern.find('|'));
    // The program's "ies" folder first.
    wxFileDialog dialog(nullptr, wxString::FromUTF8(name), wxString::FromUTF8(GetModulePath() + "ies"), "newfile",
                        wxString::FromUTF8(name + "|" + pattern), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath().utf8_string();
    return !path.empty();
  }
  void ImportComponent() override {
    if (CTirSoftDoc* doc = Document()) doc->OnImportComponent();
  }
  void ImportScene() override {
    if (CTirSoftDoc* doc = Document()) doc->OnImportScene();
  }

 private:
  static CTirSoftDoc* Document() {
    auto* app = dynamic_cast<CTirSoftApp*>(wxApp::GetInstance());
    return app ? app->GetDocument() : nullptr;
  }
};

}  // namespace

ObjectPageContext CurrentObjectContext() {
  ObjectPageContext context;
  auto* app = dynamic_cast<CTirSoftApp*>(wxApp::GetInstance());
  if (!app) return context;
  context.scene = app->GetScene();
  context.viewer = app->GetViewer();
  context.opera = app->GetOperaEngine();
  context.soundLibrary = &app->SoundLibraryFiles;
  return context;
}

IObjectPageHost& ProgramObjectHost() {
  static CProgramObjectHost host;
  return host;
}
