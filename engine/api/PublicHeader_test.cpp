#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/TestSupport.h"
#include "platform/Paths.h"

namespace {

using testing_support::RunProgram;

const char* kOutsideProgram = R"(#include "api/TirvaneEngine.h"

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
  printf("outside program: %s\n", MD5Codec("").c_str());
  return 0;
}
)";

TEST(PublicHeaderTest, AProgramOutsideTheTreeBuildsAgainstTheEngineAndRuns) {
  const std::string dir = testing_support::MakeTempSubdir("outside");
  const std::string source = dir + "main.cpp";
  std::ofstream(source) << kOutsideProgram;
  const std::string bin = GetModulePath();  // beside libCorvex.so
  const std::string src = TIRVANE_SOURCE_DIR;
  std::vector<std::string> build = {TIRVANE_CXX, "-std=c++20", "-Wall", "-Wextra", "-I" + src, "-I" + src + "/engine",
                                    source, "-o", dir + "program", "-L" + bin, "-lCorvex", "-Wl,-rpath," + bin};
#ifdef TIRVANE_SANITIZED
  build.insert(build.begin() + 1, "-fsanitize=address,undefined");
#endif
  ASSERT_EQ(RunProgram(build), 0);
  EXPECT_EQ(RunProgram({dir + "program"}), 0);
}

}  // namespace
