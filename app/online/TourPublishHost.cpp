#include "app/online/TourPublishHost.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include <wx/app.h>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/dialogs/InputDialogs.h"
#include "app/online/DlgWebBrowser.h"
#include "app/online/TourPublish.h"
#include "objects/hotspots/HotSpots.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

extern char** environ;

namespace {

constexpr unsigned kSaySomethingText = 215;
constexpr int kFaceSize = 1024, kTopWidth = 240, kTopHeight = 480;

class CTourPublishHost : public ITourPublishHost {
 public:
  CTourPublishHost(C360HotSpotManager& spots, TirvaneEngineAPI::ISceneViewer& viewer, wxWindow* owner)
      : m_Spots(spots), m_Viewer(viewer), m_pOwner(owner) {}
  size_t HotSpotCount() override { return m_Spots.GetAttachments().size(); }
  void Message(unsigned id) override { MessageBoxA(nullptr, AppString(id).c_str(), "Tirvane", MB_OK); }
  bool AskDescription(std::string& text) override {
    CDlgInput dialog(AppString(kSaySomethingText), text, m_pOwner);
    if (dialog.ShowModal() != wxID_OK) return false;
    text = dialog.Text();
    return true;
  }
  void OpenPage(const std::string& url) override { ShowOnlinePage(m_pOwner ? m_pOwner : wxTheApp->GetTopWindow(), url); }
  int64_t ExportTour(const std::string& folder, std::vector<std::string>& names, std::string* error) override {
    // Each tour goes to a folder of a new name: the work that earlier
    // exports left beside it when they were killed goes first.
    std::filesystem::path target = std::filesystem::path(folder).lexically_normal();
    if (target.filename().empty()) target = target.parent_path();
    C360HotSpotManager::RemoveAbandonedTourWork(target.parent_path().string());
    return m_Spots.ExportTour(folder, kFaceSize, kTopWidth, kTopHeight, m_Viewer, names, error);
  }
  void Failure(const std::string& why) override { MessageBoxA(nullptr, why.c_str(), NoticeCaption().c_str(), MB_OK); }
  bool StartUploader(const std::vector<std::string>& argv) override {
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "tirvane: the uploader %s cannot be started\n", argv[0].c_str());
      return false;
    }
    // Not waited for; reaped when it ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
  }

 private:
  C360HotSpotManager& m_Spots;
  TirvaneEngineAPI::ISceneViewer& m_Viewer;
  wxWindow* m_pOwner;
};

}  // namespace

void RunPublishTour(IAppAccess& app, wxWindow* owner) {
  TirvaneEngineAPI::iTirvaneEngine* engine = app.GetEngine();
  TirvaneEngineAPI::IScene* scene = app.GetScene();
  TirvaneEngineAPI::ISceneViewer* viewer = app.GetViewer();
  if (!engine || !scene || !viewer) return;
  auto* spots = dynamic_cast<C360HotSpotManager*>(scene->GetObjectManager(ATT_HOT_SPOT).get());
  if (!spots) return;
  CTourPublishHost host(*spots, *viewer, owner);
  TourPublishPlace place;
  place.tempFolder = GetTempFolder();
  place.programFolder = GetModulePath();
  place.dateText = TodayText();
  PublishTour(*engine, host, place);
}

void RunGalleryPage(IAppAccess& app) {
  TirvaneEngineAPI::iTirvaneEngine* engine = app.GetEngine();
  if (!engine) return;
  const std::string url = GalleryPageUrl(*engine, TodayText());
  if (url.empty()) {
    MessageBoxA(nullptr, AppString(57364).c_str(), "Tirvane", MB_OK);
    return;
  }
  ShowOnlinePage(wxTheApp->GetTopWindow(), url);
}
