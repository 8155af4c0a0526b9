#pragma once
// Animations written as videos: "Export Avi" writes one animation to one
// file, "Bulk Avi" every animation of the scene to its own file in one run.
// The size, frame rate and anti-alias level come from the resolution dialog
// (for videos, with the frame-rate list), the file names from the save
// dialog; the viewer renders and encodes the frames (ExportVideo,
// ExportVideoTemp) while a progress window with a Cancel button is shown. A
// stopped or failed video leaves no file under the chosen name, and a file
// that was there before stays.
//
// Threads: the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/SaveFileDialog.h"
#include "foundation/system/UICallBack.h"
#include "platform/WinTypes.h"

class wxWindow;
class wxGenericProgressDialog;
namespace TirvaneEngineAPI {
class IAnimation;
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

// What the resolution dialog hands over for a video.
struct VideoExportChoice {
  int width = 1920;
  int height = 1080;
  int antiAlias = 2;
  int framesPerSecond = 24;
};

// What the commands ask of the user and of the program; the program's own
// by default (ProgramVideoExportHost), tests replace single entries.
struct VideoExportHost {
  std::function<TirvaneEngineAPI::IScene*()> scene;
  std::function<TirvaneEngineAPI::ISceneViewer*()> viewer;
  // The resolution dialog for videos; none for Cancel.
  std::function<std::optional<VideoExportChoice>(bool showFrameRate)> chooseSize;
  std::function<std::optional<std::string>(const SaveFileRequest&)> chooseSavePath;
  // Shows the file or folder with the desktop's opener.
  std::function<void(const std::string& target)> open;
  // The window the progress window stands over (may be null).
  std::function<wxWindow*()> progressParent;
};
VideoExportHost ProgramVideoExportHost();

// The user's stop button for a job that reports progress: shows a progress
// window (created at BeginProgress, gone at EndProgress) whose Cancel makes
// IsCancelled true (the video exports ask it through their stop query), and
// passes every report on to the program's callback
// (the status bar).
class CVideoExportProgress : public UICallBack {
 public:
  CVideoExportProgress(UICallBack* next, wxWindow* parent);
  ~CVideoExportProgress() override;
  CVideoExportProgress(const CVideoExportProgress&) = delete;
  CVideoExportProgress& operator=(const CVideoExportProgress&) = delete;

  void SetProgress(float fraction) override;
  void StepProgress(float delta) override;
  void BeginProgress(const char* caption) override;
  void EndProgress() override;
  // True once the user pressed Cancel (until the next BeginProgress).
  bool IsCancelled() const { return m_bCancelled; }
  HWND GetMainWindow() override;
  bool InputValue(std::string prompt, float& value) override;
  void ClearTips() override;
  void AddTip(std::string tip) override;
  void ShowRandomTip() override;
  void ShowStatusText(std::string text) override;

  // The open progress window, null outside BeginProgress .. EndProgress.
  wxGenericProgressDialog* Window() const { return m_pWindow.get(); }

 private:
  void Show();

  UICallBack* m_pNext;
  wxWindow* m_pParent;
  std::unique_ptr<wxGenericProgressDialog> m_pWindow;
  float m_fProgress = 0.0f;
  bool m_bCancelled = false;
};

// The output path of one animation in a bulk run: the folder and file title
// of the chosen path, then the animation's name, then its extension
// ("/v/Tour.avi", "Hall" -> "/v/TourHall.avi"); a "/" of the name becomes
// "_", so that no name leads out of the folder.
std::string BulkVideoPath(const std::string& chosenPath, const std::string& animationName);

class CAnimationVideoExport {
 public:
  explicit CAnimationVideoExport(VideoExportHost host = ProgramVideoExportHost());

  // "Export Avi" for the current animation (null: "Choose an animation
  // first.").
  void OnExportAvi(TirvaneEngineAPI::IAnimation* current);
  // "Bulk Avi": every animation of the scene.
  void OnBulkAvi();

  // "Show view port" clicked, the box now ticked or not. Unticked: the
  // guide goes off. Ticked: the resolution dialog for videos (without the
  // frame rate); Ok turns the guide on with the chosen width / height, Cancel
  // leaves the guide as it was.
  void OnShowViewPort(bool ticked);
  // Per frame, after the frame is drawn and before it is shown: the band of
  // the view that a video of the chosen size shows, while the guide is on.
  void DrawViewPortGuide();
  bool IsGuideOn() const { return m_bGuide; }
  float GuideAspect() const { return m_fGuideAspect; }

  // What the last command's viewer call returned (S_OK before any).
  HRESULT LastResult() const { return m_LastResult; }
  VideoExportHost& Host() { return m_Host; }
  const VideoExportHost& Host() const { return m_Host; }

 private:
  // Runs the viewer call with the progress window as the viewer's callback.
  HRESULT WithProgress(TirvaneEngineAPI::ISceneViewer& viewer, const std::function<HRESULT()>& run);

  VideoExportHost m_Host;
  HRESULT m_LastResult = S_OK;
  bool m_bGuide = false;
  float m_fGuideAspect = 1.0f;
};
