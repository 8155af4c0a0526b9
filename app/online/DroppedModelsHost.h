#pragma once
// The program's side of dropped-model downloads: a text dropped on the 3D
// view is queued when it is a member page of the model library (settings
// "ModelLibraryHost" and "ModelLibraryPort", default port 8787), with the
// scene point under the drop; each rendered frame inserts what has arrived,
// shows the progress in the status bar and tells of a download that failed.
// The models are kept in a folder of their own below the temporary folder
// (ModelCacheFolder), which the online page's cache clearing empties.
//
// Threads: the UI thread; the downloads run on the queue's worker.

#include <memory>
#include <string>

#include "app/online/DroppedModels.h"
#include "platform/WinTypes.h"

class IAppAccess;

inline constexpr const char* kModelLibraryHostSetting = "ModelLibraryHost";
inline constexpr const char* kModelLibraryPortSetting = "ModelLibraryPort";

// The folder of the downloaded models: "tirvane-models/" below the temporary
// folder, made when missing, when it is a private folder of this user, else
// "tirvane-models-<uid>/" under the same rule, else a new private folder of
// this process; ends with '/'. "" when the temporary folder allows none.
std::string ModelCacheFolder();
// Deletes the files of the folder whose names end in ".cpk" or ".kmz",
// without regard to case; other files and sub-folders stay.
void DeleteCachedModels(const std::string& folder);

class CDroppedModelsHost {
 public:
  explicit CDroppedModelsHost(IAppAccess& app);
  ~CDroppedModelsHost();
  // The running program's (the last made that still exists), or null.
  static CDroppedModelsHost* Running();

  // A dropped text at a client point of the view: true when it was queued.
  bool OnDrop(const std::string& url, POINT at);
  // The per-frame work: import, progress, failures.
  void OnFrame();
  // Each frame after the scene is drawn and before it is shown: a box of
  // half size 0.02 x the scene's radius around every drop point, red while
  // its model is on its way, green once it arrived; the colour is left
  // white.
  void DrawDropMarkers();
  // Queues an address that was not dropped (a link of the online page),
  // for the point under the view's centre: true when it was queued.
  bool QueueLink(const std::string& url);
  // Whether an address is one the queue takes.
  bool IsModelLink(const std::string& url);
  // Stops the worker (a model on its way is cut off and forgotten), deletes
  // the cached models, then lets a new worker fetch the models still queued.
  void ClearCache();
  // Whether the loop should keep turning for the downloads.
  bool Busy() const;
  // Stops the worker and forgets every item ("Stopped" in the status bar).
  void CancelDownloads();
  // Tests: limits of later downloads.
  void SetLimits(const DownloadLimits& limits);
  CDropDownloads* Queue() { return m_Queue.get(); }

 private:
  CDropDownloads& EnsureQueue();
  ModelLibraryConfig ReadConfig();

  IAppAccess& m_App;
  std::unique_ptr<CDropDownloads> m_Queue;
  std::unique_ptr<DownloadLimits> m_Limits;
  std::string m_ShownLabel;
};
