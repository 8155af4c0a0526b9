#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/TestSupport.h"

namespace {

using testing_support::RunProgram;

const char* kOutsideProgram = R"(#include "root/TirvaneEngine.h"

#include <cstdio>

int main() {
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  if (!engine || engine != InitGlobalEngineObject(nullptr)) return 10;
  if (!engine->GetMemManager() || !engine->GetPluginManager()) return 11;
  if (engine->GetDataName("door") != "door_Dm") return 12;
  RenderingParam view;
  view.SetDeferredHDR(true);
  if (!view.IsPostHDR() || view.FieldOfView != 37.0f) return 13;
  BakingParam bake;
  if (bake.GenOutTextureFormatByMask() != 0x803C) return 14;
  if (engine->SetRegInt("AutoSave", 1) != 0 || engine->GetRegInt("AutoSave") != 1) return 15;
  ref_pointer<TirvaneEngineAPI::IBakeEngine> baker = engine->CreateBakeEngine(nullptr, nullptr);
  if (!baker) return 16;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = baker->CreateProfile();
  profile->SetProfie(4, 2);
  if (profile->GetInitProfile() != 2 || profile->GetRenderingProfile() != 3) return 17;
  if (baker->Generate(0.02f) != TirvaneEngineAPI::kBakeFinished || baker->IsPaused()) return 18;
  ref_pointer<TirvaneEngineAPI::ISceneViewer> viewer = engine->CreateSceneViewer(nullptr, nullptr);
  if (!viewer || !viewer->GetCameraControl() || viewer->GetCameraControl()->IsWalkMode()) return 19;
  viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);  // no scene: nothing changes
  if (viewer->GetCameraControl()->IsWalkMode()) return 20;
  printf("outside program: %s\n", MD5Codec("").c_str());
  return 0;
}
)";

TEST(PublicHeaderTest, AProgramOutsideTheTreeBuildsAgainstTheEngineAndRuns) {
  const std::string dir = testing_support::MakeTempSubdir("outside");
  const std::string program = testing_support::BuildOutsideProgram(kOutsideProgram, dir);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(RunProgram({program}), 0);
}

}  // namespace
