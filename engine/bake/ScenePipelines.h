#pragma once
// Which pipeline bakes a scene: the last bound to it that is still alive.
// CPipeline binds itself to its scene at construction and unbinds at its
// end; the scene file asks for the pipeline whose stages it saves and loads.
// Threads: any (one lock).

class SceneData;

namespace RavelPipeline {

class CPipeline;

void BindScenePipeline(SceneData* scene, CPipeline* pipeline);
void UnbindScenePipeline(CPipeline* pipeline);
// Null when no live pipeline is bound to the scene.
CPipeline* ScenePipeline(const SceneData* scene);

}  // namespace RavelPipeline
