// Copying the exporter plug-in: every part lands in the Plugins folder and a
// second install overwrites it; a part that cannot be copied is named in
// the errors with its reason while the others are still copied, a good file
// already in place stays as it was, nothing is written through a link or
// taken from one, and no temporary file is left behind.

#include "app/dialogs/InstallSketchPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "testing/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

struct Folders {
  std::string install, plugin, program, plugins;
};

// An installation folder with the whole plug-in, and an empty program folder.
Folders MakeFolders(const std::string& name) {
  Folders f;
  const std::string root = testing_support::MakeTempSubdir(name);
  f.install = root + "install/";
  f.plugin = f.install + kExporterPluginFolder + "/";
  f.program = root + "SketchUp 8/";
  f.plugins = f.program + "Plugins/";
  fs::create_directories(f.plugin + "Win32API/lib");
  fs::create_directories(f.program);
  WriteFileBytes(f.plugin + kExporterScript, "# exporter\n");
  WriteFileBytes(f.plugin + kExporterIcon, "\x89PNG icon");
  WriteFileBytes(f.plugin + kWin32ApiLibrary, "library");
  WriteFileBytes(f.plugin + "Win32API/lib/api.rb", "api");
  return f;
}

std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().find(".install-") != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

TEST(InstallSketchPluginTest, CopiesEveryPartAndASecondInstallOverwritesIt) {
  const Folders f = MakeFolders("plugin-install");
  std::vector<std::string> errors;
  ASSERT_TRUE(InstallSketchPlugin(f.install, f.program, errors)) << ::testing::PrintToString(errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(ReadFileBytes(f.plugins + kExporterScript), "# exporter\n");
  EXPECT_EQ(ReadFileBytes(f.plugins + kExporterIcon), "\x89PNG icon");
  EXPECT_EQ(ReadFileBytes(f.plugins + kWin32ApiLibrary), "library");
  EXPECT_EQ(ReadFileBytes(f.plugins + "Win32API/lib/api.rb"), "api");

  WriteFileBytes(f.plugin + kExporterScript, "# exporter, newer\n");
  WriteFileBytes(f.plugin + "Win32API/lib/api.rb", "api 2");
  ASSERT_TRUE(InstallSketchPlugin(f.install, f.program.substr(0, f.program.size() - 1), errors));
  EXPECT_EQ(ReadFileBytes(f.plugins + kExporterScript), "# exporter, newer\n");
  EXPECT_EQ(ReadFileBytes(f.plugins + "Win32API/lib/api.rb"), "api 2");
  EXPECT_TRUE(Leftovers(f.program).empty());
}

TEST(InstallSketchPluginTest, AFaultIsNamedTheRestIsCopiedAndAGoodFileStays) {
  const std::string outside = testing_support::MakeTempSubdir("plugin-outside") + "secret.txt";
  const struct Case {
    const char* name;
    std::function<void(const Folders&)> spoil;
    const char* named;   // the path (below the case's root) the error names
    const char* reason;  // part of the reason
    const char* kept;    // a destination file (below Plugins/) that keeps its good contents, or ""
  } cases[] = {
      {"missing script", [](const Folders& f) { fs::remove(f.plugin + kExporterScript); },
       "install/SketchUpPlugin/TirSoft4.rb", "No such file", ""},
      {"library is a folder",
       [](const Folders& f) {
         fs::remove(f.plugin + kWin32ApiLibrary);
         fs::create_directory(f.plugin + kWin32ApiLibrary);
       },
       "install/SketchUpPlugin/Win32API.so", "not a regular file", "Win32API.so"},
      {"link in the folder leads outside",
       [outside](const Folders& f) { fs::create_symlink(outside, f.plugin + "Win32API/lib/escape.rb"); },
       "install/SketchUpPlugin/Win32API/lib/escape.rb", "is a link", ""},
      {"target is a link outside",
       [outside](const Folders& f) {
         fs::remove(f.plugins + kExporterIcon);
         fs::create_symlink(outside, f.plugins + kExporterIcon);
       },
       "SketchUp 8/Plugins/TirSoft4.png", "is a link", ""},
      {"folder target is a link outside",
       [outside](const Folders& f) {
         fs::remove_all(f.plugins + "Win32API");
         fs::create_symlink(fs::path(outside).parent_path(), f.plugins + "Win32API");
       },
       "SketchUp 8/Plugins/Win32API", "is a link", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(outside, "secret");
    const Folders f = MakeFolders("plugin-fault");
    const std::string root = f.install.substr(0, f.install.size() - std::string("install/").size());
    // A good install first, with its files marked as the good ones.
    std::vector<std::string> errors;
    ASSERT_TRUE(InstallSketchPlugin(f.install, f.program, errors));
    if (*c.kept) WriteFileBytes(f.plugins + c.kept, "good");
    c.spoil(f);
    errors.clear();
    EXPECT_FALSE(InstallSketchPlugin(f.install, f.program, errors));
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0].rfind(root + c.named + ":", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    if (*c.kept) {
      EXPECT_EQ(ReadFileBytes(f.plugins + c.kept), "good");
    }
    // The other parts are still copied; nothing outside changed.
    EXPECT_EQ(ReadFileBytes(f.plugins + kWin32ApiLibrary), *c.kept ? "good" : "library");
    EXPECT_EQ(ReadFileBytes(outside), "secret");
    EXPECT_FALSE(fs::exists(f.plugins + "Win32API/lib/escape.rb"));
    EXPECT_TRUE(Leftovers(f.program).empty());
  }
}

TEST(InstallSketchPluginTest, AMissingProgramFolderIsNamedAndNothingIsMade) {
  const Folders f = MakeFolders("plugin-no-program");
  fs::remove_all(f.program);
  std::vector<std::string> errors;
  EXPECT_FALSE(InstallSketchPlugin(f.install, f.program, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("SketchUp 8/: does not exist"), std::string::npos) << errors[0];
  EXPECT_FALSE(fs::exists(f.program));
}

TEST(InstallSketchPluginTest, FoldersWithBlanksAndNonAsciiNamesAreTakenAsTheyAre) {
  const std::string root = testing_support::MakeTempSubdir("plugin-names");
  const std::string install = root + "Programme \xc3\xa9t\xc3\xa9 $(x)/";
  const std::string program = root + "\xe5\xbb\xba\xe6\xa8\xa1 ; 8 'a'/";
  fs::create_directories(install + kExporterPluginFolder + "/Win32API/\xc3\xbc");
  fs::create_directories(program);
  for (const char* name : {kExporterScript, kExporterIcon, kWin32ApiLibrary, "Win32API/\xc3\xbc/\xc3\xa4 b.rb"}) {
    ASSERT_TRUE(WriteFileBytes(install + kExporterPluginFolder + "/" + name, name));
  }
  std::vector<std::string> errors;
  ASSERT_TRUE(InstallSketchPlugin(install, program, errors)) << ::testing::PrintToString(errors);
  for (const char* name : {kExporterScript, kExporterIcon, kWin32ApiLibrary, "Win32API/\xc3\xbc/\xc3\xa4 b.rb"}) {
    EXPECT_EQ(ReadFileBytes(program + "Plugins/" + name), name) << name;
  }
  EXPECT_FALSE(fs::exists(root + "x"));
}

TEST(InstallSketchPluginTest, TheBrowsedFileGivesItsFolder) {
  EXPECT_EQ(FolderOfChosenFile("/opt/wine/SketchUp 8/SketchUp.exe"), "/opt/wine/SketchUp 8/");
  EXPECT_EQ(FolderOfChosenFile("SketchUp.exe"), "");
}

}  // namespace
