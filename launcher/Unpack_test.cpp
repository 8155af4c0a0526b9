// The launcher: unpacking into the private folder and starting the viewer,
// hostile packages and planted links, the cache folder, and the static
// program itself run as the head of a package written by the writer.

#include "launcher/Unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "platform/PackageTestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using package_test::FakeEntry;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Records its arguments and the files beside it, then ends.
const char* const kFakeViewer = R"sh(#!/bin/sh
{ printf '%s\n' "$0" "$#" "$@"; ls "$(dirname "$0")"; } > "$TIRVANE_TEST_RECORD.part"
mv "$TIRVANE_TEST_RECORD.part" "$TIRVANE_TEST_RECORD"
)sh";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder, ec)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : ~0u;
}

class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempSubdir("unpack");
    cache = dir + "cache";
    unpack = cache + "/TirvanePlay/";
    outside = dir + "outside/";
    fs::create_directories(outside);
    record = dir + "record";
    setenv("TIRVANE_TEST_RECORD", record.c_str(), 1);
  }

  static std::vector<FakeEntry> GoodEntries() {
    return {{"strell", "launcher"},
            {"vantor", kFakeViewer},
            {"libCorvex.so", "engine library"},
            {"libHestra.so", "tips library"},
            {"tour.kqv", "PK scene archive"}};
  }

  // Writes the package and points `folder` at its own unpack folder.
  std::string WritePackage(const std::string& bytes) {
    const std::string path = dir + "tour";
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    folder = FolderOf(path);
    return path;
  }

  // The folder a package unpacks into: named by the first 32 hex digits of
  // the SHA-256 of its bytes, as an independent tool computes them.
  std::string FolderOf(const std::string& package) const {
    return unpack + CommandOutput("sha256sum '" + package + "'").substr(0, 32) + "/";
  }

  // Unpacks in this process and waits for the viewer; the launcher's message.
  bool Unpack(const std::string& package, std::string& error) {
    pid_t viewer = 0;
    if (!Launcher::UnpackPackage(package, cache, error, &viewer)) return false;
    int status = 0;
    EXPECT_EQ(waitpid(viewer, &status, 0), viewer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return true;
  }

  // What the viewer saw: its path, its argument count, its arguments, the
  // files beside it.
  std::vector<std::string> Record() const { return Lines(ReadFileBytes(record)); }

  void ExpectNothingRan() const {
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(FolderNames(outside).empty());
  }

  std::string dir, cache, unpack, folder, outside, record;
};

TEST_F(UnpackTest, UnpacksBesideTheViewerAndStartsItOnThePackage) {
  const std::string package = WritePackage(package_test::PackageBytes(GoodEntries()));
  std::string error;
  ASSERT_TRUE(Unpack(package, error)) << error;
  const std::vector<std::string> expected = {folder + "vantor", "1", package, "libCorvex.so", "libHestra.so",
                                             "vantor"};
  EXPECT_EQ(Record(), expected);
  EXPECT_EQ(ReadFileBytes(folder + "libCorvex.so"), "engine library");
  EXPECT_EQ(ReadFileBytes(folder + "libHestra.so"), "tips library");
  EXPECT_EQ(ModeOf(folder + "vantor"), 0700u);
  EXPECT_EQ(ModeOf(folder + "libCorvex.so"), 0600u);
  EXPECT_EQ(ModeOf(folder), 0700u);

  EXPECT_EQ(ModeOf(unpack), 0700u);

  // A second run of the same package replaces what the first unpacked.
  ASSERT_TRUE(WriteFileBytes(folder + "libCorvex.so", "changed since"));
  fs::remove(record);
  ASSERT_TRUE(Unpack(package, error)) << error;
  EXPECT_EQ(ReadFileBytes(folder + "libCorvex.so"), "engine library");
  EXPECT_EQ(Record(), expected);

  // Another package goes to a folder of its own; the first one's stays.
  const std::string first = folder;
  std::vector<FakeEntry> entries = GoodEntries();
  entries[2].bytes = "newer engine library";
  WritePackage(package_test::PackageBytes(entries));
  ASSERT_NE(folder, first);
  fs::remove(record);
  ASSERT_TRUE(Unpack(package, error)) << error;
  EXPECT_EQ(ReadFileBytes(folder + "libCorvex.so"), "newer engine library");
  EXPECT_EQ(ReadFileBytes(first + "libCorvex.so"), "engine library");
  EXPECT_EQ(Record()[0], folder + "vantor");
}

