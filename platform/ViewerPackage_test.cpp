// The viewer package: the writer's layout and its refusals, the reader's
// checks of damaged tables, and entry names.

#include "platform/ViewerPackage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "platform/PackageTestSupport.h"

namespace {

using ViewerPackage::PackSource;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

int32_t Int32At(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

// Names of the files in a folder.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ViewerPackageWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempSubdir("pack");
    out = testing_support::MakeTempSubdir("out");
  }

  // Sources of the given sizes, each filled with its own byte value.
  std::vector<PackSource> Sources(const std::vector<std::pair<std::string, size_t>>& files) {
    std::vector<PackSource> sources;
    char fill = 'a';
    for (const auto& [name, size] : files) {
      EXPECT_TRUE(WriteFileBytes(dir + name, std::string(size, fill++)));
      sources.push_back({name, dir + name});
    }
    return sources;
  }

  std::string dir, out;
};

TEST_F(ViewerPackageWriter, LayoutOfAWrittenPackage) {
  // Sizes around the copy buffer and an empty file.
  const std::vector<std::pair<std::string, size_t>> files = {
      {"strell", 37}, {"vantor", 65536 * 2}, {"empty", 0}, {"libHestra.so", 65537}, {"tour.kqv", 5000}};
  const std::vector<PackSource> sources = Sources(files);
  std::string message;
  ASSERT_TRUE(ViewerPackage::PrepareEntries(sources, message)) << message;
  std::vector<std::pair<int, int>> steps;
  const std::string path = out + "tour";
  ASSERT_TRUE(ViewerPackage::WritePackage(sources, path, message, [&](int done, int total) {
    steps.emplace_back(done, total);
  })) << message;

  const std::string bytes = ReadFileBytes(path);
  size_t contents = 0;
  for (size_t k = 1; k < files.size(); ++k) contents += files[k].second;
  ASSERT_EQ(bytes.size(), 37 + 4 + 84 * files.size() + contents + 4);
  EXPECT_EQ(Int32At(bytes, bytes.size() - 4), 37);
  EXPECT_EQ(Int32At(bytes, 37), 5);
  EXPECT_EQ(bytes.substr(0, 37), std::string(37, 'a'));
  for (size_t k = 0; k < files.size(); ++k) {
    const size_t record = package_test::RecordOffset(37, k);
    const std::string field = bytes.substr(record, 80);
    EXPECT_EQ(field, files[k].first + std::string(80 - files[k].first.size(), '\0')) << k;
    EXPECT_EQ(Int32At(bytes, record + 80), static_cast<int32_t>(files[k].second)) << k;
  }

  ViewerPackage::PackageIndex index;
  ASSERT_TRUE(ViewerPackage::ReadPackageIndex(path, index, message)) << message;
  ASSERT_EQ(index.entries.size(), files.size());
  for (size_t k = 1; k < files.size(); ++k) {
    const auto& entry = index.entries[k];
    EXPECT_EQ(entry.name, files[k].first);
    EXPECT_EQ(bytes.substr(entry.offset, entry.size), ReadFileBytes(dir + files[k].first)) << entry.name;
  }
  EXPECT_EQ(index.Viewer().name, "vantor");
  EXPECT_EQ(index.Scene().name, "tour.kqv");
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_TRUE(ViewerPackage::IsViewerPackage(path));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(FolderNames(out), std::vector<std::string>{"tour"});
}

