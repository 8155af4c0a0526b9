#pragma once
// The one document of the program: it owns the current scene and its bake
// engine (both made by the engine root), opens and saves scene files
// (".kqv"), imports models into a fresh scene or into the current one,
// exports the scene or the selection as a component (".cpk") or COLLADA file
// (".dae"), and keeps the modified flag from the scene's change notices.
//
// Everything the document needs of the program (the engine and viewer, the
// file and settings dialogs, the frame's panels and page tabs, the tips) comes
// through IDocumentShell, so the commands run in tests without windows.
// Threads: the UI thread only.

#include <string>
#include <vector>

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "foundation/core/Observer.h"
#include "foundation/core/Refobj.h"
#include "foundation/core/Singleton.h"
#include "app/core/RecentFiles.h"
#include "app/core/DocumentShell.h"

namespace TirvaneEngineAPI {
class iTirvaneEngine;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

class CTirSoftDoc : public CObserver, public Singleton<CTirSoftDoc> {
 public:
  explicit CTirSoftDoc(IDocumentShell& shell);
  ~CTirSoftDoc() override;

  // A fresh scene and bake engine (nothing while the engine does not exist).
  bool OnNewDocument();
  // Opens a ".kqv" scene file; a scene that fails to load leaves the open
  // scene in place.
  bool OnOpenDocument(const std::string& path);
  // Saves as ".kqv" (appended when missing), keeping the previous file as
  // ".old"; a failure is reported and leaves the flag and file path alone.
  bool OnSaveDocument(const std::string& path);
  void OnImportScene();
  void OnImportComponent();
  void OnExport();
  // The nodes of the operation engine's selection, as a component or, for a
  // ".dae" name, as a COLLADA document with their lightmaps; nothing
  // selected ends the command at once, a failed write is told (473).
  void OnExportSelection();
  // The command-line import: a fresh scene loaded from any type the scene
  // reads (with the model-import settings first for ".kmz").
  bool ImportFile(const std::string& path);

  // The file commands of the menu, the quick-access buttons and their
  // keys. A modified scene is offered for saving first (Yes saves, No drops
  // the changes, Cancel keeps everything as it is).
  // False on Cancel, or when the save it asked for failed.
  bool SaveModified();
  bool OnFileNew();
  // The open-file dialog, then OpenFile.
  bool OnFileOpen();
  // Opens a scene file (the save question first) and puts it first in the
  // recent list; a recent entry whose file is gone is dropped with a message.
  bool OpenFile(const std::string& path);
  // Opens the scene named on the command line (nothing to ask: the program
  // has just started) and, once open, puts it first in the recent list.
  bool OpenStartupFile(const std::string& path);
  // Save to the scene's own file; Save As (or a scene never saved) asks for
  // a name first.
  bool OnFileSave();
  bool OnFileSaveAs();
  // The scene closes into a new, empty one.
  bool OnFileClose();
  std::vector<std::string> RecentFiles() const;

  void OnChange(DWORD flags) override;

  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified);
  const std::string& GetTitle() const { return m_strTitle; }
  // The scene file the document was opened from or saved to ("" for a new
  // scene or an imported model).
  const std::string& GetPathName() const { return m_strPathName; }
  // The main window's title: the scene's name, "*" when it is modified.
  std::string WindowTitle() const;

  TirvaneEngineAPI::IScene* GetScene() const { return m_Scene.get(); }
  TirvaneEngineAPI::IBakeEngine* GetBakeEngine() const { return m_BakeEngine.get(); }
  // Releases the bake engine and the scene (end of the main loop).
  void ReleaseScene();

 private:
  // False when the user keeps a running bake.
  bool StopRunningBake();
  // True (and the user asked) when a scene with renderables may be replaced.
  bool ConfirmReplace();
  // A new scene and bake engine made, not yet in place.
  struct FreshScene {
    ref_pointer<TirvaneEngineAPI::IScene> scene;
    ref_pointer<TirvaneEngineAPI::IBakeEngine> bake;
  };
  FreshScene MakeFreshScene();
  void PutInPlace(FreshScene fresh);
  // Loads a model or scene file into a fresh scene and puts it in place on
  // success; on failure (469 shown) the open scene stays. The scene's
  // result, or E_FAIL when no scene could be made.
  HRESULT LoadIntoFreshScene(const std::string& path, bool* placeCamera);
  void AfterLoad(bool placeCamera);
  bool AskKmzSettingsFor(const std::string& path);
  bool SaveTo(const std::string& path);
  void SetTitle(const std::string& title);
  CRecentFiles Recent() const;

  IDocumentShell& m_Shell;
  ref_pointer<TirvaneEngineAPI::IScene> m_Scene;
  ref_pointer<TirvaneEngineAPI::IBakeEngine> m_BakeEngine;
  bool m_bModified = false;
  bool m_bFirstLoadPending = true;
  // From a load's end until its first frame is shown: the shell hears of
  // the new title after that frame (its window title and the crash
  // report's record of the open scene, a write to the disk, need not keep
  // the picture waiting).
  bool m_bShowingLoad = false;
  std::string m_strTitle;
  std::string m_strPathName;
};

// Extension tests of the file commands (the extension of the file name,
// with its dot).
bool HasExtensionNoCase(const std::string& path, const char* extension);
// The name a scene is saved under: ".kqv" appended unless the name ends in it.
std::string SceneSaveName(const std::string& path);
// Why a file can not be written in its folder (a missing folder, no
// permission, a full disk), "" when a probe write there succeeds.
std::string WhyFolderRefusesWrites(const std::string& path);
// The program's message for a file it could not write, which its writer
// left as it was on the disk: the file and why, the writer's cause unless
// the folder is gone, else what a probe of the folder finds.
void TellWriteFailure(const std::string& path, std::string why);
// The program's message for a file it could not read: the file and why.
void TellReadFailure(const std::string& path, const std::string& why);
