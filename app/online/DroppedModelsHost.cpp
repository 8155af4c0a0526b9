#include "app/online/DroppedModelsHost.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/statusbr.h>

// The markers are drawn with the GL of the viewer's context.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/core/StatusBarMan.h"
#include "foundation/system/WebService.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "scenegraph/geometry/SGDebugDraw.h"

std::string ModelCacheFolder() {
  // Private: a folder that another user made (or a link he put there) in a
  // shared temporary folder is not used, so nobody can put a model in place
  // of a download, nor have the cache clearing delete files elsewhere.
  const std::string temp = GetTempFolder();
  std::string folder = PrivateFolderBelow(temp, {"tirvane-models", "tirvane-models-" + std::to_string(geteuid())});
  if (folder.empty()) {
    // Neither name is usable: a new folder of this process's own.
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> guard(lock);
    std::string& fresh = made[temp];
    if (fresh.empty()) {
      std::string pattern = temp + "tirvane-models-XXXXXX";
      if (mkdtemp(pattern.data())) fresh = pattern;
    }
    folder = fresh;
  }
  if (folder.empty()) {
    std::printf("no private folder for the downloaded models in %s\n", temp.c_str());
    return folder;
  }
  return folder + "/";
}

void DeleteCachedModels(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".cpk" && ext != ".kmz") continue;
    std::error_code removed;
    // A file in use stays; nothing is reported.
    std::filesystem::remove(it->path(), removed);
  }
}

namespace {
CDroppedModelsHost* g_pRunning = nullptr;
}  // namespace

CDroppedModelsHost::CDroppedModelsHost(IAppAccess& app) : m_App(app) { g_pRunning = this; }

CDroppedModelsHost::~CDroppedModelsHost() {
  if (g_pRunning == this) g_pRunning = nullptr;
  if (m_Queue) m_Queue->StopWorker();
}

CDroppedModelsHost* CDroppedModelsHost::Running() { return g_pRunning; }

ModelLibraryConfig CDroppedModelsHost::ReadConfig() {
  ModelLibraryConfig config;
  if (TirvaneEngineAPI::iTirvaneEngine* engine = m_App.GetEngine()) {
    config.host = engine->GetRegString(kModelLibraryHostSetting);
    DWORD port = 0;
    if (engine->GetRegDword(kModelLibraryPortSetting, &port) && port > 0 && port < 65536) config.port = int(port);
  }
  return config;
}

CDropDownloads& CDroppedModelsHost::EnsureQueue() {
  if (m_Queue) return *m_Queue;
  const ModelLibraryConfig config = ReadConfig();
  // The type query is the web service's call: stateless, safe on the worker.
  TypeQuery query = [](const std::string& body, std::string& reply, const std::string& host, int port,
                       const std::string& path, const std::string& verb) {
    return static_cast<long>(RemoteCall(body, reply, host, port, path, verb));
  };
  m_Queue = std::make_unique<CDropDownloads>(config, std::move(query), ModelCacheFolder());
  if (m_Limits) m_Queue->SetLimits(*m_Limits);
  m_Queue->SetWakeUp([] { wxWakeUpIdle(); });
  return *m_Queue;
}

void CDroppedModelsHost::SetLimits(const DownloadLimits& limits) {
  m_Limits = std::make_unique<DownloadLimits>(limits);
  if (m_Queue) m_Queue->SetLimits(limits);
}

bool CDroppedModelsHost::OnDrop(const std::string& url, POINT at) {
  TirvaneEngineAPI::IScene* scene = m_App.GetScene();
  TirvaneEngineAPI::ISceneViewer* viewer = m_App.GetViewer();
  SGHit hit;
  if (scene && viewer) scene->PickAtScreen(at.x, at.y, &hit, viewer, true, -1.0f);
  // Without a private folder to keep them nothing is downloaded.
  const bool queued = !EnsureQueue().Folder().empty() && m_Queue->QueueDroppedUrl(url, hit.m_vPos);
  if (queued) OnFrame();
  return queued;
}

