#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Clock.h"
#include "platform/Guid.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/SafeFiles.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "platform/WinTypes.h"
#include "TestSupport.h"

TEST(PlatformTypes, ResultCodesAreNegativeOnFailure) {
  EXPECT_LT(E_FAIL, 0);
  EXPECT_LT(E_OUTOFMEMORY, 0);
  EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_OK));
  static_assert(sizeof(DWORD) == 4 && sizeof(HRESULT) == 4);
}

TEST(PlatformRandom, FirstValuesFollowTheFifteenBitRule) {
  const struct {
    unsigned seed;
    int values[5];
  } cases[] = {{1, {41, 18467, 6334, 26500, 19169}}, {42, {175, 400, 17869, 30056, 16083}}};
  for (const auto& c : cases) {
    SeedRand(c.seed);
    for (int v : c.values) EXPECT_EQ(NextRand(), v) << "seed " << c.seed;
  }
}

TEST(PlatformRandom, StateIsPerThreadAndNewThreadsStartFromSeedOne) {
  SeedRand(42);
  int first = -1;
  std::thread t([&] { first = NextRand(); });
  t.join();
  EXPECT_EQ(first, 41);
  EXPECT_EQ(NextRand(), 175);  // the main thread's sequence is untouched
}

TEST(PlatformMessageBox, HandlerSeesTextAndAnswers) {
  testing_support::MessageBoxRecorder recorder(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDNO);
  auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "text");
  EXPECT_EQ(boxes[0].caption, "caption");
  EXPECT_EQ(boxes[0].type, MB_YESNO);
}

TEST(PlatformMessageBox, DefaultButtons) {
  EXPECT_EQ(DefaultMessageBoxButton(MB_OK), IDOK);
  EXPECT_EQ(DefaultMessageBoxButton(MB_YESNO), IDYES);
  EXPECT_EQ(DefaultMessageBoxButton(MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(DefaultMessageBoxButton(MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(DefaultMessageBoxButton(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
}

TEST(PlatformMessageBoxDeathTest, FatalExitShowsTheBoxAndEnds) {
  EXPECT_EXIT(FatalExit("cannot go on", "Failed"), testing::ExitedWithCode(kFatalExitCode),
              "\\[Failed\\] cannot go on");
}

TEST(PlatformPaths, FolderFromPath) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/a/b/c.kqv", "/a/b/"},   {"C:\\x\\y.kqv", "C:\\x\\"}, {"a\\b/c", "a\\b/"},
      {"name.kqv", ""},          {"", ""},                    {"/", "/"},
  };
  for (const auto& c : cases) {
    std::string folder = "junk";
    GetFolderFromPath(c.path, folder);
    EXPECT_EQ(folder, c.folder) << c.path;
  }
  // The path is cut at 260 characters before the separator is looked for.
  std::string longPath = std::string(260, 'a') + "/" + "tail";
  std::string folder;
  GetFolderFromPath(longPath, folder);
  EXPECT_EQ(folder, "");
  GetFolderFromPath(std::string(259, 'a') + "/tail", folder);
  EXPECT_EQ(folder, std::string(259, 'a') + "/");
}

TEST(PlatformPaths, NameExtensionAndTitle) {
  EXPECT_EQ(GetFileExtension("/x/scene.kqv.Back"), ".Back");
  EXPECT_EQ(GetFileExtension("C:\\dir.d\\noext"), "");
  EXPECT_EQ(GetFileTitle("C:\\dir\\model.KMZ"), "model");
  EXPECT_EQ(GetFileNameFromPath("a/b\\c.dae"), "c.dae");
  EXPECT_EQ(RemoveFileExtension("a/b.c/d.kqv"), "a/b.c/d");
  EXPECT_EQ(ToUpperAscii("a.Dae"), "A.DAE");
}

TEST(PlatformPaths, ModuleAndTempFolders) {
  std::string module = GetModulePath();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.back(), '/');
  std::string lib = GetModuleFolderOf(reinterpret_cast<const void*>(&NextRand));
  EXPECT_EQ(lib.back(), '/');
  EXPECT_EQ(GetModuleFileNameOf(reinterpret_cast<const void*>(&NextRand)), "libCorvex.so");
  EXPECT_EQ(GetTempFolder().back(), '/');
}

TEST(PlatformClock, MonotonicMilliseconds) {
  DWORD a = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DWORD b = timeGetTime();
  EXPECT_GE(b - a, 19u);
  EXPECT_GT(_time64(nullptr), 1700000000);
}

TEST(PlatformSystem, MemoryAvailableIsReported) {
  EXPECT_GT(GetMemAvailBytes(), 0u);
  EXPECT_GT(GetMemAvail(), 0u);
}

TEST(PlatformGuid, FreshGuidsDifferAndAreNotNull) {
  _GUID a = NewGuid(), b = NewGuid();
  EXPECT_NE(a, b);
  EXPECT_FALSE(IsNullGuid(a));
  EXPECT_TRUE(IsNullGuid(GUID_NULL));
}

TEST(PlatformSafeFiles, SaveTargetsFollowLinkChainsToTheirEnd) {
  const std::string dir = testing_support::MakeTempSubdir("links");
  std::filesystem::create_directories(dir + "a/b");
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "a/b/real", "x"));
  ASSERT_EQ(symlink("b/real", (dir + "a/first").c_str()), 0);       // relative to its folder
  ASSERT_EQ(symlink((dir + "a/first").c_str(), (dir + "second").c_str()), 0);  // absolute
  ASSERT_EQ(symlink("nowhere", (dir + "dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir + "loop").c_str()), 0);
  EXPECT_EQ(ResolveSaveTarget(dir + "second"), dir + "a/b/real");
  EXPECT_EQ(ResolveSaveTarget(dir + "a/b/real"), dir + "a/b/real");
  EXPECT_EQ(ResolveSaveTarget(dir + "dangling"), dir + "nowhere");  // the save creates it
  EXPECT_EQ(ResolveSaveTarget(dir + "loop"), dir + "loop");  // ends after the system's bound
}

// Each way a file can fail a reader has its own reason.
TEST(PlatformSafeFiles, AnUnreadableFileIsToldWhy) {
  const std::string dir = testing_support::MakeTempSubdir("unreadable");
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "damaged.kqv", "PK\x03\x04 not a scene"));
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "empty.kqv", ""));
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "locked.kqv", "PK"));
  ASSERT_EQ(chmod((dir + "locked.kqv").c_str(), 0), 0);
  std::filesystem::create_directories(dir + "folder.kqv");
  ASSERT_EQ(mkfifo((dir + "pipe.kqv").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* why;
  };
  for (const Case& c : {Case{"absent.kqv", "No such file or directory"}, Case{"folder.kqv", "it is a folder"},
                        Case{"pipe.kqv", "it is no regular file"}, Case{"empty.kqv", "the file is empty"},
                        Case{"damaged.kqv", "the file is damaged or holds no scene"},
                        Case{"absent.kqv/inner", "No such file or directory"}}) {
    EXPECT_EQ(WhyUnreadable(dir + c.name, "scene"), c.why) << c.name;
  }
  // The system's own reason for a file this user may not read (root reads
  // anything).
  if (geteuid() != 0) EXPECT_EQ(WhyUnreadable(dir + "locked.kqv", "scene"), "Permission denied");
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "file", "x"));
  EXPECT_EQ(WhyUnreadable(dir + "file/inner", "scene"), "Not a directory");
}

