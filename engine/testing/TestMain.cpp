// Shared main of the test binaries: every test process gets its own scratch
// folder and its own settings and cache folders, so tests never touch the
// user's files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace testing_support {
void InitTestTempDir();
void RemoveTestTempDir();
}  // namespace testing_support

#ifdef TIRVANE_SANITIZED
// The leak checker does not follow the dynamic TLS of libraries loaded at run
// time: the GL driver's blocks were recorded with ranges that do not exist
// (starting a few kilobytes above address zero) and the checker's tracer
// faulted on them after the tests had passed. Leak checking itself stays on.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::InitTestTempDir();
  const std::string config = testing_support::MakeTempSubdir("config");
  setenv("TIRVANE_CONFIG_DIR", config.c_str(), 1);
  setenv("TIRVANE_CACHE_DIR", testing_support::MakeTempSubdir("cache").c_str(), 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int rc = RUN_ALL_TESTS();
  testing_support::RemoveTestTempDir();
  return rc;
}
