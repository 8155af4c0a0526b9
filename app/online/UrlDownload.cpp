#include "app/online/UrlDownload.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The transfer's state shared with libcurl's callbacks.
struct Transfer {
  FILE* file = nullptr;
  int64_t written = 0;
  int64_t maxBytes = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  bool cancelled = false;
  const DownloadProgress* progress = nullptr;
};

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->written + static_cast<int64_t>(n) > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  if (std::fwrite(data, 1, n, t->file) != n) {
    t->writeFailed = true;
    return 0;
  }
  t->written += static_cast<int64_t>(n);
  return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->progress && *t->progress && !(*t->progress)(now, total)) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

// A temporary file beside the destination, private to the user.
std::string MakeTemporaryBeside(const std::string& destination, int* fd) {
  std::vector<char> name(destination.begin(), destination.end());
  const char suffix[] = ".XXXXXX.part";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the NUL
  *fd = mkstemps(name.data(), 5);
  return *fd < 0 ? std::string() : std::string(name.data());
}

DownloadOutcome Failed(DownloadStatus status, std::string message) {
  DownloadOutcome out;
  out.status = status;
  out.message = std::move(message);
  return out;
}

DownloadOutcome Classify(CURLcode rc, long httpStatus, const Transfer& t, const DownloadLimits& limits) {
  if (t.cancelled || rc == CURLE_ABORTED_BY_CALLBACK) return Failed(DownloadStatus::kCancelled, "cancelled");
  if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
    return Failed(DownloadStatus::kTooLarge,
                  "the file is larger than the limit of " + std::to_string(limits.maxBytes >> 20) + " MiB");
  if (rc == CURLE_OPERATION_TIMEDOUT)
    return Failed(DownloadStatus::kStalled,
                  "the server sent nothing for " + std::to_string(limits.stallSeconds) + " seconds");
  if (t.writeFailed) return Failed(DownloadStatus::kFailed, std::string("the file cannot be written: ") + std::strerror(errno));
  if (rc == CURLE_HTTP_RETURNED_ERROR)
    return Failed(DownloadStatus::kFailed, "the server answered with status " + std::to_string(httpStatus));
  if (rc != CURLE_OK) return Failed(DownloadStatus::kFailed, curl_easy_strerror(rc));
  if (httpStatus >= 400 || httpStatus == 0)
    return Failed(DownloadStatus::kFailed, "the server answered with status " + std::to_string(httpStatus));
  DownloadOutcome out;
  out.status = DownloadStatus::kDone;
  out.bytes = t.written;
  return out;
}

void SetOptions(CURL* c, CURLU* url, Transfer& t, const DownloadLimits& limits) {
  curl_easy_setopt(c, CURLOPT_CURLU, url);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteChunk);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

std::unique_ptr<CURLU, CurlDeleter> ParseUrl(const std::string& url) {
  if (url.empty() || std::any_of(url.begin(), url.end(), [](unsigned char ch) { return ch <= 0x20 || ch == 0x7F; }))
    return nullptr;
  std::unique_ptr<CURLU, CurlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return nullptr;
  const bool web = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
  curl_free(scheme);
  return web ? std::move(parsed) : nullptr;
}

}  // namespace

bool IsDownloadableUrl(const std::string& url) {
  InitCurlOnce();
  return ParseUrl(url) != nullptr;
}

DownloadOutcome DownloadUrlToFile(const std::string& url, const std::string& destination,
                                  const DownloadLimits& limits, const DownloadProgress& progress) {
  InitCurlOnce();
  auto parsed = ParseUrl(url);
  if (!parsed) return Failed(DownloadStatus::kRefusedAddress, "the address is not an http or https address");
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Failed(DownloadStatus::kFailed, "the network library cannot start");
  int fd = -1;
  const std::string temporary = MakeTemporaryBeside(destination, &fd);
  if (fd < 0) return Failed(DownloadStatus::kFailed, destination + ": " + std::strerror(errno));
  Transfer t;
  t.file = fdopen(fd, "wb");
  if (!t.file) {
    close(fd);
    std::remove(temporary.c_str());
    return Failed(DownloadStatus::kFailed, destination + ": " + std::strerror(errno));
  }
  t.maxBytes = limits.maxBytes;
  t.progress = &progress;
  SetOptions(curl.get(), parsed.get(), t, limits);
  const CURLcode rc = curl_easy_perform(curl.get());
  long httpStatus = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &httpStatus);
  const bool closed = std::fclose(t.file) == 0;
  if (!closed) t.writeFailed = true;
  DownloadOutcome out = Classify(rc, httpStatus, t, limits);
  if (out.status == DownloadStatus::kDone && std::rename(temporary.c_str(), destination.c_str()) != 0)
    out = Failed(DownloadStatus::kFailed, destination + ": " + std::strerror(errno));
  if (out.status != DownloadStatus::kDone) std::remove(temporary.c_str());
  return out;
}
