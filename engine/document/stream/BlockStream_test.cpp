// Byte layout and load rules of groups and leaves.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "document/stream/BlockTestSupport.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/text/ResourceStrings.h"

namespace {

using namespace FileSerializer;
using namespace block_test;

AllFields Filled() {
  AllFields f;
  f.flag = true;
  f.number = -123456;
  f.word = 0xDEADBEEF;
  f.real = 1.5f;
  f.wide = -2.25;
  f.big = 0x0102030405060708LL;
  f.uv = {0.25f, 0.75f};
  f.point = {1, 2, 3};
  f.colour = PixelFloat(0.1f, 0.2f, 0.3f, 0.4f);
  f.matrix.makeTranslate(5, 6, 7);
  f.guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  std::strcpy(f.name, "Ground Node");
  f.mode = StoredMode::kThird;
  f.reals = {1, 2, 3};
  f.words = {7};
  f.uvs = {{1, 2}};
  f.points = {{1, 2, 3}, {4, 5, 6}};
  f.colours = {PixelFloat(1, 1, 1, 1)};
  f.text = "abc";
  f.box = SGBoundingBox({-1, -2, -3}, {4, 5, 6});
  return f;
}

struct LeafCase {
  const char* kind;
  std::function<void(FnGroup&, AllFields&)> bind;
  size_t bytes;  // the leaf in the stream, id included
  std::function<bool(const AllFields&, const AllFields&)> same;
};

#define FIELD_CASE(kind, member, bytes) \
  LeafCase{kind, [](FnGroup& g, AllFields& f) { g.AddBlock(f.member, 7); }, bytes, \
           [](const AllFields& a, const AllFields& b) { return a.member == b.member; }}

const std::vector<LeafCase>& LeafCases() {
  static const std::vector<LeafCase> cases = {
      FIELD_CASE("bool", flag, 3),
      FIELD_CASE("int", number, 6),
      FIELD_CASE("uint32", word, 6),
      FIELD_CASE("float", real, 6),
      FIELD_CASE("double", wide, 10),
      FIELD_CASE("int64", big, 10),
      FIELD_CASE("VERTEX2D", uv, 10),
      FIELD_CASE("VERTEX3D", point, 14),
      FIELD_CASE("PixelFloat", colour, 18),
      FIELD_CASE("Matrixd", matrix, 66),
      FIELD_CASE("GUID", guid, 18),
      FIELD_CASE("enumerator", mode, 6),
      FIELD_CASE("vector<float>", reals, 2 + 4 + 3 * 4),
      FIELD_CASE("vector<uint32>", words, 2 + 4 + 4),
      FIELD_CASE("vector<VERTEX2D>", uvs, 2 + 4 + 8),
      FIELD_CASE("vector<VERTEX3D>", points, 2 + 4 + 2 * 12),
      FIELD_CASE("vector<PixelFloat>", colours, 2 + 4 + 16),
      FIELD_CASE("string", text, 2 + 4 + 3),
      FIELD_CASE("SGBoundingBox", box, 34),
      LeafCase{"char[128]", [](FnGroup& g, AllFields& f) { g.AddBlock(f.name, 7); }, 130,
               [](const AllFields& a, const AllFields& b) { return std::strcmp(a.name, b.name) == 0; }},
  };
  return cases;
}

TEST(BlockStreamTest, EmptyGroupIsFourteenBytesAndReadsOnlyItsTrailer) {
  FnGroup group(0x1234);
  const Bytes expected = {0x34, 0x12, 0x30, 0x75, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(SaveToBytes(group), expected);

  FnGroup reader(0x1234);
  EXPECT_EQ(LoadFromBytes(reader, expected), "");
  EXPECT_EQ(reader.initCalls, 1);
  EXPECT_EQ(reader.GetChildrenLength(), 0);
  EXPECT_EQ(reader.GetSubBlock(30000), nullptr) << "bindings are released after the load";
}

TEST(BlockStreamTest, EachLeafKindHasItsSizeAndRoundTrips) {
  for (const LeafCase& c : LeafCases()) {
    SCOPED_TRACE(c.kind);
    AllFields source = Filled();
    FnGroup writer(1, [&](FnGroup& g, bool) { c.bind(g, source); });
    const Bytes bytes = SaveToBytes(writer);
    ASSERT_EQ(bytes.size(), 14 + c.bytes);
    EXPECT_EQ(bytes[2], 7) << "the leaf's id follows the group's";
    int64_t length;
    std::memcpy(&length, bytes.data() + 2 + c.bytes + 2, sizeof length);
    EXPECT_EQ(length, static_cast<int64_t>(c.bytes));

    AllFields target;
    FnGroup reader(1, [&](FnGroup& g, bool) { c.bind(g, target); });
    ASSERT_EQ(LoadFromBytes(reader, bytes), "");
    EXPECT_TRUE(c.same(source, target));
  }
}

TEST(BlockStreamTest, NumbersAreStoredLittleEndianAsTheyLie) {
  AllFields f = Filled();
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(f.big, 2);
    g.AddBlock(f.matrix, 3);
    g.AddBlock(f.flag, 4);
    g.AddBlock(f.box, 5);
  });
  const Bytes bytes = SaveToBytes(writer);
  const Bytes big(bytes.begin() + 4, bytes.begin() + 12);
  EXPECT_EQ(big, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  float translation[3];
  std::memcpy(translation, bytes.data() + 12 + 2 + 12 * 4, sizeof translation);
  EXPECT_EQ(translation[0], 5.0f) << "element 12 holds the x translation";
  EXPECT_EQ(translation[2], 7.0f);
  EXPECT_EQ(bytes[12 + 66 + 2], 1) << "a bool is one byte 0 or 1";
  const size_t box = 12 + 66 + 3 + 2;
  EXPECT_EQ(Bytes(bytes.begin() + box, bytes.begin() + box + 8), Bytes(8, 0)) << "a box starts with 8 bytes without data";
  float corners[6];
  std::memcpy(corners, bytes.data() + box + 8, sizeof corners);
  EXPECT_EQ(corners[0], -1.0f);
  EXPECT_EQ(corners[5], 6.0f);
}

// The GUIDs the file format names, with the bytes a file holds for them.
TEST(BlockStreamTest, GuidsAreStoredWithTheirFirstThreeMembersLittleEndian) {
  struct GuidCase {
    _GUID guid;
    Bytes stored;
  };
  const GuidCase cases[] = {
      {{0x70E2B6E1, 0x2B3D, 0x49A6, {0x3D, 0x0F, 0x38, 0xA5, 0x6C, 0x9D, 0x00, 0x00}},
       {0xE1, 0xB6, 0xE2, 0x70, 0x3D, 0x2B, 0xA6, 0x49, 0x3D, 0x0F, 0x38, 0xA5, 0x6C, 0x9D, 0x00, 0x00}},
      {{0x1F381E91, 0x7FAB, 0x4056, {0xCE, 0x4A, 0x3B, 0xF9, 0xD9, 0xDB, 0x00, 0x00}},
       {0x91, 0x1E, 0x38, 0x1F, 0xAB, 0x7F, 0x56, 0x40, 0xCE, 0x4A, 0x3B, 0xF9, 0xD9, 0xDB, 0x00, 0x00}},
      {{0x0C2AFA94, 0x78E7, 0x4829, {0x12, 0x27, 0x5A, 0x8B, 0x1E, 0xD4, 0x00, 0x00}},
       {0x94, 0xFA, 0x2A, 0x0C, 0xE7, 0x78, 0x29, 0x48, 0x12, 0x27, 0x5A, 0x8B, 0x1E, 0xD4, 0x00, 0x00}},
  };
  for (const GuidCase& c : cases) {
    _GUID guid = c.guid;
    FnGroup writer(1, [&](FnGroup& g, bool) { g.AddBlock(guid, 1621); });
    const Bytes bytes = SaveToBytes(writer);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 20), c.stored);
  }
}

