#include "viewer/VideoCompression.h"

#include <mutex>

namespace {
std::mutex g_chooserMutex;
AVICompressChooser g_chooser;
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
