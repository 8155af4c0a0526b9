// A direct-light bake on one thread and on several gives the same lightmaps
// texel for texel: the steps, the interpolating fetcher's passes and the
// groups' finishing filters may spread their work over any team. (The
// occlusion and path-tracing stages draw jittered directions from clock
// seeds, so no two of their bakes agree texel for texel.)

#include <omp.h>

#include <vector>

#include "bake/stages/DirectLightStage.h"
#include "bake/stages/StageTestScenes.h"
#include "api/ILightSourceMan.h"
#include "objects/lights/LightSources.h"

namespace {

using RavelPipeline::CGenerateStageLMDI;
using RavelPipeline::CGenerateStageMSLMDI;
using stage_test::BakeRig;

// Restores the team size of the calling thread when it ends.
class TeamSize {
 public:
  explicit TeamSize(int threads) : m_nWas(omp_get_max_threads()) { omp_set_num_threads(threads); }
  ~TeamSize() { omp_set_num_threads(m_nWas); }
  TeamSize(const TeamSize&) = delete;
  TeamSize& operator=(const TeamSize&) = delete;

 private:
  int m_nWas;
};

// A floor with a box on it and a wall beside it, lit by two point lights:
// shadows, shadow edges and slow gradients for the fetcher to interpolate.
void BuildRoom(BakeRig& rig) {
  rig.Add(stage_test::Sheet(VERTEX3D(0, 0, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 10, 0), 10, 10));
  rig.Add(stage_test::Sheet(VERTEX3D(0, 10, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 0, 4), 10, 4));
  rig.Add(stage_test::Box(VERTEX3D(3, 3, 0), VERTEX3D(6, 5, 1.5f), false));
  for (const VERTEX3D at : {VERTEX3D(5, 5, 3), VERTEX3D(1, 8, 2)}) {
    ref_pointer<SGNode> group = new SGNode();
    group->GetOrCreateTransform().makeTranslate(at);
    rig.Add(group);
    ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(), PixelFloat(1, 1, 1, 1), 20, 0, 1, 1);
    light->m_bParticipateInBake = true;
    group->Attatch(light.get(), rig.scene.get());
    rig.scene->GetLightSourceMan()->Add(light.get());
  }
}

// Band 1 of every covered texel of the room baked by the direct-light stage
// and its edge filter on `threads` threads, in short slices (many batches
// and passes per group), with the fetcher's first stride of 4.
std::vector<PixelFloat> BakeRoom(int threads) {
  const TeamSize team(threads);
  BakeRig rig;
  BuildRoom(rig);
  rig.Prepare();
  BakingParam& settings = rig.Settings();
  settings.FetchStep = 4;
  settings.InterpThreshold = 0.05f;
  settings.EdgeFilterOn = 1;
  rig.pipeline->RemoveGenerateStages(-1);
  rig.pipeline->AddGenerateStage(new CGenerateStageLMDI(&settings, rig.pipeline.get(), 1, 2, true, false));
  rig.pipeline->AddGenerateStage(new CGenerateStageMSLMDI(&settings, rig.pipeline.get()));
  std::vector<PixelFloat> out;
  if (rig.pipeline->StartAt(0) != 0) return out;
  for (int guard = 0; guard < 100000; ++guard)
    if (rig.pipeline->Generate(0.005f) == TirvaneEngineAPI::kBakeFinished) break;
  rig.ForEachTexel(
      [&](const DataRef& t, CLightMapInfo& record) { out.push_back(record.GetTexelColor(t.m_nRow, t.m_nCol, 1)); });
  return out;
}

TEST(StageThreads, ADirectBakeOnSeveralThreadsEqualsTheOneThreadBakeTexelForTexel) {
  const std::vector<PixelFloat> one = BakeRoom(1);
  ASSERT_GT(one.size(), 1000u);
  size_t lit = 0;
  for (const PixelFloat& p : one) lit += p.r > 0.0f;
  EXPECT_GT(lit, one.size() / 2);
  EXPECT_LT(lit, one.size());  // the box's shadow
  for (int threads : {3, 8}) {
    const std::vector<PixelFloat> many = BakeRoom(threads);
    ASSERT_EQ(many.size(), one.size()) << threads << " threads";
    for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(many[i], one[i]) << threads << " threads, texel " << i;
  }
}

}  // namespace
