#include "app/frame/GenExe.h"

#include "app/core/AppStrings.h"
#include "platform/Paths.h"
#include "platform/ViewerPackage.h"

namespace {

constexpr unsigned kStrSavingFailed = 473;
constexpr unsigned kStrCompleted = 57349;
constexpr unsigned kStrAskOpen = 449;
// The base name of a scene that has no file name of its own yet.
constexpr const char* kUnnamedBase = "UnNamed";

}  // namespace

std::string PackageBaseName(const std::string& sceneFileName) {
  const std::string name = GetFileNameFromPath(sceneFileName);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

GenExeResult RunGenExe(const GenExeSteps& steps) {
  std::string base = PackageBaseName(steps.sceneFileName);
  if (base.empty()) base = kUnnamedBase;
  const std::optional<std::string> output = steps.choosePath(base + ".exe");
  if (!output) return GenExeResult::kCancelled;
  if (steps.saveScene(steps.tempFolder + base + ".kqv") != 0) {
    steps.notice(AppString(kStrSavingFailed));
    return GenExeResult::kSaveFailed;
  }
  const auto sources = ViewerPackage::ViewerPackageSources(steps.programFolder, steps.tempFolder, base);
  std::string message;
  if (!ViewerPackage::PrepareEntries(sources, message)) {
    steps.notice(message);
    return GenExeResult::kEntryMissing;
  }
  if (!ViewerPackage::WritePackage(sources, *output, message, steps.progress)) {
    steps.notice(message);
    return GenExeResult::kWriteFailed;
  }
  if (steps.ask && steps.ask(AppString(kStrCompleted) + "\n" + *output + "\n" + AppString(kStrAskOpen)) && steps.run) {
    steps.run(*output);
  }
  return GenExeResult::kWritten;
}