TEST_F(UnpackTest, HostilePackagesAreRefusedBeforeAnythingIsWritten) {
  const std::string absolute = outside + "planted";
  ASSERT_LT(absolute.size(), 80u);
  auto withName = [](size_t k, const std::string& name) {
    std::vector<FakeEntry> entries = GoodEntries();
    entries[k].name = name;
    return package_test::PackageBytes(entries);
  };
  const std::string good = package_test::PackageBytes(GoodEntries());
  std::string pastTheEnd = good;
  package_test::PutInt32At(pastTheEnd, package_test::RecordOffset(8, 3) + 80, 1 << 20);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"parent folder", withName(2, "../escape")},
      {"absolute name", withName(2, absolute)},
      {"absolute viewer", withName(1, absolute)},
      {"name with a folder", withName(3, "lib/libHestra.so")},
      {"name with a backslash", withName(3, "..\\escape")},
      {"the parent itself", withName(3, "..")},
      {"one name twice", withName(3, "libCorvex.so")},
      {"size past the end", pastTheEnd},
      {"truncated", good.substr(0, good.size() - 10)},
      {"no viewer", package_test::PackageBytes({{"strell", "launcher"}, {"tour.kqv", "PK"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(Unpack(WritePackage(c.bytes), error));
    EXPECT_FALSE(error.empty());
    ExpectNothingRan();
    EXPECT_FALSE(fs::exists(unpack));
    EXPECT_FALSE(fs::exists(cache + "/escape"));
    EXPECT_FALSE(fs::exists(dir + "escape"));
  }
}

TEST_F(UnpackTest, PlantedLinksAreNeverFollowed) {
  const std::string package = WritePackage(package_test::PackageBytes(GoodEntries()));
  std::string error;
  // A link at the unpack folder's name is refused.
  fs::create_directories(cache);
  fs::create_directory_symlink(outside, cache + "/TirvanePlay");
  EXPECT_FALSE(Unpack(package, error));
  EXPECT_EQ(error.rfind("the unpack folder is a link or no folder", 0), 0u) << error;
  ExpectNothingRan();

  // So is a link at the package folder's name.
  fs::remove(cache + "/TirvanePlay");
  fs::create_directory(unpack);
  fs::create_directory_symlink(outside, folder.substr(0, folder.size() - 1));
  EXPECT_FALSE(Unpack(package, error));
  EXPECT_EQ(error.rfind("the unpack folder is a link or no folder", 0), 0u) << error;
  ExpectNothingRan();

  // A link at a file's name is replaced, its target left alone.
  fs::remove(folder.substr(0, folder.size() - 1));
  fs::create_directory(folder);
  ASSERT_TRUE(WriteFileBytes(outside + "victim", "victim"));
  fs::create_symlink(outside + "victim", folder + "libCorvex.so");
  ASSERT_TRUE(Unpack(package, error)) << error;
  EXPECT_EQ(ReadFileBytes(outside + "victim"), "victim");
  EXPECT_FALSE(fs::is_symlink(folder + "libCorvex.so"));
  EXPECT_EQ(ReadFileBytes(folder + "libCorvex.so"), "engine library");
}

TEST_F(UnpackTest, TheFolderIsThisUsersAlone) {
  const std::string package = WritePackage(package_test::PackageBytes(GoodEntries()));
  std::string error;
  // A folder of this user that others could write into is made private.
  fs::create_directories(folder);
  chmod(folder.c_str(), 0777);
  ASSERT_TRUE(Unpack(package, error)) << error;
  EXPECT_EQ(ModeOf(folder), 0700u);
  fs::remove(record);

  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
  const uid_t other = 65534;
  ASSERT_EQ(chown(unpack.c_str(), other, other), 0);
  EXPECT_FALSE(Unpack(package, error));
  EXPECT_EQ(error, "the unpack folder belongs to another user");
  ExpectNothingRan();
  ASSERT_EQ(chown(unpack.c_str(), 0, 0), 0);

  // The package's own folder, of another user, is a file of another user in
  // the unpack folder.
  ASSERT_EQ(chown(folder.c_str(), other, other), 0);
  EXPECT_FALSE(Unpack(package, error));
  EXPECT_EQ(error, "the unpack folder holds a file of another user: " + fs::path(folder).parent_path().filename().string());
  ExpectNothingRan();

  ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
  ASSERT_TRUE(WriteFileBytes(folder + "libGL.so.1", "planted"));
  ASSERT_EQ(chown((folder + "libGL.so.1").c_str(), other, other), 0);
  EXPECT_FALSE(Unpack(package, error));
  EXPECT_EQ(error, "the unpack folder holds a file of another user: libGL.so.1");
  ExpectNothingRan();
}

TEST(UnpackCacheFolder, FromTheEnvironment) {
  struct Case {
    const char* cache;  // null: unset
    const char* home;
    std::string folder;
  } cases[] = {
      {"/c/cache", "/home/u", "/c/cache"},
      {"relative/cache", "/home/u", "/home/u/.cache"},
      {"", "/home/u", "/home/u/.cache"},
      {nullptr, "/home/u", "/home/u/.cache"},
      {nullptr, "relative", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cache ? c.cache : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    c.cache ? setenv("XDG_CACHE_HOME", c.cache, 1) : unsetenv("XDG_CACHE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(Launcher::UserCacheFolder(), c.folder);
  }
  std::string error;
  EXPECT_EQ(Launcher::OpenUnpackFolder("", error), -1);
  EXPECT_FALSE(error.empty());
}

// ---- the program -------------------------------------------------------------------

// Runs a package and collects its standard error until the launcher and the
// viewer it started (which inherits the stream) have both ended.
int RunPackage(const std::string& package, std::string& errors) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  char* argv[] = {const_cast<char*>(package.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, package.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StrellProgram, IsStaticAndNeedsNoSharedLibrary) {
  const std::string strell = TIRVANE_STRELL;
  EXPECT_NE(CommandOutput("file -L '" + strell + "'").find("statically linked"), std::string::npos);
  EXPECT_NE(CommandOutput("ldd '" + strell + "' 2>&1").find("not a dynamic executable"), std::string::npos);
}

TEST_F(UnpackTest, APackageWrittenByTheWriterRunsAsTheLauncher) {
  std::vector<ViewerPackage::PackSource> sources = {{"strell", TIRVANE_STRELL}};
  for (const FakeEntry& e : GoodEntries()) {
    if (e.name == "strell") continue;
    ASSERT_TRUE(WriteFileBytes(dir + e.name, e.bytes));
    sources.push_back({e.name, dir + e.name});
  }
  const std::string package = dir + "Tour package";
  std::string message;
  ASSERT_TRUE(ViewerPackage::WritePackage(sources, package, message)) << message;
  folder = FolderOf(package);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  // Nobody answers the failure box below: it goes to standard error only.
  setenv("TIRVANE_MESSAGE_BOXES", "stderr", 1);
  std::string errors;
  EXPECT_EQ(RunPackage(package, errors), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(Record(), (std::vector<std::string>{folder + "vantor", "1", package, "libCorvex.so", "libHestra.so",
                                                "vantor"}));

  // A damaged copy says why and runs nothing.
  fs::remove(record);
  const std::string damaged = dir + "damaged";
  ASSERT_TRUE(WriteFileBytes(damaged, ReadFileBytes(package).substr(0, fs::file_size(package) - 3)));
  chmod(damaged.c_str(), 0755);
  errors.clear();
  EXPECT_EQ(RunPackage(damaged, errors), 1);
  EXPECT_EQ(errors.rfind("PackFailed: ", 0), 0u) << errors;
  EXPECT_FALSE(fs::exists(record));
}

// Two different packages started at once, twenty times: each viewer runs on
// the libraries of its own package (they used to share one folder).
TEST_F(UnpackTest, TwoPackagesStartedAtOnceEachRunOnTheirOwnLibraries) {
  // Waits a moment, so that a launch running beside it could write over its
  // folder, then records the engine library it would load.
  const std::string viewer = "#!/bin/sh\nsleep 0.05\ncat \"$(dirname \"$0\")/libCorvex.so\" > \"$1.part\"\n"
                             "mv \"$1.part\" \"$1.seen\"\n";
  std::string packages[2];
  for (int p = 0; p < 2; ++p) {
    const std::vector<FakeEntry> entries = {{"vantor", viewer},
                                            {"libCorvex.so", "engine of package " + std::to_string(p)},
                                            {"tour.kqv", "PK scene " + std::to_string(p)}};
    std::vector<ViewerPackage::PackSource> sources = {{"strell", TIRVANE_STRELL}};
    for (const FakeEntry& e : entries) {
      const std::string from = dir + std::to_string(p) + e.name;
      ASSERT_TRUE(WriteFileBytes(from, e.bytes));
      sources.push_back({e.name, from});
    }
    packages[p] = dir + "package " + std::to_string(p);
    std::string message;
    ASSERT_TRUE(ViewerPackage::WritePackage(sources, packages[p], message)) << message;
  }
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    pid_t launchers[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
      fs::remove(packages[p] + ".seen");
      char* argv[] = {packages[p].data(), nullptr};
      ASSERT_EQ(posix_spawn(&launchers[p], packages[p].c_str(), nullptr, nullptr, argv, environ), 0);
    }
    for (pid_t launcher : launchers) {
      int status = 0;
      EXPECT_EQ(waitpid(launcher, &status, 0), launcher);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < 2; ++p) {
      for (int wait = 0; wait < 1000 && !fs::exists(packages[p] + ".seen"); ++wait) usleep(10000);
      EXPECT_EQ(ReadFileBytes(packages[p] + ".seen"), "engine of package " + std::to_string(p));
    }
  }
}

}  // namespace
