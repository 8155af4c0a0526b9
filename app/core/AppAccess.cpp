#include "app/core/AppAccess.h"

#include <wx/app.h>

#include "api/ISceneViewer.h"
#include "app/core/DocumentShell.h"

// The running program's application object is found through its interfaces
// alone: code that asks for it (and may be linked into another program, as
// the viewer) does not bring the main program's application with it.
IAppAccess* RunningApp() { return dynamic_cast<IAppAccess*>(wxApp::GetInstance()); }

EditTargets RunningEditTargets() {
  EditTargets targets;
  IAppAccess* app = RunningApp();
  if (!app) return targets;
  targets.scene = app->GetScene();
  targets.viewer = app->GetViewer();
  targets.opera = targets.viewer ? targets.viewer->GetOperaEngine() : nullptr;
  return targets;
}

IDocumentShell* ProgramShell() { return dynamic_cast<IDocumentShell*>(wxApp::GetInstance()); }
