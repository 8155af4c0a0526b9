#include "BakeParts.h"

#include <mutex>

namespace RavelPipeline {
namespace {

std::mutex& PartsMutex() {
  static std::mutex mutex;
  return mutex;
}

BakeParts& PartsRegistry() {
  static BakeParts parts;
  return parts;
}

}  // namespace

void RegisterBakeParts(const std::function<void(BakeParts&)>& edit) {
  std::lock_guard<std::mutex> lock(PartsMutex());
  edit(PartsRegistry());
}

BakeParts RegisteredBakeParts() {
  std::lock_guard<std::mutex> lock(PartsMutex());
  return PartsRegistry();
}

TirvaneEngineAPI::CGenerateStage* MakeStage(const StageRequest& request) {
  const BakeParts::StageFactory factory = RegisteredBakeParts().createStage[static_cast<int>(request.kind)];
  return factory ? factory(request) : nullptr;
}

int CountEnabledLights(TirvaneEngineAPI::IScene* scene) {
  if (!scene) return 0;
  const auto counter = RegisteredBakeParts().countEnabledLights;
  return counter ? counter(*scene) : 0;
}

}  // namespace RavelPipeline
