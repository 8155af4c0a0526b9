// vantor-make-package <program folder> <scene.kqv> <package>: packs the
// launcher, the viewer and its libraries from the program folder with the
// scene into one package, as the main program's package writer does.

#include <cstdio>
#include <string>

#include "platform/ViewerPackage.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <program folder> <scene.kqv> <package>\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string scene = argv[2];
  const size_t slash = scene.rfind('/');
  const std::string sceneFolder = slash == std::string::npos ? std::string("./") : scene.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? scene : scene.substr(slash + 1);
  const std::string extension = ".kqv";
  if (base.size() <= extension.size() || base.compare(base.size() - extension.size(), extension.size(), extension) != 0) {
    std::fprintf(stderr, "%s: the scene must be a %s file\n", argv[0], extension.c_str());
    return 2;
  }
  base.resize(base.size() - extension.size());
  const auto sources = ViewerPackage::ViewerPackageSources(folder, sceneFolder, base);
  std::string message;
  const bool written = ViewerPackage::PrepareEntries(sources, message) &&
                       ViewerPackage::WritePackage(sources, argv[3], message, [](int done, int total) {
                         std::printf("%d/%d\n", done, total);
                       });
  if (!written) std::fprintf(stderr, "%s: %s\n", argv[0], message.c_str());
  return written ? 0 : 1;
}
