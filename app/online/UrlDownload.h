#pragma once
// One download of a web address into a file, over libcurl: http and https
// only (also after a redirect), TLS peers verified, a few redirects at most,
// a size limit, a stall limit, and the data written to a temporary file in
// the destination's folder that is renamed to the destination only when the
// transfer is complete. The address goes to libcurl as data; nothing is
// ever run through a shell.
//
// Threads: any; one call blocks its thread until the transfer ends.

#include <cstdint>
#include <functional>
#include <string>

struct DownloadLimits {
  int64_t maxBytes = int64_t{512} << 20;  // a larger body is refused
  long stallSeconds = 30;                 // no byte for this long ends the transfer
  long connectSeconds = 20;
  long maxRedirects = 3;
};

enum class DownloadStatus { kDone, kRefusedAddress, kTooLarge, kStalled, kCancelled, kFailed };

struct DownloadOutcome {
  DownloadStatus status = DownloadStatus::kFailed;
  std::string message;  // why it failed, for the user; empty when done
  int64_t bytes = 0;
};

// Called with the bytes received and the size the server announced (0 when
// none); returning false cancels the transfer.
using DownloadProgress = std::function<bool(int64_t received, int64_t total)>;

// True for an absolute http or https address that libcurl parses and that
// holds no blank or control character.
bool IsDownloadableUrl(const std::string& url);

// Downloads url into destination. On any failure the destination is left
// as it was and no temporary file remains.
DownloadOutcome DownloadUrlToFile(const std::string& url, const std::string& destination,
                                  const DownloadLimits& limits, const DownloadProgress& progress);
