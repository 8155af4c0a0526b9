#include "app/TirSoftDoc.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/AppStrings.h"
#include "foundation/core/ChangeFlags.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace {

constexpr DWORD kSelectionChange = 0x100;
constexpr DWORD kMaterialChange = 0x800000;

// String ids of the document's messages.
constexpr unsigned kAskStopBake = 61445;
constexpr unsigned kAskReplace = 470;
constexpr unsigned kUnsupportedFormat = 471;
constexpr unsigned kOpenFailed = 469;
constexpr unsigned kImportFailed = 466;
constexpr unsigned kAskNoScene = 468;
constexpr unsigned kSaveFailed = 473;
constexpr unsigned kExportFinished = 242;
constexpr unsigned kImportFilter = 465;
constexpr unsigned kExportFilter = 467;
constexpr unsigned kTitleUntitled = 5002;

int Ask(unsigned id) {
  return MessageBoxA(nullptr, AppString(id).c_str(), NoticeCaption().c_str(), MB_YESNO | MB_ICONQUESTION);
}

void Tell(unsigned id) { MessageBoxA(nullptr, AppString(id).c_str(), NoticeCaption().c_str(), MB_OK); }

FileDialogRequest ModelDialog(FileDialogKind kind, const char* extension, unsigned filter) {
  FileDialogRequest request;
  request.kind = kind;
  request.defaultExtension = extension;
  request.defaultName = "newfile";
  request.filter = AppString(filter);
  return request;
}

bool IsModelArchive(const std::string& path) { return HasExtensionNoCase(path, ".kmz"); }

}  // namespace

bool HasExtensionNoCase(const std::string& path, const char* extension) {
  return ToUpperAscii(GetFileExtension(path)) == ToUpperAscii(extension);
}

std::string SceneSaveName(const std::string& path) {
  return GetFileExtension(path) == ".kqv" ? path : path + ".kqv";
}

CTirSoftDoc::CTirSoftDoc(IDocumentShell& shell) : m_Shell(shell) {}

CTirSoftDoc::~CTirSoftDoc() { ReleaseScene(); }

void CTirSoftDoc::ReleaseScene() {
  if (m_BakeEngine) m_Shell.ReleaseBakeJob(m_BakeEngine.get());
  m_BakeEngine = nullptr;
  if (m_Scene) m_Scene->RemoveObserver(this);
  m_Scene = nullptr;
}

// ---- common steps ---------------------------------------------------------------

// A paused bake is an unfinished one too: dropping it unasked would lose
// its work.
bool CTirSoftDoc::StopRunningBake() {
  if (!m_BakeEngine || !(m_BakeEngine->Running() || m_BakeEngine->IsPaused())) return true;
  if (Ask(kAskStopBake) != IDYES) return false;
  m_BakeEngine->Stop();
  return true;
}

bool CTirSoftDoc::ConfirmReplace() {
  return !m_Scene || !m_Scene->HasRenderables() || Ask(kAskReplace) == IDYES;
}

bool CTirSoftDoc::AskKmzSettingsFor(const std::string& path) {
  TirvaneEngineAPI::iTirvaneEngine* engine = m_Shell.Engine();
  const bool skip = engine && engine->GetRegInt("SkipKMZSetting") != 0;
  return !IsModelArchive(path) || skip || m_Shell.ConfirmKmzSettings();
}

CTirSoftDoc::FreshScene CTirSoftDoc::MakeFreshScene() {
  FreshScene fresh;
  TirvaneEngineAPI::iTirvaneEngine* engine = m_Shell.Engine();
  if (!engine) return fresh;
  fresh.scene = engine->CreateScene(m_Shell.SceneCallBack());
  if (fresh.scene) fresh.bake = engine->CreateBakeEngine(fresh.scene.get(), m_Shell.SceneCallBack());
  return fresh;
}

void CTirSoftDoc::PutInPlace(FreshScene fresh) {
  if (m_Scene && m_Scene != fresh.scene) m_Scene->RemoveObserver(this);
  if (m_BakeEngine && m_BakeEngine != fresh.bake) m_Shell.ReleaseBakeJob(m_BakeEngine.get());
  m_BakeEngine = nullptr;
  m_Scene = fresh.scene;
  if (m_Scene && m_Shell.Viewer()) m_Shell.Viewer()->SetScene(m_Scene.get());
  m_BakeEngine = fresh.bake;
  m_strTitle = AppString(kTitleUntitled);
  m_Shell.ResetScenePanels();
}

HRESULT CTirSoftDoc::LoadIntoFreshScene(const std::string& path, bool* placeCamera) {
  FreshScene fresh = MakeFreshScene();
  HRESULT hr = fresh.scene ? fresh.scene->LoadFile(path, placeCamera) : E_FAIL;
  if (hr < 0) {
    // The scene that was open stays; the half-built one goes.
    MessageBoxA(nullptr, AppString(kOpenFailed).c_str(), NoticeCaption().c_str(), MB_OK);
    return hr;
  }
  PutInPlace(std::move(fresh));
  m_strTitle = GetFileNameFromPath(path);
  m_Shell.AttachSceneObservers(m_Scene.get());
  if (auto* engine = m_Shell.Engine()) engine->UpdateTexImgLists(m_Scene.get(), true);
  m_Shell.ClearPageTabs();
  m_Shell.ArmAutoSaveTimer();
  return hr;
}

void CTirSoftDoc::AfterLoad(bool placeCamera) {
  if (auto* viewer = m_Shell.Viewer()) {
    viewer->ResetView(placeCamera);
    viewer->PrepareFrame();
  }
  if (m_bFirstLoadPending) {
    m_Shell.RelayoutFunctionPage();
    m_bFirstLoadPending = false;
  }
  m_Shell.RestorePanels();
}

