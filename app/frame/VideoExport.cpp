#include "app/frame/VideoExport.h"

#include <GL/gl.h>
#include <wx/app.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <cstdio>

#include "api/IAnimation.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/frame/ExportImageStates.h"
#include "app/frame/ImageExport.h"
#include "app/frame/ResSelDialog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "scenegraph/images/AVIGenerator.h"
#include "viewer/VideoCompression.h"

namespace {

constexpr unsigned kStrProgressTitle = 5241;
constexpr unsigned kStrNotice = 306;
constexpr unsigned kStrChooseAnimation = 402;
constexpr unsigned kStrPlayVideo = 403;
constexpr unsigned kStrVideoFilter = 404;
constexpr unsigned kStrProcessFailed = 435;
const char* const kDefaultExtension = ".AVI";
// The progress window counts in thousandths.
constexpr int kProgressSteps = 1000;

std::optional<VideoExportChoice> AskVideoSize(bool showFrameRate) {
  IAppAccess* app = RunningApp();
  TirvaneEngineAPI::iTirvaneEngine* engine = app ? app->GetEngine() : nullptr;
  CDlgResSel dialog(
      wxTheApp ? wxTheApp->GetTopWindow() : nullptr, false, showFrameRate ? 1 : 0, false,
      [engine](const char* name) {
        DWORD value = 0;
        if (!engine || !engine->GetRegDword(name, &value)) value = 0;
        return value;
      },
      [engine](const char* name, DWORD value) {
        if (engine) engine->SetRegDword(name, value);
      });
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  const ImageExportChoice size = dialog.GetChoice();
  return VideoExportChoice{size.width, size.height, size.antiAlias, dialog.GetFramesPerSecond()};
}

HWND OwnerOf(TirvaneEngineAPI::ISceneViewer& viewer) { return viewer.GetHWND(); }

}  // namespace

VideoExportHost ProgramVideoExportHost() {
  VideoExportHost host;
  host.scene = []() -> TirvaneEngineAPI::IScene* {
    IAppAccess* app = RunningApp();
    return app ? app->GetScene() : nullptr;
  };
  host.viewer = []() -> TirvaneEngineAPI::ISceneViewer* {
    IAppAccess* app = RunningApp();
    return app ? app->GetViewer() : nullptr;
  };
  host.chooseSize = AskVideoSize;
  host.chooseSavePath = [](const SaveFileRequest& request) { return AskSavePath(request); };
  host.open = [](const std::string& target) {
    if (!ShellOpen(target, false)) std::printf("%s could not be opened: the desktop's opener did not start\n", target.c_str());
  };
  host.progressParent = []() -> wxWindow* { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; };
  return host;
}

// ---- progress window ----------------------------------------------------------------------

CVideoExportProgress::CVideoExportProgress(UICallBack* next, wxWindow* parent) : m_pNext(next), m_pParent(parent) {}

CVideoExportProgress::~CVideoExportProgress() = default;

void CVideoExportProgress::Show() {
  if (!m_pWindow || m_bCancelled) return;
  const int value = std::clamp(static_cast<int>(m_fProgress * kProgressSteps), 0, kProgressSteps - 1);
  // The window takes its own clicks while it updates: Cancel is seen here.
  if (!m_pWindow->Update(value)) m_bCancelled = true;
}

void CVideoExportProgress::SetProgress(float fraction) {
  m_fProgress = fraction;
  if (m_pNext) m_pNext->SetProgress(fraction);
  Show();
}

void CVideoExportProgress::StepProgress(float delta) {
  m_fProgress += delta;
  if (m_pNext) m_pNext->StepProgress(delta);
  Show();
}

