// Shared main of the test binaries: every test process gets its own scratch
// folder and its own settings folder, so tests never touch the user's files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

#ifdef TIRVANE_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace testing_support {
void InitTestTempDir();
void RemoveTestTempDir();
}  // namespace testing_support

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::InitTestTempDir();
  const std::string config = testing_support::MakeTempSubdir("config");
  setenv("TIRVANE_CONFIG_DIR", config.c_str(), 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int rc = RUN_ALL_TESTS();
  testing_support::RemoveTestTempDir();
#ifdef TIRVANE_SANITIZED
  // The leak check runs here, while every thread of the process (GL driver
  // workers, library thread pools) is idle and every library is loaded, and
  // not during exit, when static destructors and exit handlers join those
  // threads and unload the GL driver while the checker stops the world. The
  // check at exit is then skipped; a leak still fails the process.
  __lsan_do_leak_check();
#endif
  return rc;
}