TEST(PlatformSafeFiles, TemporariesArePrivateUniqueAndRemovedOnlyWhenNobodyHoldsThem) {
  const std::string target = testing_support::MakeTempSubdir("temps") + "file.kqv";
  std::string first, second;
  const int held = CreateTempBeside(target, "saving", 0640, first);
  const int dropped = CreateTempBeside(target, "saving", 0640, second);
  ASSERT_GE(held, 0);
  ASSERT_GE(dropped, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(target + ".saving-", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  close(dropped);  // as a killed writer leaves it
  EXPECT_EQ(RemoveStaleTemps(target, "writing"), 0);
  EXPECT_EQ(RemoveStaleTemps(target, "saving"), 1);
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  close(held);
}

// The opener gets the target as one argument, not a command line: a name
// with spaces and shell signs reaches it whole and runs nothing.
TEST(PlatformShell, TheOpenerGetsTheTargetAsItsOneArgument) {
  const std::string dir = testing_support::MakeTempSubdir("shell");
  const std::string log = dir + "opened.txt";
  {
    std::FILE* script = std::fopen((dir + "xdg-open").c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script, "#!/bin/sh\nprintf '%%s|%%s\\n' \"$#\" \"$1\" >> '%s'\n", log.c_str());
    std::fclose(script);
    ASSERT_EQ(chmod((dir + "xdg-open").c_str(), 0755), 0);
  }
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", (dir + ":" + saved).c_str(), 1);
  const std::string target = dir + "Hall 1;touch " + dir + "ran.png";
  const bool waited = ShellOpen(target, true);
  const bool started = ShellOpen(dir + "later.png", false);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(waited);
  ASSERT_TRUE(started);
  EXPECT_EQ(testing_support::ReadFileBytes(log).substr(0, target.size() + 3), "1|" + target + "\n");
  // The one not waited for writes its line a little later.
  std::string lines;
  for (int i = 0; i < 500 && lines.find("later.png") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = testing_support::ReadFileBytes(log);
  }
  EXPECT_EQ(lines, "1|" + target + "\n1|" + dir + "later.png\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "ran.png"));
  setenv("PATH", dir.c_str(), 1);
  std::filesystem::remove(dir + "xdg-open");
  EXPECT_FALSE(ShellOpen(target, true));
  setenv("PATH", saved.c_str(), 1);
}

// Death tests run the binary again: the child works inside its parent's
// folder, so nothing of it is left once the parent ends.
TEST(PlatformTestFolderDeathTest, ChildrenOfDeathTestsWorkInsideTheParentsFolder) {
  const std::string parent = testing_support::TestTempDir();
  EXPECT_EQ(std::string(std::getenv("TMPDIR")), parent);
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "%s", testing_support::TestTempDir().c_str());
        std::exit(std::getenv("TMPDIR") == testing_support::TestTempDir() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), parent + "child-[0-9]+/");
}