void CVideoExportProgress::BeginProgress(const char* caption) {
  if (m_pNext) m_pNext->BeginProgress(caption);
  m_fProgress = 0.0f;
  m_bCancelled = false;
  m_pWindow = std::make_unique<wxGenericProgressDialog>(
      wxString::FromUTF8(AppString(kStrProgressTitle)), wxString::FromUTF8(caption ? caption : ""), kProgressSteps,
      m_pParent, wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
  m_pWindow->Update(0);
}

void CVideoExportProgress::EndProgress() {
  m_pWindow.reset();
  if (m_pNext) m_pNext->EndProgress();
}

HWND CVideoExportProgress::GetMainWindow() { return m_pNext ? m_pNext->GetMainWindow() : nullptr; }

bool CVideoExportProgress::InputValue(std::string prompt, float& value) {
  return m_pNext && m_pNext->InputValue(std::move(prompt), value);
}

void CVideoExportProgress::ClearTips() {
  if (m_pNext) m_pNext->ClearTips();
}

void CVideoExportProgress::AddTip(std::string tip) {
  if (m_pNext) m_pNext->AddTip(std::move(tip));
}

void CVideoExportProgress::ShowRandomTip() {
  if (m_pNext) m_pNext->ShowRandomTip();
}

void CVideoExportProgress::ShowStatusText(std::string text) {
  if (m_pNext) m_pNext->ShowStatusText(std::move(text));
}

// ---- the commands -------------------------------------------------------------------------

std::string BulkVideoPath(const std::string& chosenPath, const std::string& animationName) {
  std::string folder;
  GetFolderFromPath(chosenPath, folder);
  // The name (typed, or read from an animation file) never leads out of
  // the chosen folder: a separator in it stands as "_".
  std::string name = animationName;
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\0', '_');
  return folder + GetFileTitle(chosenPath) + name + GetFileExtension(chosenPath);
}

CAnimationVideoExport::CAnimationVideoExport(VideoExportHost host) : m_Host(std::move(host)) {}

HRESULT CAnimationVideoExport::WithProgress(TirvaneEngineAPI::ISceneViewer& viewer,
                                            const std::function<HRESULT()>& run) {
  UICallBack* program = viewer.GetUICallBack();
  CVideoExportProgress progress(program, m_Host.progressParent ? m_Host.progressParent() : nullptr);
  viewer.SetUICallBack(&progress);
  const VideoExportStopQuery previous = SetVideoExportStopQuery([&progress] { return progress.IsCancelled(); });
  const HRESULT result = run();
  SetVideoExportStopQuery(previous);
  viewer.SetUICallBack(program);
  return result;
}

void CAnimationVideoExport::OnExportAvi(TirvaneEngineAPI::IAnimation* current) {
  TirvaneEngineAPI::IScene* scene = m_Host.scene();
  TirvaneEngineAPI::ISceneViewer* viewer = m_Host.viewer();
  if (!scene || !viewer) return;
  if (!current) {
    MessageBoxA(OwnerOf(*viewer), AppString(kStrChooseAnimation).c_str(), AppString(kStrNotice).c_str(), MB_OK);
    return;
  }
  const std::optional<VideoExportChoice> choice = m_Host.chooseSize(true);
  if (!choice) return;
  SaveFileRequest request;
  request.initialName = MakeNumberedFileTitle(scene->GetFileName()) + "--" + current->GetName();
  request.filter = AppString(kStrVideoFilter);
  request.defaultExtension = kDefaultExtension;
  request.overwritePrompt = true;
  const std::optional<std::string> path = m_Host.chooseSavePath(request);
  if (!path) return;
  m_LastResult = WithProgress(*viewer, [&] {
    return viewer->ExportVideo(*path, choice->width, choice->height, current, choice->framesPerSecond,
                               choice->antiAlias);
  });
  // A failure has been reported by the viewer; a stop is the user's own.
  if (m_LastResult < 0) return;
  if (MessageBoxA(OwnerOf(*viewer), AppString(kStrPlayVideo).c_str(), AppString(kStrNotice).c_str(), MB_YESNO) ==
      IDYES) {
    m_Host.open(CAVIGenerator::MakeAVIFileName(*path));
  }
}

void CAnimationVideoExport::OnBulkAvi() {
  TirvaneEngineAPI::IScene* scene = m_Host.scene();
  TirvaneEngineAPI::ISceneViewer* viewer = m_Host.viewer();
  TirvaneEngineAPI::IAnimationManager* animations = scene ? scene->GetAnimationManager() : nullptr;
  if (!viewer || !animations || animations->GetAnimationCount() <= 0) return;
  const std::optional<VideoExportChoice> choice = m_Host.chooseSize(true);
  if (!choice) return;
  SaveFileRequest request;
  request.initialName = MakeNumberedFileTitle(scene->GetFileName());
  request.filter = AppString(kStrVideoFilter);
  request.defaultExtension = kDefaultExtension;
  request.overwritePrompt = false;
  const std::optional<std::string> path = m_Host.chooseSavePath(request);
  if (!path) return;
  std::vector<std::string> paths;
  std::vector<TirvaneEngineAPI::IAnimation*> list;
  for (int i = 0; i < animations->GetAnimationCount(); ++i) {
    TirvaneEngineAPI::IAnimation* animation = animations->GetAnimation(i);
    if (!animation) continue;
    paths.push_back(BulkVideoPath(*path, animation->GetName()));
    list.push_back(animation);
  }
  m_LastResult = WithProgress(*viewer, [&] {
    return viewer->ExportVideoTemp(paths, list, choice->width, choice->height, choice->framesPerSecond,
                                   choice->antiAlias);
  });
  if (m_LastResult == kVideoExportStopped) return;
  if (m_LastResult < 0) {
    const std::string failed = AppString(kStrProcessFailed);
    MessageBoxA(OwnerOf(*viewer), failed.c_str(), failed.c_str(), MB_OK);
    return;
  }
  if (MessageBoxA(OwnerOf(*viewer), AppString(kStrPlayVideo).c_str(), AppString(kStrNotice).c_str(), MB_YESNO) ==
      IDYES) {
    std::string folder;
    GetFolderFromPath(*path, folder);
    m_Host.open(folder);
  }
}

// ---- the output frame guide ---------------------------------------------------------------

void CAnimationVideoExport::OnShowViewPort(bool ticked) {
  if (!ticked) {
    m_bGuide = false;
    return;
  }
  const std::optional<VideoExportChoice> choice = m_Host.chooseSize(false);
  if (!choice || choice->height <= 0) return;
  m_bGuide = true;
  m_fGuideAspect = static_cast<float>(choice->width) / static_cast<float>(choice->height);
}

void CAnimationVideoExport::DrawViewPortGuide() {
  TirvaneEngineAPI::ISceneViewer* viewer = m_bGuide && m_Host.viewer ? m_Host.viewer() : nullptr;
  if (!viewer || viewer->GetRenderHeight() <= 0) return;
  // Drawn outside the viewer's overlays: the frame's GL state is left as
  // the viewer's drawing left it.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  DrawExportFrame(static_cast<float>(viewer->GetRenderWidth()) / static_cast<float>(viewer->GetRenderHeight()),
                  m_fGuideAspect);
  glPopAttrib();
}
