#include "app/core/TirSoftDoc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/FrameLog.h"
#include "exchange/DaePlugin.h"
#include "foundation/core/ChangeFlags.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <algorithm>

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
constexpr unsigned kAskSaveChanges = 5020;
constexpr unsigned kSceneFilter = 5021;
constexpr unsigned kRecentGone = 5022;
constexpr unsigned kCouldNotSave = 5023;
constexpr unsigned kCouldNotOpen = 5024;
constexpr unsigned kModelNotScene = 5026;

// A text of the program's table filled like printf, at any length (paths
// may be long).
std::string Fill(unsigned id, ...) {
  const std::string format = AppString(id);
  va_list args;
  va_start(args, id);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format.c_str(), args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format.c_str(), again);
  va_end(again);
  return text;
}

void TellText(const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), NoticeCaption().c_str(), MB_OK | MB_ICONWARNING);
}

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

// The selected nodes: the renderables of the operation engine's selected
// instances, each once, in selection order.
std::vector<SGNode*> SelectedNodes(TirvaneEngineAPI::IOperaEngine* opera) {
  std::vector<SGNode*> nodes;
  if (!opera) return nodes;
  std::unordered_set<SGNode*> seen;
  for (const auto& instance : opera->GetSelectedRenIncs()) {
    SGNode* node = instance ? instance->GetRenderable() : nullptr;
    if (node && seen.insert(node).second) nodes.push_back(node);
  }
  return nodes;
}

bool IsColladaName(const std::string& path) {
  const std::string ext = GetFileExtension(path);
  return ext == ".dae" || ext == ".DAE";
}

}  // namespace

bool HasExtensionNoCase(const std::string& path, const char* extension) {
  return ToUpperAscii(GetFileExtension(path)) == ToUpperAscii(extension);
}

std::string SceneSaveName(const std::string& path) {
  return GetFileExtension(path) == ".kqv" ? path : path + ".kqv";
}