TEST(BlockStreamTest, ChildrenAreWrittenInAscendingSignedIdOrder) {
  float real = 1;
  int number = 2;
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(real, 5);
    g.AddBlock(number, -2);
  });
  Bytes bytes = SaveToBytes(writer);
  EXPECT_EQ(bytes[2], 0xFE);
  EXPECT_EQ(bytes[3], 0xFF) << "the int under -2 comes first";
  EXPECT_EQ(bytes[8], 5);

  // The ids a table writes as 65433..65437 are -103..-99.
  int a = 0, b = 0, c = 0;
  FnGroup tableIds(1, [&](FnGroup& g, bool) {
    g.AddBlock(a, 1);
    g.AddBlock(b, static_cast<short>(65437));
    g.AddBlock(c, static_cast<short>(65433));
  });
  bytes = SaveToBytes(tableIds);
  std::vector<int16_t> ids;
  for (size_t at = 2; at < 2 + 3 * 6; at += 6) {
    int16_t id;
    std::memcpy(&id, bytes.data() + at, sizeof id);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<int16_t>{-103, -99, 1}));
}

TEST(BlockStreamTest, AnIdBoundTwiceIsWrittenTwiceAndLoadsIntoTheFirstBinding) {
  int first = 11, second = 22;
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(first, 9);
    g.AddBlock(second, 9);
  });
  const Bytes bytes = SaveToBytes(writer);
  ASSERT_EQ(bytes.size(), 14u + 12u);
  int32_t written[2];
  std::memcpy(&written[0], bytes.data() + 4, 4);
  std::memcpy(&written[1], bytes.data() + 10, 4);
  EXPECT_EQ(written[0], 11) << "equal ids keep their binding order";
  EXPECT_EQ(written[1], 22);

  int loadedFirst = 0, loadedSecond = 0;
  FnGroup reader(1, [&](FnGroup& g, bool) {
    g.AddBlock(loadedFirst, 9);
    g.AddBlock(loadedSecond, 9);
  });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(loadedFirst, 22) << "both occurrences go to the first binding, the later stays";
  EXPECT_EQ(loadedSecond, 0);
}

