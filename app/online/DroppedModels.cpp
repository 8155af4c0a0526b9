#include "app/online/DroppedModels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>

#include "foundation/text/Encodings.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The upper-case last three characters of the reply; empty when shorter.
std::string TypeOfReply(const std::string& reply) {
  const std::string text = Trimmed(reply);
  if (text.size() < 3) return {};
  std::string type = text.substr(text.size() - 3);
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type;
}

}  // namespace

std::string DroppedModelFileName(const std::string& folder, const std::string& url, const std::string& type) {
  const std::string digest = MD5Codec(url);
  std::string name = Base64Encode(digest.data(), digest.size());
  std::replace(name.begin(), name.end(), '+', '-');
  std::replace(name.begin(), name.end(), '/', '_');
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name + "." + type;
}

bool IsModelLibraryUrl(const ModelLibraryConfig& config, const std::string& url) {
  if (config.host.empty()) return false;
  const std::string prefix = "http://" + config.host + ":" + std::to_string(config.port) + "/member/";
  return url.compare(0, prefix.size(), prefix) == 0 && url.find("member=do") != std::string::npos &&
         IsDownloadableUrl(url);
}

CDropDownloads::CDropDownloads(ModelLibraryConfig config, TypeQuery query, std::string folder)
    : m_Config(std::move(config)), m_Query(std::move(query)), m_Folder(std::move(folder)) {}

CDropDownloads::~CDropDownloads() { StopWorker(); }

void CDropDownloads::SetLimits(const DownloadLimits& limits) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Limits = limits;
}

bool CDropDownloads::QueueDroppedUrl(const std::string& url, const VERTEX3D& position) {
  if (!IsModelLibraryUrl(m_Config, url)) return false;
  ref_pointer<CDropedUrl> item(new CDropedUrl(url, position));
  std::lock_guard<std::mutex> lock(m_Lock);
  StartWorker();
  m_Queue.push_back(item);
  m_QueueEvent.notify_one();
  return true;
}

// Called with the lock held.
void CDropDownloads::StartWorker() {
  m_bStop = false;
  if (!m_Worker.joinable()) m_Worker = std::thread([this] { WorkerThreadProc(); });
}

void CDropDownloads::WorkerThreadProc() {
  for (;;) {
    ref_pointer<CDropedUrl> item;
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      m_QueueEvent.wait(lock, [this] { return m_bStop || !m_Queue.empty(); });
      if (m_bStop) return;
      item = m_Queue.front();
    }
    DownloadItem(item);
    Wake();
  }
}

void CDropDownloads::DownloadItem(const ref_pointer<CDropedUrl>& item) {
  std::string url;
  DownloadLimits limits;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Current = item;
    url = item->m_strUrl;
    limits = m_Limits;
  }
  std::string reply;
  m_Query("CheckExtName=1", reply, m_Config.host, m_Config.port, url.substr(url.find("/member/")), "POST");
  const std::string type = TypeOfReply(reply);
  const std::string local = DroppedModelFileName(m_Folder, url, type.empty() ? "" : type);
  bool success = true;
  std::string error;
  if (type == "CPK" || type == "KMZ") {
    std::error_code ec;
    if (!std::filesystem::exists(local, ec)) {
      const std::string source = url.substr(0, url.find(';')) + "&FromApp=Tirvane30";
      const DownloadOutcome outcome = DownloadUrlToFile(source, local, limits, [this](int64_t received, int64_t total) {
        SetItemProgress(received, total);
        return !IsStopRequested();
      });
      if (outcome.status != DownloadStatus::kDone) error = outcome.message;
    }
    success = std::filesystem::exists(local, ec) && error.empty();
    if (!success && error.empty()) error = "the file did not arrive";
  }
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Queue.remove(item);
  if (success) {
    item->m_strUrl = local;
    m_Finished.push_back(item);
  } else if (!m_bStop) {
    m_LastError = url + ": " + error;
  }
  m_Current = nullptr;
}

bool CDropDownloads::IsStopRequested() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bStop;
}

// With a size the server announced the bar shows the share received;
// without one it runs from 0 to 1 once per MiB.
void CDropDownloads::SetItemProgress(int64_t received, int64_t total) {
  const float value = total > 0 ? static_cast<float>(static_cast<double>(received) / static_cast<double>(total))
                                : static_cast<float>(received % kMiB) / static_cast<float>(kMiB);
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!std::isfinite(value) || !m_Current) return;
    if (m_Current->m_fProgress == value) return;
    m_Current->m_fProgress = value;
  }
  Wake();
}

void CDropDownloads::Wake() const {
  if (m_Wake) m_Wake();
}

void CDropDownloads::ImportDownloaded(const std::function<bool(const std::string&, const VERTEX3D&)>& insert,
                                      const std::function<void()>& failed) {
  for (;;) {
    std::string path;
    VERTEX3D position;
    ref_pointer<CDropedUrl> item;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      if (m_Finished.empty()) return;
      item = m_Finished.front();
      path = item->m_strUrl;
      position = item->m_vPosition;
    }
    const bool inserted = insert(path, position);
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Finished.remove(item);
    }
    if (!inserted && failed) failed();
  }
}

CDropDownloads::Progress CDropDownloads::GetProgress() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  Progress p;
  p.active = !m_Queue.empty() || !m_Finished.empty();
  p.queued = m_Queue.size();
  p.current = m_Current ? m_Current->m_fProgress : 0.0f;
  return p;
}

std::string CDropDownloads::TakeLastError() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return std::exchange(m_LastError, std::string());
}

void CDropDownloads::ForEachMarker(const std::function<void(const VERTEX3D&, bool)>& draw) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  for (const auto& item : m_Queue) draw(item->m_vPosition, false);
  for (const auto& item : m_Finished) draw(item->m_vPosition, true);
}

void CDropDownloads::StopWorker() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Worker.joinable()) return;
    m_bStop = true;
    m_QueueEvent.notify_all();
  }
  m_Worker.join();
}

void CDropDownloads::ResumeWorker() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Queue.empty()) return;
  StartWorker();
  m_QueueEvent.notify_one();
}

void CDropDownloads::CancelDownloads() {
  StopWorker();
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Queue.clear();
  m_Finished.clear();
  m_Current = nullptr;
}

bool CDropDownloads::IsWorkerRunning() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Worker.joinable();
}
