#include "platform/FileDialog.h"

#include <utility>

namespace {

OpenFileHandler& Handler() {
  static OpenFileHandler handler;
  return handler;
}

}  // namespace

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler) { return std::exchange(Handler(), std::move(handler)); }

bool ShowOpenFileDialog(const std::string& filterName, const std::string& pattern, std::string& path) {
  const OpenFileHandler& handler = Handler();
  return handler ? handler(filterName, pattern, path) : false;
}