TEST(BlockStreamTest, ChildrenLoadInAnyOrderAndAbsentFieldsKeepTheirValues) {
  Bytes bytes;
  AppendValue<int16_t>(bytes, 1);
  AppendValue<int16_t>(bytes, 3);
  AppendValue<float>(bytes, 3.5f);
  AppendValue<int16_t>(bytes, 2);
  AppendValue<int32_t>(bytes, 42);
  AppendTrailer(bytes, 12);

  int two = 0, four = 44;
  float three = 0;
  FnGroup reader(1, [&](FnGroup& g, bool) {
    g.AddBlock(two, 2);
    g.AddBlock(three, 3);
    g.AddBlock(four, 4);
  });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(two, 42);
  EXPECT_EQ(three, 3.5f);
  EXPECT_EQ(four, 44);
}

TEST(BlockStreamTest, UnknownSubGroupsAreSkippedExactly) {
  int before = 1, inner = 2, after = 3;
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(before, 10);
    g.AddBlock(new FnGroup(20), 20);  // empty
    g.AddBlock(new FnGroup(21, [&](FnGroup& sub, bool) {
                 sub.AddBlock(inner, 5);
                 sub.AddBlock(new FnGroup(22, [&](FnGroup& deeper, bool) { deeper.AddBlock(inner, 6); }), 22);
               }),
               21);
    g.AddBlock(after, 30);
  });
  const Bytes bytes = SaveToBytes(writer);

  int loadedBefore = 0, loadedAfter = 0;
  FnGroup reader(1, [&](FnGroup& g, bool) {
    g.AddBlock(loadedBefore, 10);
    g.AddBlock(loadedAfter, 30);
  });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(loadedBefore, 1);
  EXPECT_EQ(loadedAfter, 3);
}

TEST(BlockStreamTest, ListElementsAreCreatedAsTheirIdsAreMet) {
  std::vector<int> saved = {5, 6, 7};
  FnGroup writer(1, [&](FnGroup& g, bool saving) {
    for (int& value : saved) g.AddBlock(new FnGroup(40, [&value](FnGroup& e, bool) { e.AddBlock(value, 1); }), 40);
  });
  const Bytes bytes = SaveToBytes(writer);

  std::vector<int> loaded;
  loaded.reserve(8);
  FnGroup reader(1, {}, [&](short id) -> CSerializeBlock* {
    if (id != 40) return nullptr;
    loaded.push_back(0);
    int& value = loaded.back();
    return new FnGroup(40, [&value](FnGroup& e, bool) { e.AddBlock(value, 1); });
  });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(loaded, saved);
}

