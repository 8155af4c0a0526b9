#include "app/online/DroppedModelsHost.h"

#include <wx/app.h>
#include <wx/statusbr.h>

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

CDroppedModelsHost::~CDroppedModelsHost() {
  if (m_Queue) m_Queue->StopWorker();
}

CDropDownloads& CDroppedModelsHost::EnsureQueue() {
  if (m_Queue) return *m_Queue;
  ModelLibraryConfig config;
  if (TirvaneEngineAPI::iTirvaneEngine* engine = m_App.GetEngine()) {
    config.host = engine->GetRegString(kModelLibraryHostSetting);
    DWORD port = 0;
    if (engine->GetRegDword(kModelLibraryPortSetting, &port) && port > 0 && port < 65536) config.port = int(port);
  }
  // The type query is the web service's call: stateless, safe on the worker.
  TypeQuery query = [](const std::string& body, std::string& reply, const std::string& host, int port,
                       const std::string& path, const std::string& verb) {
    return static_cast<long>(RemoteCall(body, reply, host, port, path, verb));
  };
  m_Queue = std::make_unique<CDropDownloads>(config, std::move(query), GetTempFolder());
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
  const bool queued = EnsureQueue().QueueDroppedUrl(url, hit.m_vPos);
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

bool CDroppedModelsHost::Busy() const { return m_Queue && m_Queue->GetProgress().active; }

void CDroppedModelsHost::CancelDownloads() {
  if (m_Queue) m_Queue->CancelDownloads();
  m_ShownLabel.clear();
  if (CStatusBarMan* bar = CStatusBarMan::getSingletonPtr()) {
    bar->SetProgressPos(0.0f);
    bar->SetInfoText(AppString(323));
  }
}
