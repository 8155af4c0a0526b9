#include "lightmap/ScenePipelines.h"

#include <mutex>
#include <vector>

namespace RavelPipeline {

namespace {

struct BoundPipeline {
  const SceneData* scene;
  ILightMapPipeline* pipeline;
};

struct PipelineRegistry {
  std::mutex mutex;
  std::vector<BoundPipeline> bound;  // in binding order
};

PipelineRegistry& Pipelines() {
  static PipelineRegistry registry;
  return registry;
}

}  // namespace

void BindScenePipeline(SceneData* scene, ILightMapPipeline* pipeline) {
  if (!scene || !pipeline) return;
  PipelineRegistry& r = Pipelines();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.bound.push_back({scene, pipeline});
}

void UnbindScenePipeline(ILightMapPipeline* pipeline) {
  PipelineRegistry& r = Pipelines();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::erase_if(r.bound, [&](const BoundPipeline& b) { return b.pipeline == pipeline; });
}

ILightMapPipeline* ScenePipeline(const SceneData* scene) {
  PipelineRegistry& r = Pipelines();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto it = r.bound.rbegin(); it != r.bound.rend(); ++it)
    if (it->scene == scene) return it->pipeline;
  return nullptr;
}

}  // namespace RavelPipeline