TEST(BlockStreamTest, VectorLoadKeepsOnZeroCountAndResizesToTheStoredCount) {
  std::vector<float> none, three = {1, 2, 3};
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(none, 1);
    g.AddBlock(three, 2);
  });
  const Bytes bytes = SaveToBytes(writer);
  EXPECT_EQ(bytes.size(), 14u + 6u + 18u) << "an empty vector is its id and a zero count";

  std::vector<float> kept = {9, 9}, resized(10, 8.0f);
  FnGroup reader(1, [&](FnGroup& g, bool) {
    g.AddBlock(kept, 1);
    g.AddBlock(resized, 2);
  });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(kept, (std::vector<float>{9, 9}));
  EXPECT_EQ(resized, three);
}

TEST(BlockStreamTest, StringsAreCountedAndCutAtAStoredZeroByte) {
  std::string empty, withZero("ab\0cd", 5);
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(empty, 1);
    g.AddBlock(withZero, 2);
  });
  const Bytes bytes = SaveToBytes(writer);
  EXPECT_EQ(bytes.size(), 14u + 6u + 11u);

  std::string first = "old", second;
  FnGroup reader(1, [&](FnGroup& g, bool) {
    g.AddBlock(first, 1);
    g.AddBlock(second, 2);
  });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "ab");
}

TEST(BlockStreamTest, ByteArraysReplaceTheBoundBuffer) {
  unsigned char source[5] = {1, 2, 3, 4, 5};
  void* full = source;
  void* empty = nullptr;
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(&full, 5, 1);
    g.AddBlock(&empty, 0, 2);
  });
  const Bytes bytes = SaveToBytes(writer);
  EXPECT_EQ(bytes.size(), 14u + 11u + 6u);

  void* loaded = new unsigned char[3];
  void* freed = new unsigned char[7];
  FnGroup reader(1, [&](FnGroup& g, bool) {
    g.AddBlock(&loaded, 0, 1);
    g.AddBlock(&freed, 0, 2);
  });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::memcmp(loaded, source, 5), 0);
  EXPECT_EQ(freed, nullptr) << "a zero count frees what the pointer held";
  delete[] static_cast<unsigned char*>(loaded);
}

// A stream whose length claims 4 GiB but holds only its bytes, as an archive
// entry's declared size can.
class ClaimingFile : public FileSerializer::MemoryDataFile {
 public:
  using MemoryDataFile::MemoryDataFile;
  int64_t Length() override { return int64_t{4} << 30; }
};

// Counts that the declared length allows but the data does not hold end the
// load with a cut stream after taking memory only for what arrived.
TEST(BlockStreamTest, LargeCountsTakeMemoryOnlyAsTheDataArrives) {
  std::vector<VERTEX3D> vertices;
  std::string text;
  void* bytesBuffer = nullptr;
  struct Case {
    const char* name;
    uint32_t count;
    std::function<void(FnGroup&)> bind;
    std::function<size_t()> held;
  };
  const Case cases[] = {
      {"vertices", 1u << 28, [&](FnGroup& g) { g.AddBlock(vertices, 1); },
       [&] { return vertices.capacity() * sizeof(VERTEX3D); }},
      {"string", FileSerializer::kMaxStringBytes, [&](FnGroup& g) { g.AddBlock(text, 1); },
       [&] { return text.capacity(); }},
      {"byte array", 0x7FFFFFFFu, [&](FnGroup& g) { g.AddBlock(&bytesBuffer, 0, 1); }, [&] { return size_t{0}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes;
    const int16_t root = 1, leaf = 1;
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&root), reinterpret_cast<const uint8_t*>(&root) + 2);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&leaf), reinterpret_cast<const uint8_t*>(&leaf) + 2);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&c.count),
                 reinterpret_cast<const uint8_t*>(&c.count) + 4);
    bytes.resize(bytes.size() + 1000, 0x41);
    ClaimingFile file(bytes);
    FnGroup reader(1, [&](FnGroup& g, bool) { c.bind(g); });
    std::string error;
    try {
      FileSerializer::ReadValue<int16_t>(&file);
      reader.Load(&file);
    } catch (const char* e) {
      error = e;
    }
    EXPECT_TRUE(FileSerializer::IsUnexpectedEnd(error.c_str())) << error;
    EXPECT_LT(c.held(), size_t{32} << 20);
  }
  EXPECT_EQ(bytesBuffer, nullptr);
}

