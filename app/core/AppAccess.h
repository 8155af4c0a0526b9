#pragma once
// What the main frame asks of the application object: the engine objects it
// commands, the document its file commands go to, and the bake mode the
// ribbon's mode buttons set. The application object implements it; the
// frame reaches the running program's one through RunningApp().
//
// Threads: the UI thread.

#include <string>

#include "platform/WinTypes.h"

class CTirSoftDoc;
namespace TirvaneEngineAPI {
class IOperaEngine;
class IScene;
class ISceneViewer;
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI

// Where an edit goes: the scene, its viewer and the viewer's operation
// engine (each null when missing).
struct EditTargets {
  TirvaneEngineAPI::IScene* scene = nullptr;
  TirvaneEngineAPI::ISceneViewer* viewer = nullptr;
  TirvaneEngineAPI::IOperaEngine* opera = nullptr;
};

class IAppAccess {
 public:
  virtual ~IAppAccess() = default;
  // Each returns null when the object is missing.
  virtual TirvaneEngineAPI::IScene* GetScene() = 0;
  virtual TirvaneEngineAPI::iTirvaneEngine* GetEngine() = 0;
  virtual TirvaneEngineAPI::ISceneViewer* GetViewer() = 0;
  virtual CTirSoftDoc* GetDocument() = 0;
  // True once the engine, the viewer and the document exist.
  virtual bool IsStarted() const = 0;
  // The "Auto Backup" command: flips "AutoSave" and re-arms the timer.
  virtual void OnAutoBackup() = 0;
  // The sound library: the WAV files directly in a folder and two levels
  // below it are added (each once); Clear empties it.
  virtual void AddSoundFolder(const std::string& folder) = 0;
  virtual void ClearSoundLibrary() = 0;
  // The "Full Screen" command (Ctrl+Enter in the view): the view goes to a
  // window of its own covering the screen, or back.
  virtual void ToggleFullScreen() = 0;
  // The process-wide bake mode (1..5).
  virtual int& BakeModeChoice() = 0;
  // A key pressed in the 3D view, after the current input is handled: it
  // takes the road of a key the user pressed there.
  virtual void PressViewKey(UINT key) { (void)key; }
  // The 3D view's right-button menu at the pointer.
  virtual void ShowContextMenu() {}
};

// The application object of the running program; null before it exists
// (and in tests that make none).
IAppAccess* RunningApp();
// The running program's scene, viewer and operation engine, read now.
EditTargets RunningEditTargets();
