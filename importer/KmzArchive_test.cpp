#include "KmzArchive.h"

#include <gtest/gtest.h>

#include "ImporterTestSupport.h"
#include "ModelArchiveImporter.h"

namespace {

using namespace importer_test;

TEST(KmzArchiveTest, EntryNamesThatLeaveTheFolderAreUnsafe) {
  const std::pair<std::string, bool> cases[] = {
      {"doc.kml", true},
      {"models/house.dae", true},
      {"models\\house\\brick.png", true},
      {"a..b/..c/d..", true},
      {"./models/x.png", true},
      {"", false},
      {"../escape.png", false},
      {"models/../../escape.png", false},
      {"models\\..\\..\\escape.png", false},
      {"models/..", false},
      {"/tmp/escape.png", false},
      {"\\escape.png", false},
      {"C:escape.png", false},
      {std::string("a\0/../b", 7), false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafeEntryName(name), safe) << name;
}

TEST(KmzArchiveTest, ReadsEveryEntryWhole) {
  KmzArchive archive;
  std::string error;
  ASSERT_TRUE(archive.Open(Kmz("house.kmz"), error)) << error;
  ASSERT_EQ(archive.Entries().size(), 8u);
  EXPECT_EQ(archive.DeclaredEntryCount(), 8u);
  EXPECT_EQ(archive.Entries()[1].name, "models/house.dae");
  KmzData data;
  ASSERT_TRUE(archive.Read(0, data, error)) << error;
  EXPECT_EQ(data.Text().substr(0, 5), "<?xml");
  EXPECT_EQ(data.size, archive.Entries()[0].uncompressedSize);
  EXPECT_FALSE(archive.Read(8, data, error));  // past the last entry
  EXPECT_EQ(MaxInflatedSize(UINT64_MAX / 2), UINT64_MAX);

  // An entry larger than the limit is refused before allocation.
  const uint64_t document = archive.Entries()[1].uncompressedSize;
  archive.SetEntryLimit(document - 1);
  ASSERT_TRUE(archive.Open(Kmz("house.kmz"), error)) << error;
  EXPECT_FALSE(archive.Read(1, data, error));
  EXPECT_NE(error.find("more than the limit of " + std::to_string(document - 1) + " bytes for one entry"),
            std::string::npos)
      << error;
  EXPECT_EQ(data.bytes, nullptr);
  EXPECT_TRUE(archive.Read(0, data, error)) << error;
}

// Damaged and hostile archives: the import gives nothing, and says why.
TEST(KmzArchiveTest, DamagedArchivesImportNothingAndSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"damaged/truncated.kmz", "not a zip archive"},
      {"damaged/no-such-file.kmz", "not a zip archive"},
      {"damaged/no-document.kmz", "no COLLADA document"},
      {"damaged/bad-kml-data.kmz", "check sum"},
      {"damaged/size-too-large.kmz", "more than its"},
      {"damaged/size-too-small.kmz", "check sum"},
      {"damaged/parent-name.kmz", "\"../escape.png\" leaves the archive's folder"},
      {"damaged/parent-name-backslash.kmz", "leaves the archive's folder"},
      {"damaged/absolute-name.kmz", "leaves the archive's folder"},
      {"damaged/overlapping.kmz", "entries overlap"},
      {"damaged/zeros-bomb.kmz", "more than its 16"},
      {"damaged/bomb-backed-by-noise.kmz", "unpacks to more than 250 times its size"},
      {"damaged/encrypted.kmz", "entry \"models/house.dae\": encrypted entries are not supported"},
      {"damaged/same-name-twice.kmz", "the archive holds two entries named \"doc.kml\""},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    ModelArchiveImporter importer(nullptr, Memory(), false, 1.0f, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(importer.Load(Kmz(file)), nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(importer.Error().find(reason), std::string::npos) << importer.Error();
    EXPECT_NE(printed.find(importer.Error()), std::string::npos) << printed;
    EXPECT_EQ(importer.Root(), nullptr);
    EXPECT_TRUE(importer.Components().empty());
    EXPECT_TRUE(importer.PageViews().empty());
    EXPECT_EQ(importer.CurrentView(), MATH_LIB::Matrixd());
    // The unit and flag stay those of the import before.
    EXPECT_EQ(importer.UnitInMeter(), 1.0f);
    EXPECT_TRUE(importer.OldVersion());
  }
}

// A KML text that does not parse costs the views, not the model.
TEST(KmzArchiveTest, BrokenKmlTextLeavesTheModelWithoutViews) {
  ModelArchiveImporter importer(nullptr, Memory(), false);
  testing::internal::CaptureStdout();
  EXPECT_NE(importer.Load(Kmz("bad-kml-text.kmz")), nullptr);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("does not parse"), std::string::npos) << printed;
  EXPECT_TRUE(importer.PageViews().empty());
  EXPECT_EQ(importer.CurrentView(), MATH_LIB::Matrixd());
}

}  // namespace
