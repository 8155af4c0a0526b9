#include "objects/ies/IesFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "objects/ies/IesTestFiles.h"

namespace {

using ies_test::IesText;
using ies_test::WriteIes;

IesFileData Read(const std::string& path, std::string* error = nullptr) {
  IesFileData data;
  std::string message;
  const int ok = ReadIesFile(path, data, &message);
  if (error) *error = message;
  EXPECT_EQ(ok, message.empty() ? 1 : 0) << message;
  return data;
}

}  // namespace

// ---- real files -------------------------------------------------------------------------

TEST(IesFileTest, EveryRealFileParsesWithTheValuesItStates) {
  const std::string folder = std::string(TIRVANE_OBJECTS_TESTDATA) + "/ies/";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ies") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    std::string error;
    const IesFileData data = Read(entry.path().string(), &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(data.format, IesFileData::kLM63_1995);
    EXPECT_EQ(data.tilt, "NONE");
    EXPECT_EQ(data.lampCount, 1);
    ASSERT_EQ(data.verticalAngles.size(), 37u);
    EXPECT_EQ(data.verticalAngles[1], 2.5f);
    EXPECT_EQ(data.verticalAngles[36], 90.0f);
    ASSERT_EQ(data.horizontalAngles, std::vector<float>{0.0f});
    ASSERT_EQ(data.candela.size(), 1u);
    EXPECT_EQ(data.candela[0][0], 2200.0f);  // every file has the same distribution
    EXPECT_EQ(data.candela[0][19], 20.0f);   // the first value of the row's second line
    EXPECT_EQ(data.candela[0][35], 1.0f);
    EXPECT_EQ(data.inputWatts, 15.0f);
  }
  EXPECT_EQ(files, 12);

  const IesFileData labels = Read(folder + "label_lines.ies");
  ASSERT_EQ(labels.descriptionLines.size(), 13u);
  EXPECT_EQ(labels.descriptionLines[0], "[TEST] TESTREP1 ACME Photometrics");
  EXPECT_EQ(labels.descriptionLines[7], "[MORE] Divided by LF characters");
  const IesFileData multiplied = Read(folder + "absolute_photometry_with_multiplier.ies");
  EXPECT_EQ(multiplied.lumensPerLamp, -1.0f);
  EXPECT_EQ(multiplied.candelaMultiplier, 1.5f);
  EXPECT_EQ(multiplied.unitsType, 2);
  EXPECT_EQ(multiplied.width, -0.12f);
  EXPECT_EQ(Read(folder + "imperial_units.ies").unitsType, 1);
}

// ---- headers, line ends, number layouts ---------------------------------------------------

TEST(IesFileTest, HeaderKindsAndLineEnds) {
  struct Case {
    const char* first;
    int format;
    size_t descriptionLines;  // the fixture has one keyword line of its own
  };
  const Case cases[] = {
      {"IESNA:LM-63-1995", IesFileData::kLM63_1995, 1},
      {"IESNA91", IesFileData::kLM63_1991, 1},
      {"IESNA:LM-63-2002", IesFileData::kLM63_1986, 2},      // read as a description line
      {"IESNA:LM-63-1995 extra", IesFileData::kLM63_1986, 2},  // not the exact header
      {"[TEST] a 1986 file starts with its keywords", IesFileData::kLM63_1986, 2},
  };
  for (const char* end : {"\n", "\r\n", "\r"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.first) + (end[0] == '\r' ? (end[1] ? " CR LF" : " CR") : " LF"));
      ies_test::IesContent content;
      content.header = c.first;
      content.lineEnd = end;
      const IesFileData data = Read(WriteIes("header.ies", IesText(content)));
      EXPECT_EQ(data.format, c.format);
      ASSERT_EQ(data.descriptionLines.size(), c.descriptionLines);
      EXPECT_EQ(data.descriptionLines.back(), "[LUMINAIRE] test");
      EXPECT_EQ(data.tilt, "NONE");
      EXPECT_EQ(data.candela, content.rows);
    }
  }
}

TEST(IesFileTest, NumbersMayShareAndSpanLinesAndBeSeparatedByCommas) {
  ies_test::IesContent content;
  content.vertical = {0, 10, 20, 45, 90};
  content.horizontal = {0, 90};
  content.rows = {{5, 4, 3, 2, 1}, {10, 9, 8, 7, 6}};
  const std::string reference = IesText(content);
  for (const ies_test::Layout layout : {ies_test::kRowPerLine, ies_test::kAllOnOneLine, ies_test::kThreePerLine,
                                        ies_test::kCommas}) {
    content.layout = layout;
    const IesFileData data = Read(WriteIes("layout.ies", IesText(content)));
    EXPECT_EQ(data.verticalAngles, content.vertical) << layout;
    EXPECT_EQ(data.candela, content.rows) << layout;
  }
  EXPECT_EQ(Read(WriteIes("plus.ies", ies_test::Replace(reference, "\n5 4", "\n+5e0 4"))).candela, content.rows);
}

// ---- tilt ---------------------------------------------------------------------------------------

