// The bundled sample scene, baked (direct light at the lowest lightmap
// density), exported and read back by the system's own COLLADA loader and by
// pycollada: the same occurrences, triangles, coordinates, lightmaps and
// colours, and every lightmap image beside the document at its size.

#include <GL/glew.h>

#include "DaeExportTestScene.h"
#include "GlTestContext.h"
#include "bake/BakingProfile.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "exchange/DaePlugin.h"

using namespace dae_export_test;
using RavelPipeline::CPipeline;

TEST(DaeSampleExport, TheBakedSampleSceneComesBackThroughBothReaders) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<SceneData> scene = new SceneData(dae_test::Engine(), nullptr);
  bool noView = false;
  ASSERT_EQ(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
  ref_pointer<CPipeline> pipeline = new CPipeline(scene.get(), nullptr, nullptr);
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = pipeline->CreateProfile();
  profile->SetProfie(profile->GetFastProcessMode(), 0, profile->GetRenderingProfile());
  ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
  ASSERT_EQ(pipeline->RunInputStages(profile.get()), 0);
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  for (int steps = 0; pipeline->Generate(0.05f) != TirvaneEngineAPI::kBakeFinished && steps < 100000; ++steps) {
  }

  const std::string dir = testing_support::MakeTempSubdir("sample-export");
  std::string error;
  ASSERT_EQ(SaveDaeFile(dir + "house.dae", scene.get(), dae_test::Engine(), nullptr, &error), 0) << error;
  const std::vector<Occurrence> expected = Occurrences(scene->GetRoot());
  size_t baked = 0;
  for (const Occurrence& o : expected) baked += o.lightmapTexture != nullptr;
  ASSERT_GT(baked, expected.size() / 2) << "the bake gave the sample few lightmaps";

  ref_pointer<CDaeLoader> loader = new CDaeLoader(dae_test::Engine(), nullptr);
  ASSERT_TRUE(loader->Load((dir + "house.dae").c_str(), nullptr)) << loader->GetError();
  ref_pointer<SGNode> imported = loader->GetRoot();
  ASSERT_NE(imported.get(), nullptr);
  ExportedTotals totals;
  ExpectSameOccurrences(expected, Occurrences(imported.get()), totals);

  ExpectIndependentReaderAgrees(dir + "house.dae", expected, totals);
}
