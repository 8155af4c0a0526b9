#pragma once
// Test support of the viewer's tests: the doubles, a viewer on the engine's
// off-screen context, the output of the independent readers, and vector
// comparisons.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "api/EngineRoot.h"
#include "foundation/core/MemManager.h"
#include "render/GLContext.h"
#include "viewer/SceneViewer.h"
#include "viewer/ViewerTestDoubles.h"

namespace viewer_testing {

// ---- a viewer on the engine's off-screen context ---------------------------------

// An engine root whose rendering context is the engine's own, made
// off-screen, and a viewer bound to it. The shared test context is made
// current again afterwards, for the other tests of the binary.
class OffscreenViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTirvaneEngine::Parts parts;
    parts.makeMemManager = false;
    parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    engine = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(engine.get());
    ASSERT_EQ(viewer->BindOffscreen(), S_OK);
  }
  void TearDown() override {
    viewer = nullptr;
    engine.reset();
    testing_support::GlTestContext restore;
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  std::unique_ptr<CTirvaneEngine> engine;
  ref_pointer<CSceneViewer> viewer;
};

// What a program writes to its standard output ("" when it cannot run).
inline std::string ProgramOutput(const std::vector<std::string>& args) {
  const std::string out = testing_support::MakeTempSubdir("output") + "stdout.txt";
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? testing_support::ReadFileBytes(out) : std::string();
}

inline void ExpectNear(const VERTEX3D& v, VERTEX3D expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

}  // namespace viewer_testing
