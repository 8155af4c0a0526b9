#pragma once
// What the document and the windows around the program's jobs ask of the
// program: the engine and viewer, the file and settings dialogs, the frame's
// panels and page tabs, the tips. The application object implements it;
// the document gets it at construction, the bake window and the pages reach
// the running program's one through ProgramShell().
//
// Threads: the UI thread only.

#include <string>
#include <vector>

class UICallBack;
namespace TirvaneEngineAPI {
class IBakeEngine;
class iTirvaneEngine;
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

enum class FileDialogKind { kOpen, kSave };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::kOpen;
  std::string defaultExtension;  // without the dot ("KMZ", "CPK")
  std::string defaultName;       // "newfile"
  std::string filter;            // the "name|patterns|...||" text
};

class IDocumentShell {
 public:
  virtual ~IDocumentShell() = default;
  // Null until the engine (the viewer) exists.
  virtual TirvaneEngineAPI::iTirvaneEngine* Engine() = 0;
  virtual TirvaneEngineAPI::ISceneViewer* Viewer() = 0;
  // The callback every scene and bake engine of the document gets.
  virtual UICallBack* SceneCallBack() = 0;
  // False while the main window does not exist.
  virtual bool HasMainWindow() = 0;
  // A file chosen by the user; false when the dialog was cancelled.
  virtual bool ChooseFile(const FileDialogRequest& request, std::string* path) = 0;
  // The model-import settings dialog; true when closed with OK.
  virtual bool ConfirmKmzSettings() = 0;
  virtual void AttachSceneObservers(TirvaneEngineAPI::IScene* scene) = 0;
  virtual void ArmAutoSaveTimer() = 0;
  virtual void RestorePanels() = 0;
  // Waits until the 3D view's window has the size the latest layout of the
  // panels gave it (the toolkit resizes windows in its own loop), so that a
  // frame drawn next is drawn at the size it is shown at.
  virtual void SettleViewLayout() {}
  // A loaded scene's first frame has been presented: what the panels left
  // until after it is made now, and the loop takes the scene's start view
  // as the view at rest (no motion from the view of the scene before).
  virtual void FirstFrameShown() {}
  // The page tab strip: cleared, or rebuilt from the scene's pages.
  virtual void ClearPageTabs() = 0;
  virtual void RebuildPageTabs() = 0;
  // The frame's camera reset.
  virtual void ResetCamera() = 0;
  // The roll-outs of the task-bar page shown in the function panel.
  virtual void RelayoutFunctionPage() = 0;
  // Replaces the status bar's tips and shows one.
  virtual void ReplaceTips(const std::vector<unsigned>& tipIds) = 0;
  // A running bake stopped before a save (the bake window's close step);
  // false when the user keeps it running.
  virtual bool CloseBakeWindow() = 0;
  // The document is about to release this bake engine: a bake job bound to
  // it ends now and keeps no pointer to it.
  virtual void ReleaseBakeJob(TirvaneEngineAPI::IBakeEngine* engine) = 0;
  // Another scene is in place: the panels that show the scene start again.
  virtual void ResetScenePanels() = 0;
  // The document's name or its modified mark changed.
  virtual void DocumentTitleChanged() {}
  // Another scene file is open: a crash from here on names it.
  virtual void SceneFileChanged() {}
};

// The shell of the running program; null before the application object
// exists (and in tests that make none).
IDocumentShell* ProgramShell();