// ---- new, open, save ---------------------------------------------------------------

bool CTirSoftDoc::OnNewDocument() {
  if (!StopRunningBake()) return false;
  if (!m_Shell.Engine()) return true;
  m_bModified = false;
  PutInPlace(MakeFreshScene());
  std::printf("OnNewDocument\n");
  if (m_Scene) {
    m_Shell.AttachSceneObservers(m_Scene.get());
    m_Shell.Engine()->UpdateTexImgLists(m_Scene.get(), true);
    m_Scene->Notify(SceneChange::kAll);
  }
  m_Shell.RestorePanels();
  m_Shell.ClearPageTabs();
  m_Shell.ArmAutoSaveTimer();
  m_Shell.ResetCamera();
  return true;
}

bool CTirSoftDoc::OnOpenDocument(const std::string& path) {
  if (!StopRunningBake()) return false;
  if (GetFileExtension(path) != ".kqv") {
    Tell(kUnsupportedFormat);
    return false;
  }
  if (!m_Shell.HasMainWindow() || !ConfirmReplace()) return false;
  bool placeCamera = false;
  const HRESULT hr = LoadIntoFreshScene(path, &placeCamera);
  if (hr < 0) return false;
  AfterLoad(placeCamera);
  m_Shell.AttachSceneObservers(m_Scene.get());
  m_bModified = false;
  m_Shell.RebuildPageTabs();
  return hr == 0;
}

bool CTirSoftDoc::OnSaveDocument(const std::string& path) {
  if (m_BakeEngine && m_BakeEngine->Running() && !m_Shell.CloseBakeWindow()) return false;
  const std::string name = SceneSaveName(path);
  m_Shell.ArmAutoSaveTimer();
  if (!m_Scene) return false;
  std::error_code error;
  if (std::filesystem::is_regular_file(name, error)) {
    std::filesystem::copy_file(name, name + ".old", std::filesystem::copy_options::overwrite_existing, error);
    if (error) std::printf("%s: the previous file was not kept as .old: %s\n", name.c_str(), error.message().c_str());
  }
  if (m_Scene->SaveFile(name, m_Shell.Viewer()) < 0) {
    Tell(kSaveFailed);
    return false;
  }
  m_Scene->SetFilePath(name);
  m_strTitle = GetFileNameFromPath(name);
  m_bModified = false;
  return true;
}

// ---- import and export ---------------------------------------------------------------

bool CTirSoftDoc::ImportFile(const std::string& path) {
  if (!AskKmzSettingsFor(path)) return false;
  bool placeCamera = false;
  if (LoadIntoFreshScene(path, &placeCamera) < 0) return false;
  m_bModified = false;
  if (auto* viewer = m_Shell.Viewer()) viewer->ResetView(placeCamera);
  m_Shell.RestorePanels();
  return true;
}

void CTirSoftDoc::OnImportScene() {
  if (!StopRunningBake()) return;
  std::string path;
  if (m_Shell.ChooseFile(ModelDialog(FileDialogKind::kOpen, "KMZ", kImportFilter), &path)) {
    if (!AskKmzSettingsFor(path) || !ConfirmReplace()) return;
    bool placeCamera = false;
    if (LoadIntoFreshScene(path, &placeCamera) < 0) return;
    AfterLoad(placeCamera);
    m_bModified = false;
  }
  m_Shell.ReplaceTips({107, 108, 109});
}

void CTirSoftDoc::OnImportComponent() {
  std::string path;
  if (!m_Shell.ChooseFile(ModelDialog(FileDialogKind::kOpen, "KMZ", kImportFilter), &path)) return;
  if (!AskKmzSettingsFor(path) || !m_Scene) return;
  auto* viewer = m_Shell.Viewer();
  const HRESULT hr = m_Scene->InsertComponent(path, viewer ? viewer->GetOperaEngine() : nullptr, true, nullptr);
  m_Scene->GetRenderingParam().EditMode = 1;
  if (hr < 0) Tell(kImportFailed);
}

void CTirSoftDoc::OnExport() {
  if (!StopRunningBake()) return;
  if (!m_Scene || !m_Scene->HasRoot()) {
    if (Ask(kAskNoScene) != IDYES || !m_Scene) return;
  }
  std::string path;
  if (!m_Shell.ChooseFile(ModelDialog(FileDialogKind::kSave, "CPK", kExportFilter), &path)) return;
  if (!HasExtensionNoCase(path, ".cpk") && !HasExtensionNoCase(path, ".dae")) return;
  if (m_Scene->SaveFile(path, m_Shell.Viewer()) < 0) {
    Tell(kSaveFailed);
    return;
  }
  if (m_bFirstLoadPending) {
    m_Shell.RelayoutFunctionPage();
    m_bFirstLoadPending = false;
  }
  m_Shell.RestorePanels();
  Tell(kExportFinished);
}

void CTirSoftDoc::OnExportSelection() {
  // The selection lists come from the operation engine; without one there
  // is nothing selected to export.
  auto* viewer = m_Shell.Viewer();
  if (!viewer || !viewer->GetOperaEngine()) return;
  std::printf("Export Selection: the operation engine offers no selection lists yet\n");
}

// ---- change notices ------------------------------------------------------------------

void CTirSoftDoc::OnChange(DWORD flags) {
  auto* viewer = m_Shell.Viewer();
  // The operation engine is not checked: the program edits without one
  // until the editing tools exist.
  if (!m_Scene || !m_Scene->HasRoot() || !viewer) return;
  if (flags == SceneChange::kAll) {
    m_bModified = false;
  } else if ((flags & (kSelectionChange | kMaterialChange)) == 0) {
    m_bModified = true;
  }
}
