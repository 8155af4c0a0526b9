#include "viewer/VideoCompression.h"

#include <mutex>

namespace {
std::mutex g_chooserMutex;
AVICompressChooser g_chooser;
VideoExportStopQuery g_stopQuery;
}  // namespace

AVICompressChooser SetAVICompressChooser(AVICompressChooser chooser) {
  std::lock_guard<std::mutex> lock(g_chooserMutex);
  AVICompressChooser previous = std::move(g_chooser);
  g_chooser = std::move(chooser);
  return previous;
}

bool ChooseAVICompressOptions(HWND owner, AVICompressOptions& options) {
  AVICompressChooser chooser;
  {
    std::lock_guard<std::mutex> lock(g_chooserMutex);
    chooser = g_chooser;
  }
  return !chooser || chooser(owner, options);
}

VideoExportStopQuery SetVideoExportStopQuery(VideoExportStopQuery query) {
  std::lock_guard<std::mutex> lock(g_chooserMutex);
  VideoExportStopQuery previous = std::move(g_stopQuery);
  g_stopQuery = std::move(query);
  return previous;
}

bool VideoExportStopRequested() {
  VideoExportStopQuery query;
  {
    std::lock_guard<std::mutex> lock(g_chooserMutex);
    query = g_stopQuery;
  }
  return query && query();
}
