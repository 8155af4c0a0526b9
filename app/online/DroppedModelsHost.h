#pragma once
// The program's side of dropped-model downloads: a text dropped on the 3D
// view is queued when it is a member page of the model library (settings
// "ModelLibraryHost" and "ModelLibraryPort", default port 8787), with the
// scene point under the drop; each rendered frame inserts what has arrived,
// shows the progress in the status bar and tells of a download that failed.
//
// Threads: the UI thread; the downloads run on the queue's worker.

#include <memory>
#include <string>

#include "app/online/DroppedModels.h"
#include "platform/WinTypes.h"

class IAppAccess;

inline constexpr const char* kModelLibraryHostSetting = "ModelLibraryHost";
inline constexpr const char* kModelLibraryPortSetting = "ModelLibraryPort";

class CDroppedModelsHost {
 public:
  explicit CDroppedModelsHost(IAppAccess& app) : m_App(app) {}
  ~CDroppedModelsHost();

  // A dropped text at a client point of the view: true when it was queued.
  bool OnDrop(const std::string& url, POINT at);
  // The per-frame work: import, progress, failures.
  void OnFrame();
  // Whether the loop should keep turning for the downloads.
  bool Busy() const;
  // Stops the worker and forgets every item ("Stopped" in the status bar).
  void CancelDownloads();
  // Tests: limits of later downloads.
  void SetLimits(const DownloadLimits& limits);
  CDropDownloads* Queue() { return m_Queue.get(); }

 private:
  CDropDownloads& EnsureQueue();

  IAppAccess& m_App;
  std::unique_ptr<CDropDownloads> m_Queue;
  std::unique_ptr<DownloadLimits> m_Limits;
  std::string m_ShownLabel;
};
