#pragma once
// Which pipeline bakes a scene: the last bound to it that is still alive.
// The bake engine binds itself to its scene at construction and unbinds at
// its end; the scene file asks for the pipeline whose stages it saves and
// loads.
// Threads: any (one lock).

class SceneData;

namespace RavelPipeline {

class ILightMapPipeline;

void BindScenePipeline(SceneData* scene, ILightMapPipeline* pipeline);
void UnbindScenePipeline(ILightMapPipeline* pipeline);
// Null when no live pipeline is bound to the scene.
ILightMapPipeline* ScenePipeline(const SceneData* scene);

}  // namespace RavelPipeline