void CDroppedModelsHost::OnFrame() {
  if (!m_Queue) return;
  TirvaneEngineAPI::IScene* scene = m_App.GetScene();
  TirvaneEngineAPI::ISceneViewer* viewer = m_App.GetViewer();
  m_Queue->ImportDownloaded(
      [&](const std::string& path, const VERTEX3D& at) {
        VERTEX3D position = at;
        return scene && scene->InsertComponent(path, viewer ? viewer->GetOperaEngine() : nullptr, false, &position) >= 0;
      },
      [] { MessageBoxA(nullptr, AppString(322).c_str(), NoticeCaption().c_str(), MB_OK | MB_ICONINFORMATION); });
  CStatusBarMan* bar = CStatusBarMan::getSingletonPtr();
  if (!bar) return;
  const std::string error = m_Queue->TakeLastError();
  if (!error.empty()) {
    bar->SetInfoText(FormatAppString(316, error.c_str()));
    m_ShownLabel.clear();
    return;
  }
  const CDropDownloads::Progress progress = m_Queue->GetProgress();
  if (!progress.active) {
    if (!m_ShownLabel.empty()) bar->SetProgressPos(0.0f);
    m_ShownLabel.clear();
    return;
  }
  // The gauge with the count of models on their way beside it.
  bar->SetProgressPos(progress.current);
  bar->ShowStatusBar();
  const std::string label = FormatAppString(317, static_cast<int>(progress.queued)) + "--";
  wxStatusBar* field = bar->GetStatusBar();
  if (field && field->GetStatusText(0) != wxString::FromUTF8(label)) field->SetStatusText(wxString::FromUTF8(label), 0);
  m_ShownLabel = label;
}

void CDroppedModelsHost::DrawDropMarkers() {
  TirvaneEngineAPI::IScene* scene = m_App.GetScene();
  TirvaneEngineAPI::ISceneViewer* viewer = m_App.GetViewer();
  if (!m_Queue || !scene || !viewer) return;
  bool any = false;
  m_Queue->ForEachMarker([&](const VERTEX3D&, bool) { any = true; });
  if (!any) return;
  const float h = 0.02f * scene->GetRadius();
  const MATH_LIB::Matrixd projection = viewer->GetProjectionMatrix();
  const MATH_LIB::Matrixd view = viewer->GetViewMatrix();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(projection.ptr());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(view.ptr());
  glUseProgram(0);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  // Seen through what stands in front of them.
  glDisable(GL_DEPTH_TEST);
  m_Queue->ForEachMarker([h](const VERTEX3D& at, bool finished) {
    if (finished) {
      glColor3f(0.0f, 1.0f, 0.0f);
    } else {
      glColor3f(1.0f, 0.0f, 0.0f);
    }
    drawBox(at - VERTEX3D(h, h, h), at + VERTEX3D(h, h, h), false);
  });
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  glColor3f(1.0f, 1.0f, 1.0f);
}

bool CDroppedModelsHost::IsModelLink(const std::string& url) { return IsModelLibraryUrl(ReadConfig(), url); }

bool CDroppedModelsHost::QueueLink(const std::string& url) {
  TirvaneEngineAPI::ISceneViewer* viewer = m_App.GetViewer();
  POINT centre{0, 0};
  if (viewer) centre = POINT{viewer->GetRenderWidth() / 2, viewer->GetRenderHeight() / 2};
  return OnDrop(url, centre);
}

void CDroppedModelsHost::ClearCache() {
  if (m_Queue) m_Queue->StopWorker();
  DeleteCachedModels(ModelCacheFolder());
  // The models still queued go on; without this they would wait, marked and
  // counted in the status bar, until the next drop.
  if (m_Queue) m_Queue->ResumeWorker();
}

bool CDroppedModelsHost::Busy() const { return m_Queue && m_Queue->GetProgress().active; }

void CDroppedModelsHost::CancelDownloads() {
  if (m_Queue) m_Queue->CancelDownloads();
  m_ShownLabel.clear();
  if (CStatusBarMan* bar = CStatusBarMan::getSingletonPtr()) {
    bar->SetProgressPos(0.0f);
    bar->SetInfoText(AppString(323));
  }
}