TEST_F(ViewerPackageWriter, RefusedEntriesWriteNothing) {
  const std::string longName(80, 'n');
  const std::string longestName(79, 'n');
  struct Case {
    const char* what;
    std::vector<PackSource> sources;
    std::string message;  // "" for a list that is accepted
  };
  Sources({{"strell", 10}, {"vantor", 10}, {"tour.kqv", 10}, {longestName, 1}});
  const std::string missing = dir + "missing";
  const Case cases[] = {
      {"missing launcher", {{"strell", missing}, {"vantor", dir + "vantor"}, {"tour.kqv", dir + "tour.kqv"}},
       "File strell Missing"},
      {"missing scene", {{"strell", dir + "strell"}, {"vantor", dir + "vantor"}, {"tour.kqv", missing}},
       "File tour.kqv Missing"},
      {"folder as a source", {{"strell", dir}, {"vantor", dir + "vantor"}, {"tour.kqv", dir + "tour.kqv"}},
       "File strell Missing"},
      {"name too long for its field",
       {{"strell", dir + "strell"}, {longName, dir + "vantor"}, {"tour.kqv", dir + "tour.kqv"}},
       "The file name \"" + longName + "\" cannot be stored in a package (at most 79 bytes, no folders)."},
      {"name with a folder",
       {{"strell", dir + "strell"}, {"bin/vantor", dir + "vantor"}, {"tour.kqv", dir + "tour.kqv"}},
       "The file name \"bin/vantor\" cannot be stored in a package (at most 79 bytes, no folders)."},
      {"one name twice", {{"strell", dir + "strell"}, {"vantor", dir + "vantor"}, {"vantor", dir + "tour.kqv"}},
       "The file name \"vantor\" appears twice in the package."},
      {"only a launcher", {{"strell", dir + "strell"}}, "A package holds 2 to 255 files."},
      {"longest name",
       {{"strell", dir + "strell"}, {longestName, dir + longestName}, {"tour.kqv", dir + "tour.kqv"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string prepared, written;
    const std::string path = out + "package";
    std::filesystem::remove(path);
    EXPECT_EQ(ViewerPackage::PrepareEntries(c.sources, prepared), c.message.empty());
    EXPECT_EQ(ViewerPackage::WritePackage(c.sources, path, written), c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(ViewerPackage::IsViewerPackage(path));
      continue;
    }
    EXPECT_EQ(prepared, c.message);
    EXPECT_EQ(written, c.message);
    EXPECT_TRUE(FolderNames(out).empty());
  }
}

TEST_F(ViewerPackageWriter, SizesAreThoseOfTheFilesAsTheyAreWritten) {
  std::vector<PackSource> sources = Sources({{"strell", 10}, {"vantor", 10}, {"libCorvex.so", 10}, {"tour.kqv", 10}});
  std::string message;
  ASSERT_TRUE(ViewerPackage::PrepareEntries(sources, message));
  // The scene is saved again between the check and the writing.
  ASSERT_TRUE(WriteFileBytes(dir + "tour.kqv", std::string(3000, 's')));
  const std::string path = out + "package";
  ASSERT_TRUE(ViewerPackage::WritePackage(sources, path, message)) << message;
  ViewerPackage::PackageIndex index;
  ASSERT_TRUE(ViewerPackage::ReadPackageIndex(path, index, message));
  EXPECT_EQ(index.Scene().size, 3000);
  const std::string earlier = ReadFileBytes(path);

  // A file that grows while the package is written fails the write, and
  // the earlier package stays.
  const bool ok = ViewerPackage::WritePackage(sources, path, message, [&](int done, int) {
    if (done == 2) std::ofstream(dir + "libCorvex.so", std::ios::app) << "more";
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "File libCorvex.so changed or could not be read while packing.");
  EXPECT_EQ(ReadFileBytes(path), earlier);
  EXPECT_EQ(FolderNames(out), std::vector<std::string>{"package"});
}

TEST_F(ViewerPackageWriter, AFailedWriteIsReportedAndKeepsTheEarlierPackage) {
  const std::vector<PackSource> sources = Sources({{"strell", 100}, {"vantor", 20000}, {"tour.kqv", 100}});
  const std::string path = out + "package";
  ASSERT_TRUE(WriteFileBytes(path, "earlier package"));
  // Writes past 4 KiB fail with EFBIG instead of ending the process.
  struct sigaction ignore {}, previousAction {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previousAction);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string message;
  const bool ok = ViewerPackage::WritePackage(sources, path, message);
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previousAction, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message.rfind("Writing the package failed: ", 0), 0u) << message;
  EXPECT_EQ(ReadFileBytes(path), "earlier package");
  EXPECT_EQ(FolderNames(out), std::vector<std::string>{"package"});

  EXPECT_FALSE(ViewerPackage::WritePackage(sources, out + "no folder/package", message));
  EXPECT_EQ(message.rfind("Cannot create the package ", 0), 0u) << message;
}

TEST(ViewerPackageSources, EntryListOfThisPlatform) {
  const std::vector<PackSource> sources = ViewerPackage::ViewerPackageSources("/opt/tirvane/", "/tmp/", "tour");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"strell", "/opt/tirvane/strell"},
      {"vantor", "/opt/tirvane/vantor"},
      {"libCorvex.so", "/opt/tirvane/libCorvex.so"},
      {"libHestra.so", "/opt/tirvane/libHestra.so"},
      {"tour.kqv", "/tmp/tour.kqv"},
  };
  ASSERT_EQ(sources.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(sources[k].name, expected[k].first);
    EXPECT_EQ(sources[k].path, expected[k].second);
  }
}

TEST(ViewerPackageIndex, DamagedPackagesAreRefused) {
  const std::string head = "launcher bytes";
  const std::string good =
      package_test::PackageBytes({{"strell", head}, {"vantor", "viewer"}, {"lib.so", "library"}, {"s.kqv", "PK"}});
  const size_t count = head.size();
  const size_t viewerSize = package_test::RecordOffset(head.size(), 1) + 80;
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty file", ""},
      {"truncated by one byte", good.substr(0, good.size() - 1)},
      {"cut inside the table", good.substr(0, count + 100)},
      {"one byte appended", good + "x"},
  };
  auto mutated = [&](const char* what, size_t offset, int32_t value) {
    std::string bytes = good;
    package_test::PutInt32At(bytes, offset, value);
    cases.push_back({what, bytes});
  };
  mutated("trailer past the end", good.size() - 4, static_cast<int32_t>(good.size()));
  mutated("negative trailer", good.size() - 4, -1);
  mutated("trailer short of the count", good.size() - 4, static_cast<int32_t>(count - 1));
  mutated("count of one", count, 1);
  mutated("count past the limit", count, 256);
  mutated("count past the table", count, 40);
  mutated("negative size", viewerSize, -5);
  mutated("size past the end", viewerSize, 1 << 30);
  mutated("launcher size other than the trailer", package_test::RecordOffset(head.size(), 0) + 80, 3);
  {
    std::string bytes = good;
    bytes.replace(package_test::RecordOffset(head.size(), 2), 80, std::string(80, 'n'));
    cases.push_back({"name without its terminator", bytes});
  }
  {
    // Sizes near the limit whose sum is the true one modulo 2^32.
    std::string bytes = good;
    const int32_t sizes[] = {INT32_MAX, INT32_MAX, 2 + 15};
    for (size_t k = 1; k <= 3; ++k) {
      package_test::PutInt32At(bytes, package_test::RecordOffset(head.size(), k) + 80, sizes[k - 1]);
    }
    cases.push_back({"sizes whose sum wraps at 32 bits", bytes});
  }
  const std::string dir = testing_support::MakeTempSubdir("damaged");
  std::string error;
  ASSERT_TRUE(WriteFileBytes(dir + "good", good));
  ViewerPackage::PackageIndex index;
  ASSERT_TRUE(ViewerPackage::ReadPackageIndex(dir + "good", index, error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(dir + "package", c.bytes));
    error.clear();
    EXPECT_FALSE(ViewerPackage::ReadPackageIndex(dir + "package", index, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(index.entries.empty());
    EXPECT_FALSE(ViewerPackage::IsViewerPackage(dir + "package"));
  }
  EXPECT_FALSE(ViewerPackage::IsViewerPackage(dir + "missing"));
  EXPECT_FALSE(ViewerPackage::IsViewerPackage(dir));
}

TEST(ViewerPackageIndex, BareFileNames) {
  const std::pair<std::string, bool> cases[] = {
      {"vantor", true},         {"libCorvex.so", true}, {".hidden", true},     {"a b", true},
      {std::string(79, 'x'), true},
      {"", false},              {".", false},           {"..", false},         {"../vantor", false},
      {"a..b", false},          {"/etc/passwd", false}, {"sub/file", false},   {"sub\\file", false},
      {"tab\tname", false},     {std::string(80, 'x'), false},
  };
  for (const auto& [name, bare] : cases) EXPECT_EQ(ViewerPackage::IsBareFileName(name), bare) << name;
}

}  // namespace