std::string WhyFolderRefusesWrites(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return "the folder " + folder.string() + " does not exist";
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return std::strerror(errno);
  // A probe beside the file: a few kilobytes show a full disk too.
  std::string probe = (folder / ".tirvane-probe-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  static const char kBlock[8192] = {};
  std::string why;
  if (write(fd, kBlock, sizeof kBlock) != static_cast<ssize_t>(sizeof kBlock) || fsync(fd) != 0) {
    why = std::strerror(errno != 0 ? errno : ENOSPC);
  }
  close(fd);
  unlink(probe.c_str());
  return why;
}

void TellWriteFailure(const std::string& path, std::string why) {
  // A missing folder is named as such; otherwise the writer's own cause
  // comes first, and a probe of the folder stands in when it knew none.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) why.clear();
  if (why.empty()) why = WhyFolderRefusesWrites(path);
  if (why.empty()) why = "the file could not be written";
  TellText(AppString(kSaveFailed) + "\n" + Fill(kCouldNotSave, path.c_str(), why.c_str()));
}

void TellReadFailure(const std::string& path, const std::string& why) {
  TellText(AppString(kOpenFailed) + "\n" + Fill(kCouldNotOpen, path.c_str(), why.c_str()));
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
  m_strPathName.clear();
  SetTitle(AppString(kTitleUntitled));
  m_Shell.ResetScenePanels();
}

HRESULT CTirSoftDoc::LoadIntoFreshScene(const std::string& path, bool* placeCamera) {
  FreshScene fresh = MakeFreshScene();
  HRESULT hr = fresh.scene ? fresh.scene->LoadFile(path, placeCamera) : E_FAIL;
  if (hr < 0) {
    // The scene that was open stays; the half-built one goes.
    TellReadFailure(path, WhyUnreadable(path, "scene"));
    return hr;
  }
  frame_log::SceneLoaded();
  m_bShowingLoad = true;
  PutInPlace(std::move(fresh));
  frame_log::Step("the scene in place, the panels told");
  SetTitle(GetFileNameFromPath(path));
  // The crash record names the new scene before its first frame is drawn
  // (the frame is where a failing driver would end the program).
  m_Shell.SceneFileChanged();
  m_Shell.AttachSceneObservers(m_Scene.get());
  m_Shell.ClearPageTabs();
  m_Shell.ArmAutoSaveTimer();
  return hr;
}

void CTirSoftDoc::AfterLoad(bool placeCamera) {
  TirvaneEngineAPI::ISceneViewer* viewer = m_Shell.Viewer();
  if (viewer) viewer->ResetView(placeCamera);
  if (m_bFirstLoadPending) {
    m_Shell.RelayoutFunctionPage();
    m_bFirstLoadPending = false;
  }
  frame_log::Step("the start view");
  m_Shell.RestorePanels();
  frame_log::Step("the panels shown");
  // The panels shown again take their room from the view: the first frame
  // is prepared at the view's size once they stand, which is the size it is
  // shown at (a frame prepared before would be drawn again at the new size).
  // It is shown at once: it is the scene's first picture (the loop's first
  // frame draws it again).
  if (viewer) m_Shell.SettleViewLayout();
  frame_log::Step("the view's window at its size");
  viewer = m_Shell.Viewer();
  if (viewer && m_Scene) {
    viewer->FrameMove(false);
    viewer->PrepareFrame();
    frame_log::Drawn(viewer->GetRenderWidth(), viewer->GetRenderHeight(), true);
    viewer->SwapBuffers();
    frame_log::Presented();
  }
  // The title and the texture thumbnails (for the editors' lists) are no
  // part of the picture: they follow it.
  m_bShowingLoad = false;
  m_Shell.DocumentTitleChanged();
  if (auto* engine = m_Shell.Engine(); engine && m_Scene) engine->UpdateTexImgLists(m_Scene.get(), true);
  m_Shell.FirstFrameShown();
}

// ---- new, open, save ---------------------------------------------------------------

bool CTirSoftDoc::OnNewDocument() {
  if (!StopRunningBake()) return false;
  if (!m_Shell.Engine()) return true;
  SetModifiedFlag(false);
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
    std::string text = AppString(kUnsupportedFormat) + "\n";
    const bool model = IsModelArchive(path) || HasExtensionNoCase(path, ".dae") || HasExtensionNoCase(path, ".cpk");
    text += model ? Fill(kModelNotScene, path.c_str(), path.c_str()) : path;
    TellText(text);
    return false;
  }
  if (!m_Shell.HasMainWindow() || !ConfirmReplace()) return false;
  bool placeCamera = false;
  const HRESULT hr = LoadIntoFreshScene(path, &placeCamera);
  if (hr < 0) return false;
  AfterLoad(placeCamera);
  m_Shell.AttachSceneObservers(m_Scene.get());
  m_strPathName = path;
  SetModifiedFlag(false);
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
    // The scene writes beside the file and renames over it: the file on the
    // disk is the earlier one, and the scene stays modified.
    TellWriteFailure(name, m_Scene->GetSaveFailure());
    return false;
  }
  m_Scene->SetFilePath(name);
  m_strPathName = name;
  SetTitle(GetFileNameFromPath(name));
  SetModifiedFlag(false);
  return true;
}

// ---- import and export ---------------------------------------------------------------

bool CTirSoftDoc::ImportFile(const std::string& path) {
  if (!AskKmzSettingsFor(path)) return false;
  bool placeCamera = false;
  if (LoadIntoFreshScene(path, &placeCamera) < 0) return false;
  SetModifiedFlag(false);
  // As after an opened scene: the panels stand before the first frame,
  // which is drawn at the size they leave the view.
  AfterLoad(placeCamera);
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
    SetModifiedFlag(false);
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
  auto* viewer = m_Shell.Viewer();
  TirvaneEngineAPI::IOperaEngine* opera = viewer ? viewer->GetOperaEngine() : nullptr;
  const std::vector<SGNode*> selected = SelectedNodes(opera);
  if (selected.empty()) return;
  // The component holds reference nodes of the selection; the nodes stay
  // where they are.
  ref_pointer<SGNode> group = new SGNode();
  for (SGNode* node : selected) group->AddChild(node->CreateRefNode());
  std::string path;
  if (!m_Shell.ChooseFile(ModelDialog(FileDialogKind::kSave, "CPK", kExportFilter), &path)) return;
  opera->SetSelection(nullptr);
  if (!m_Scene) return;
  // A COLLADA name gets a COLLADA document with the selection's lightmaps;
  // any other name a component file.
  const HRESULT result = IsColladaName(path)
                             ? SaveDaeSelection(path, m_Scene.get(), selected, m_Shell.Engine(), m_Shell.SceneCallBack())
                             : m_Scene->ExportNodeAsComponent(path, group.get(), viewer);
  if (result < 0) Tell(kSaveFailed);
}

// ---- change notices ------------------------------------------------------------------

