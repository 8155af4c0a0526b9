#pragma once
// Models dropped from the model library onto the 3D view: one worker thread
// asks the library server what kind of file a dropped address delivers,
// downloads it into the temporary folder and hands it back; the UI thread
// inserts each finished model into the scene at the point where it was
// dropped, and shows the progress in the status bar.
//
// Threads: QueueDroppedUrl, ImportDownloaded, UpdateDownloadProgress,
// CancelDownloads, StopWorker and the destructor on the UI thread; the
// worker runs the type query and the download. One mutex guards the three
// item holders and the stop flag; it is never held during network calls.

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "app/online/UrlDownload.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/MathLib.h"

// One dropped model.
class CDropedUrl : public Refobj {
 public:
  CDropedUrl(std::string url, VERTEX3D position) : m_strUrl(std::move(url)), m_vPosition(position) {}
  std::string m_strUrl;  // the local file path once downloaded
  VERTEX3D m_vPosition;  // world point under the drop
  float m_fProgress = 0.0f;
};

// Where the model library lives (settings "ModelLibraryHost" and
// "ModelLibraryPort"); an empty host accepts no address.
struct ModelLibraryConfig {
  std::string host;
  int port = 8787;
};

// The type query: (body, reply, host, port, path, verb), as the web
// service's RemoteCall.
using TypeQuery = std::function<long(const std::string&, std::string&, const std::string&, int, const std::string&,
                                     const std::string&)>;

// The local file of an address: folder + N + "." + type, N made from the
// address's MD5 text encoded once more in Base64 (with '-' and '_' in place
// of '+' and '/', so that it is one file name).
std::string DroppedModelFileName(const std::string& folder, const std::string& url, const std::string& type);

// Whether a dropped address is a member page of the library.
bool IsModelLibraryUrl(const ModelLibraryConfig& config, const std::string& url);

class CDropDownloads {
 public:
  CDropDownloads(ModelLibraryConfig config, TypeQuery query, std::string folder);
  ~CDropDownloads();
  CDropDownloads(const CDropDownloads&) = delete;
  CDropDownloads& operator=(const CDropDownloads&) = delete;

  void SetLimits(const DownloadLimits& limits);
  // Called by the worker when something changed that the UI shows (wakes an
  // idle loop); must be safe from any thread.
  void SetWakeUp(std::function<void()> wake) { m_Wake = std::move(wake); }

  // Queues an accepted address with its world drop point; false (and
  // nothing changes) for any other address.
  bool QueueDroppedUrl(const std::string& url, const VERTEX3D& position);

  // Hands every finished item to insert (local path, position) in
  // completion order; insert returns whether the model was inserted.
  // failed is called for each item that was not.
  void ImportDownloaded(const std::function<bool(const std::string&, const VERTEX3D&)>& insert,
                        const std::function<void()>& failed);

  struct Progress {
    bool active = false;     // items queued or finished
    size_t queued = 0;
    float current = 0.0f;    // 0..1 of the current item
  };
  Progress GetProgress() const;
  // The reason the last download failed, with its address, once; empty
  // when none failed since the last call. A cancel is no failure.
  std::string TakeLastError();
  // The markers: queued items red, finished items green.
  void ForEachMarker(const std::function<void(const VERTEX3D&, bool finished)>& draw) const;

  void StopWorker();
  // Starts a worker again for the items still queued after StopWorker (none:
  // nothing happens), so that they do not wait for the next drop.
  void ResumeWorker();
  // Stops the worker and forgets every item.
  void CancelDownloads();
  bool IsWorkerRunning() const;
  // The folder the models are downloaded into.
  const std::string& Folder() const { return m_Folder; }

 private:
  void StartWorker();
  void WorkerThreadProc();
  void DownloadItem(const ref_pointer<CDropedUrl>& item);
  bool IsStopRequested() const;
  void SetItemProgress(int64_t received, int64_t total);
  void Wake() const;

  ModelLibraryConfig m_Config;
  TypeQuery m_Query;
  std::string m_Folder;
  DownloadLimits m_Limits;
  std::function<void()> m_Wake;

  mutable std::mutex m_Lock;
  std::condition_variable m_QueueEvent;
  std::thread m_Worker;
  bool m_bStop = false;
  std::list<ref_pointer<CDropedUrl>> m_Queue;
  ref_pointer<CDropedUrl> m_Current;
  std::list<ref_pointer<CDropedUrl>> m_Finished;
  std::string m_LastError;
};