TEST(IesFileTest, TiltDataComesFromTheFileOrAFileBesideIt) {
  ies_test::IesContent content;
  content.tilt = "INCLUDE\n1\n3\n0 45 90\n1.0 0.9 0.5";
  IesFileData data = Read(WriteIes("include.ies", IesText(content)));
  EXPECT_EQ(data.lampToLuminaireGeometry, 1);
  EXPECT_EQ(data.tiltAngles, (std::vector<float>{0, 45, 90}));
  EXPECT_EQ(data.tiltMultipliers, (std::vector<float>{1.0f, 0.9f, 0.5f}));
  EXPECT_EQ(data.candela, content.rows);

  const std::string dir = testing_support::MakeTempSubdir("tilt");
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "lamp.tlt", "2\r\n2\r\n0 90\r\n1 0.25\r\n"));
  content.tilt = "lamp.tlt";
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "beside.ies", IesText(content)));
  data = Read(dir + "beside.ies");
  EXPECT_EQ(data.tilt, "lamp.tlt");
  EXPECT_EQ(data.lampToLuminaireGeometry, 2);
  EXPECT_EQ(data.tiltMultipliers, (std::vector<float>{1.0f, 0.25f}));

  struct Case {
    const char* tilt;
    const char* message;
  };
  const Case refused[] = {
      {"../lamp.tlt", "must be a file beside it"},
      {"/etc/passwd", "must be a file beside it"},
      {"missing.tlt", "could not open file"},
      {"INCLUDE\n1\n400\n0 45 90\n1 1 1", "400 tilt angles and multipliers, but 30 numbers follow"},
      {"INCLUDE\n1\n0", "0 tilt angles"},
  };
  for (const Case& c : refused) {
    content.tilt = c.tilt;
    ASSERT_TRUE(testing_support::WriteFileBytes(dir + "refused.ies", IesText(content)));
    std::string error;
    data = Read(dir + "refused.ies", &error);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.tilt << ": " << error;
    EXPECT_TRUE(data.candela.empty());
  }
}

// ---- refused files -------------------------------------------------------------------------------

TEST(IesFileTest, MalformedFilesAreRefusedWithTheirMessageAndLoadNothing) {
  ies_test::IesContent content;
  const std::string good = IesText(content);  // lamp record on line 4
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", "", "no TILT line"},
      {"no TILT line", "IESNA:LM-63-1995\n[TEST] x\n1 1000 1 2 1 1 2 0 0 0\n", "no TILT line"},
      {"text for a number", ies_test::Replace(good, "1 1000 1", "1 lots 1"), "line 4: \"lots\" is not a number"},
      {"a fraction for a count", ies_test::Replace(good, "1 1000 1 3", "1.5 1000 1 3"),
       "\"1.5\" is not a whole number"},
      {"not a finite number", ies_test::Replace(good, "1 1000 1", "1 nan 1"), "\"nan\" is not a number"},
      {"a number no float holds", ies_test::Replace(good, "\n100 50 0", "\n1e39 50 0"), "line 8: \"1e39\" is out of range"},
      {"a missing candela value", good.substr(0, good.rfind(' ')), "need 11 more numbers, the file holds 10"},
      {"a huge declared count", ies_test::Replace(good, "1 1000 1 3 2", "1 1000 1 2000000000 2000000000"),
       "need 4000000004000000000 more numbers"},
      {"no vertical angles", ies_test::Replace(good, "1 1000 1 3 2", "1 1000 1 0 2"), "0 vertical and 2"},
      {"the ballast record cut", "IESNA:LM-63-1995\nTILT=NONE\n1 1000 1 3 2 1 2 0 0 0\n1.0", "unexpected end of file"},
      {"angles that do not ascend", ies_test::Replace(good, "0 45 90", "0 90 45"), "the vertical angles do not ascend"},
      // Values no luminaire can have, refused with their line.
      {"no lamps", ies_test::Replace(good, "1 1000 1 3", "0 1000 1 3"),
       "line 4: the number of lamps of 0 is out of its range (at least 1)"},
      {"negative lumens", ies_test::Replace(good, "1 1000 1 3", "1 -5 1 3"), "line 4: the lumens per lamp of -5"},
      {"no candela multiplier", ies_test::Replace(good, "1 1000 1 3", "1 1000 -1 3"), "line 4: the candela multiplier"},
      {"an unknown photometric type", ies_test::Replace(good, "3 2 1 2", "3 2 4 2"), "line 4: the photometric type of 4"},
      {"an unknown units type", ies_test::Replace(good, "3 2 1 2", "3 2 1 7"), "line 4: the units type of 7"},
      {"a vertical angle past the pole", ies_test::Replace(good, "0 45 90", "-720 45 90"),
       "line 6: a vertical angle of -720 is out of its range (from -90 to 180)"},
      {"a horizontal angle past a turn", ies_test::Replace(good, "\n0 90\n", "\n0 1e30\n"),
       "line 7: a horizontal angle of 1e+30 is out of its range (from -90 to 360)"},
      {"a negative candela value", ies_test::Replace(good, "80 40 0", "80 -40 0"),
       "line 9: a candela value of -40 is out of its range (at least 0)"},
      {"a header of endless keyword lines", [] {
         std::string text = "IESNA:LM-63-1995\n";
         for (size_t i = 0; i <= kMaxIesDescriptionLines; ++i) text += "[MORE]\n";
         return text + "TILT=NONE\n";
       }(), "no TILT line in the first 10000 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    IesFileData data;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadIesFile(WriteIes("bad.ies", c.text), data, &error), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(printed, "ERROR: " + error + "\n");
    EXPECT_TRUE(data.verticalAngles.empty() && data.candela.empty() && data.descriptionLines.empty());
  }
}

TEST(IesFileTest, OnlyRegularFilesAreOpened) {
  const std::string dir = testing_support::MakeTempSubdir("special");
  ASSERT_EQ(mkfifo((dir + "pipe.ies").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {{dir + "pipe.ies", "is not a regular file"},
                        {dir, "is not a regular file"},
                        {dir + "absent.ies", "could not open file"}};
  for (const Case& c : cases) {
    std::string error;
    IesFileData data;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadIesFile(c.path, data, &error), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}