void CTirSoftDoc::OnChange(DWORD flags) {
  auto* viewer = m_Shell.Viewer();
  // The operation engine is not checked: the program edits without one
  // until the editing tools exist.
  if (!m_Scene || !m_Scene->HasRoot() || !viewer) return;
  if (flags == SceneChange::kAll) {
    SetModifiedFlag(false);
  } else if ((flags & (kSelectionChange | kMaterialChange)) == 0) {
    SetModifiedFlag(true);
  }
}

void CTirSoftDoc::SetModifiedFlag(bool modified) {
  if (m_bModified == modified) return;
  m_bModified = modified;
  if (!m_bShowingLoad) m_Shell.DocumentTitleChanged();
}

void CTirSoftDoc::SetTitle(const std::string& title) {
  if (m_strTitle == title) return;
  m_strTitle = title;
  if (!m_bShowingLoad) m_Shell.DocumentTitleChanged();
}

std::string CTirSoftDoc::WindowTitle() const {
  const std::string name = m_strTitle.empty() ? AppString(kTitleUntitled) : m_strTitle;
  return name + (m_bModified ? "*" : "") + " - Tirvane 4.2";
}

// ---- the file commands -----------------------------------------------------------------

CRecentFiles CTirSoftDoc::Recent() const {
  TirvaneEngineAPI::iTirvaneEngine* engine = m_Shell.Engine();
  if (!engine) return CRecentFiles({}, {});
  return CRecentFiles([engine](const std::string& name) { return engine->GetRegString(name); },
                      [engine](const std::string& name, const std::string& value) { engine->SetRegString(name, value); });
}

std::vector<std::string> CTirSoftDoc::RecentFiles() const { return Recent().Entries(); }

bool CTirSoftDoc::SaveModified() {
  if (!m_bModified || !m_Scene) return true;
  const std::string name = m_strTitle.empty() ? AppString(kTitleUntitled) : m_strTitle;
  // A run with nobody to answer takes No: nothing is written unasked.
  const int answer = MessageBoxA(nullptr, Fill(kAskSaveChanges, name.c_str()).c_str(), NoticeCaption().c_str(),
                                 MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer == IDCANCEL) return false;
  return answer != IDYES || OnFileSave();
}

bool CTirSoftDoc::OnFileNew() { return SaveModified() && OnNewDocument(); }

bool CTirSoftDoc::OnFileOpen() {
  FileDialogRequest request;
  request.kind = FileDialogKind::kOpen;
  request.defaultExtension = "kqv";
  request.filter = AppString(kSceneFilter);
  std::string path;
  return m_Shell.ChooseFile(request, &path) && OpenFile(path);
}

bool CTirSoftDoc::OpenFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    const std::vector<std::string> recent = RecentFiles();
    if (std::find(recent.begin(), recent.end(), path) != recent.end()) {
      Recent().Remove(path);
      TellText(Fill(kRecentGone, path.c_str()));
    } else {
      TellReadFailure(path, std::strerror(ENOENT));
    }
    return false;
  }
  if (!SaveModified()) return false;
  // The question was answered: the open scene may be replaced unasked.
  const bool wasModified = m_bModified;
  SetModifiedFlag(false);
  const bool opened = OnOpenDocument(path);
  if (m_strPathName == path) {
    Recent().Add(path);
  } else if (wasModified && m_Scene) {
    SetModifiedFlag(true);
  }
  return opened;
}

bool CTirSoftDoc::OpenStartupFile(const std::string& path) {
  const bool opened = OnOpenDocument(path);
  if (opened && m_strPathName == path) Recent().Add(path);
  return opened;
}

bool CTirSoftDoc::SaveTo(const std::string& path) {
  if (!OnSaveDocument(path)) return false;
  Recent().Add(m_strPathName);
  return true;
}

bool CTirSoftDoc::OnFileSave() {
  if (!m_Scene) return false;
  return m_strPathName.empty() ? OnFileSaveAs() : SaveTo(m_strPathName);
}

bool CTirSoftDoc::OnFileSaveAs() {
  if (!m_Scene) return false;
  FileDialogRequest request;
  request.kind = FileDialogKind::kSave;
  request.defaultExtension = "kqv";
  std::string name = m_strTitle.empty() ? AppString(kTitleUntitled) : m_strTitle;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  request.defaultName = name;
  request.filter = AppString(kSceneFilter);
  std::string path;
  return m_Shell.ChooseFile(request, &path) && SaveTo(path);
}

bool CTirSoftDoc::OnFileClose() { return SaveModified() && OnNewDocument(); }