TEST(BlockStreamTest, CallerBuffersAreWrittenOnlyWithDataAndNeverOverrun) {
  unsigned char three[3] = {7, 8, 9};
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(new CSerializeBlockBinaryDataNoAlloc(1, 0, three), 1);
    g.AddBlock(new CSerializeBlockBinaryDataNoAlloc(2, 3, nullptr), 2);
    g.AddBlock(new CSerializeBlockBinaryDataNoAlloc(3, 3, three), 3);
  });
  const Bytes bytes = SaveToBytes(writer);
  ASSERT_EQ(bytes.size(), 14u + 9u) << "count 0 or no buffer: not even the id is written";
  EXPECT_EQ(bytes[2], 3);

  unsigned char exact[3] = {};
  FnGroup fits(1, [&](FnGroup& g, bool) { g.AddBlock(new CSerializeBlockBinaryDataNoAlloc(3, 3, exact), 3); });
  ASSERT_EQ(LoadFromBytes(fits, bytes), "");
  EXPECT_EQ(exact[2], 9);

  unsigned char small[2] = {};
  FnGroup tooSmall(1, [&](FnGroup& g, bool) { g.AddBlock(new CSerializeBlockBinaryDataNoAlloc(3, 2, small), 3); });
  EXPECT_EQ(LoadFromBytes(tooSmall, bytes), kFormatError);
  EXPECT_EQ(small[0], 0);
}

TEST(BlockStreamTest, ACutStreamReportsOncePerOpenGroupAndFails) {
  int value = 5;
  FnGroup writer(1, [&](FnGroup& g, bool) {
    g.AddBlock(new FnGroup(2, [&](FnGroup& sub, bool) { sub.AddBlock(value, 3); }), 2);
  });
  Bytes bytes = SaveToBytes(writer);
  bytes.resize(2 + 2 + 2 + 3);  // inside the int of the sub-group

  int loaded = 0;
  FnGroup reader(1, [&](FnGroup& g, bool) {
    g.AddBlock(new FnGroup(2, [&](FnGroup& sub, bool) { sub.AddBlock(loaded, 3); }), 2);
  });
  // The line is in the user's language: English, or the Chinese of the
  // engine's string table.
  const struct {
    unsigned language;
    const char* line;
  } languages[] = {{kLangEnglish, "Unexpected end of file\n"},
                   {kLangChinese, "不可预见的文件结尾\n"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.language);
    SetUILanguage(language.language);
    testing::internal::CaptureStdout();
    const std::string error = LoadFromBytes(reader, bytes);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    SetUILanguage(0);
    EXPECT_EQ(error, kUnexpectedEnd);
    EXPECT_EQ(out, std::string(language.line) + language.line);
  }
}

TEST(BlockStreamTest, StructuralDamageIsAFormatError) {
  struct DamageCase {
    const char* what;
    Bytes bytes;
  };
  Bytes wrongLength = {1, 0, 2, 0, 1, 0, 0, 0};
  AppendTrailer(wrongLength, 7);
  Bytes negativeString = {1, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  AppendTrailer(negativeString, 6);
  Bytes hugeVector = {1, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0x3F};
  AppendTrailer(hugeVector, 6);
  Bytes deep = {1, 0};
  for (int i = 0; i < kMaxGroupDepth + 10; ++i) AppendValue<int16_t>(deep, 9);
  const DamageCase cases[] = {
      {"trailer length that is not the children's", wrongLength},
      {"negative string length", negativeString},
      {"vector count beyond the data", hugeVector},
      {"groups nested without end", deep},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    int number = 0;
    std::string text;
    std::vector<VERTEX3D> points;
    std::function<CSerializeBlock*(short)> nest = [&](short id) -> CSerializeBlock* {
      return id == 9 ? new FnGroup(9, {}, nest) : nullptr;
    };
    FnGroup reader(
        1,
        [&](FnGroup& g, bool) {
          g.AddBlock(number, 2);
          g.AddBlock(text, 4);
          g.AddBlock(points, 3);
        },
        nest);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadFromBytes(reader, c.bytes), kFormatError);
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("damaged at byte"), std::string::npos);
    EXPECT_TRUE(points.empty());
  }
}

}  // namespace
