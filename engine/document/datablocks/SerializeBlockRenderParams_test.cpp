// The rendering-parameter group: its ids, leaf kinds and defaults as the file
// format gives them, round trips, and the ids that carry no field.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>

#include "document/stream/BlockTestSupport.h"
#include "document/datablocks/SerializeBlockRenderParams.h"

namespace {

using namespace FileSerializer;
using namespace block_test;

enum Kind { kBool, kInt, kWord, kFloat, kColour, kVector3 };

struct StoredField {
  int16_t id;
  Kind kind;
  float value[4];  // the default; one entry for scalars, three for vectors
};

// Every id a save writes, with its leaf kind and the record's default,
// transcribed from the file format's table of the group.
const std::vector<StoredField>& StoredFields() {
  static const std::vector<StoredField> fields = {
      {1001, kInt, {0}}, {1002, kInt, {0}}, {1003, kInt, {0}}, {1004, kInt, {0}},
      {1005, kInt, {0}}, {1006, kInt, {0}}, {1007, kInt, {0}}, {1008, kInt, {0}},
      {1009, kInt, {0}}, {1010, kInt, {1}}, {1011, kInt, {0}}, {1012, kInt, {2}},
      {1013, kInt, {8}}, {1014, kFloat, {1.3f}}, {1015, kFloat, {0.5f}}, {1016, kFloat, {37}},
      {1018, kInt, {0}}, {1019, kColour, {1, 0, 0, 1}}, {1020, kColour, {0, 1, 1, 1}},
      {1021, kFloat, {0.5f}}, {1024, kFloat, {0.75f}}, {1025, kInt, {0}}, {1026, kInt, {0}},
      {1027, kInt, {0}}, {1028, kInt, {0}}, {1029, kFloat, {0.0025f}}, {1030, kInt, {0}},
      {1031, kInt, {0}}, {1032, kInt, {0}}, {1033, kInt, {0}}, {1034, kVector3, {0, 1000, 0}},
      {1035, kVector3, {0, 0, 0}}, {1036, kVector3, {0, 0, 1}}, {1037, kInt, {1}},
      {1038, kFloat, {2048}}, {1039, kFloat, {0.6f}}, {1040, kFloat, {0.2f}}, {1041, kFloat, {128}},
      {1042, kFloat, {2}}, {1044, kFloat, {10}}, {1045, kFloat, {50}}, {1046, kFloat, {0}},
      {1047, kFloat, {-1}}, {1049, kColour, {1, 1, 1, 1}}, {1050, kInt, {1}}, {1051, kFloat, {0.5f}},
      {1053, kInt, {0}}, {1055, kFloat, {1}}, {1056, kFloat, {4}}, {1057, kFloat, {1}},
      {1058, kFloat, {1}}, {1059, kInt, {0}}, {1060, kFloat, {0.01f}}, {1061, kFloat, {1}},
      {1062, kFloat, {1}}, {1063, kBool, {0}}, {1064, kFloat, {1}}, {1065, kFloat, {1}},
      {1066, kInt, {0}}, {1067, kInt, {0}}, {1068, kFloat, {0}}, {1069, kFloat, {1}},
      {1072, kInt, {6}}, {1073, kFloat, {1.5f}}, {1074, kFloat, {0.1f}}, {1075, kFloat, {0.4f}},
      {1076, kFloat, {0.4f}}, {1077, kFloat, {1}}, {1078, kFloat, {0.7f}}, {1079, kFloat, {0.6f}},
      {1080, kFloat, {0.8f}}, {1081, kColour, {0.5f, 0.5f, 0.5f, 1}}, {1082, kFloat, {1}},
      {1083, kColour, {1, 1, 1, 1}}, {1084, kFloat, {1}}, {1091, kFloat, {6}}, {1092, kFloat, {0.7f}},
      {1093, kFloat, {0.5f}}, {1094, kWord, {0}}, {1097, kFloat, {0.8f}}, {1098, kColour, {1, 1, 1, 1}},
      {1099, kFloat, {126}}, {1100, kFloat, {120}}, {1101, kFloat, {1}}, {1102, kFloat, {10000}},
      {1103, kFloat, {0.01f}}, {1104, kFloat, {0.28f}}, {1105, kColour, {0, 0, 0, 0}},
      {1106, kColour, {0, 0, 1, 1}}, {1107, kFloat, {1}}, {1109, kColour, {0.8f, 0.8f, 0.8f, 1}},
      {1110, kInt, {1}}, {1111, kInt, {0}},
  };
  return fields;
}

// Ids without a field of the record that a save writes anyway.
const int16_t kScratchIds[] = {1048, 1052, 1108};
const std::map<int16_t, size_t> kScratchSizes = {{1048, 16}, {1052, 8}, {1108, 4}};
// Ids a load accepts and drops, with their payload sizes.
const std::map<int16_t, size_t> kLoadOnlySizes = {
    {1054, 12}, {1043, 4}, {1086, 4}, {1087, 4}, {1088, 4}, {1089, 4}, {1095, 4}, {1096, 4},
    {1017, 4},  {1022, 4}, {1023, 4}, {1070, 4}, {1071, 4}, {1085, 4}, {1090, 4}};

size_t PayloadSize(Kind kind) {
  switch (kind) {
    case kBool: return 1;
    case kColour: return 16;
    case kVector3: return 12;
    default: return 4;
  }
}

// Leaves of a saved group: id -> offset of the payload.
std::map<int16_t, size_t> Leaves(const Bytes& bytes, std::vector<int16_t>* order) {
  std::map<int16_t, size_t> leaves;
  std::map<int16_t, size_t> sizes = kScratchSizes;
  for (const StoredField& f : StoredFields()) sizes[f.id] = PayloadSize(f.kind);
  size_t at = 2;
  for (;;) {
    int16_t id;
    std::memcpy(&id, bytes.data() + at, 2);
    if (id == 30000) break;
    EXPECT_TRUE(sizes.count(id)) << "unexpected id " << id;
    if (!sizes.count(id)) break;
    order->push_back(id);
    leaves[id] = at + 2;
    at += 2 + sizes[id];
  }
  EXPECT_EQ(at + 12, bytes.size()) << "the trailer follows the last leaf";
  return leaves;
}

Bytes SaveParams(RenderingParam& params, short id = 2) {
  CSerializeBlockRenderParams block(&params, id);
  return SaveToBytes(block);
}

std::string LoadParams(RenderingParam& params, const Bytes& bytes, short id = 2) {
  CSerializeBlockRenderParams block(&params, id);
  return LoadFromBytes(block, bytes);
}

TEST(RenderParamsBlockTest, ADefaultRecordWritesEveryStoredIdAscendingWithItsDefault) {
  RenderingParam params;
  const Bytes bytes = SaveParams(params);
  std::vector<int16_t> order;
  const std::map<int16_t, size_t> leaves = Leaves(bytes, &order);
  ASSERT_EQ(order.size(), 96u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  for (int16_t id = 1001; id <= 1111; ++id) {
    EXPECT_EQ(leaves.count(id), kLoadOnlySizes.count(id) ? 0u : 1u) << "id " << id;
  }
  for (const StoredField& f : StoredFields()) {
    SCOPED_TRACE(f.id);
    const uint8_t* payload = bytes.data() + leaves.at(f.id);
    switch (f.kind) {
      case kBool: EXPECT_EQ(payload[0], f.value[0] != 0 ? 1 : 0); break;
      case kInt: {
        int32_t v;
        std::memcpy(&v, payload, 4);
        EXPECT_EQ(v, static_cast<int32_t>(f.value[0]));
        break;
      }
      case kWord: {
        uint32_t v;
        std::memcpy(&v, payload, 4);
        EXPECT_EQ(v, static_cast<uint32_t>(f.value[0]));
        break;
      }
      default: {
        float v[4];
        std::memcpy(v, payload, PayloadSize(f.kind));
        for (size_t i = 0; i < PayloadSize(f.kind) / 4; ++i) EXPECT_EQ(v[i], f.value[i]) << "component " << i;
      }
    }
  }
}

// Puts a distinct value into every stored leaf, so that a field bound under
// the wrong id or two ids sharing a field show up on the way back.
Bytes Distinct(const Bytes& saved) {
  Bytes bytes = saved;
  std::vector<int16_t> order;
  const std::map<int16_t, size_t> leaves = Leaves(saved, &order);
  for (const StoredField& f : StoredFields()) {
    uint8_t* payload = bytes.data() + leaves.at(f.id);
    if (f.kind == kBool) {
      payload[0] = 1;
    } else if (f.kind == kInt || f.kind == kWord) {
      // The cascade count and the glare type index tables: distinct values
      // within them.
      const int32_t v = f.id == 1012 ? 3 : f.id == 1072 ? 9 : f.id * 3;
      std::memcpy(payload, &v, 4);
    } else {
      for (size_t i = 0; i < PayloadSize(f.kind) / 4; ++i) {
        const float v = f.id + 0.25f * static_cast<float>(i + 1);
        std::memcpy(payload + 4 * i, &v, 4);
      }
    }
  }
  return bytes;
}

TEST(RenderParamsBlockTest, EveryStoredFieldRoundTrips) {
  RenderingParam defaults;
  const Bytes distinct = Distinct(SaveParams(defaults));
  RenderingParam loaded;
  ASSERT_EQ(LoadParams(loaded, distinct), "");
  EXPECT_EQ(SaveParams(loaded), distinct);
  EXPECT_EQ(loaded.GroundHeight, 1047.25f);
  EXPECT_EQ(loaded.FieldOfView, 1016.25f);
  EXPECT_EQ(loaded.RenderFlags, 1094u * 3);
  EXPECT_TRUE(loaded.ParallelProjection);
  EXPECT_EQ(loaded.CameraEye, VERTEX3D(1034.25f, 1034.5f, 1034.75f));

  RenderingParam fresh;
  ASSERT_EQ(LoadParams(fresh, SaveParams(defaults), 1917), "wrong root id");
  const Bytes underPageId = SaveParams(loaded, 1917);
  ASSERT_EQ(LoadParams(fresh, underPageId, 1917), "");
  EXPECT_EQ(SaveParams(fresh), distinct) << "the same group under another id";
}

TEST(RenderParamsBlockTest, TableIndicesFromAFileAreKeptWithinTheirTables) {
  struct Case {
    int32_t cascades, glare, keptCascades, keptGlare;
  };
  const Case cases[] = {
      {1, 0, 1, 0}, {4, 11, 4, 11}, {0, -1, 1, 0}, {5, 12, 4, 11}, {INT32_MIN, INT32_MAX, 1, 11},
  };
  for (const Case& c : cases) {
    for (short id : {2, 1917}) {  // a scene's or page file's record, a saved page's
      RenderingParam damaged;
      damaged.ShadowLevel = c.cascades;
      damaged.GlareType = c.glare;
      RenderingParam loaded;
      ASSERT_EQ(LoadParams(loaded, SaveParams(damaged, id), id), "");
      EXPECT_EQ(loaded.ShadowLevel, c.keptCascades) << c.cascades << " under " << id;
      EXPECT_EQ(loaded.GlareType, c.keptGlare) << c.glare << " under " << id;
    }
  }
}

TEST(RenderParamsBlockTest, AbsentAndLoadOnlyIdsLeaveTheRecordAsItWas) {
  // A stream with two known ids and every load-only id.
  Bytes bytes = {2, 0};
  AppendValue<int16_t>(bytes, 1047);
  AppendValue<float>(bytes, 3.5f);
  for (const auto& [id, size] : kLoadOnlySizes) {
    AppendValue<int16_t>(bytes, id);
    bytes.insert(bytes.end(), size, 0x41);
  }
  AppendValue<int16_t>(bytes, 1016);
  AppendValue<float>(bytes, 60.0f);
  AppendTrailer(bytes, static_cast<int64_t>(bytes.size() - 2));

  RenderingParam params;
  params.SunTime = 13.0f;
  RenderingParam expected = params;
  expected.GroundHeight = 3.5f;
  expected.FieldOfView = 60.0f;
  ASSERT_EQ(LoadParams(params, bytes), "");
  EXPECT_EQ(SaveParams(params), SaveParams(expected));
}

TEST(RenderParamsBlockTest, ScratchIdsAreSharedByTheProcessAndLoadOnlyIdsAreNeverWritten) {
  Bytes bytes = {2, 0};
  AppendValue<int16_t>(bytes, 1108);
  AppendValue<float>(bytes, 9.0f);
  AppendTrailer(bytes, 6);
  RenderingParam reader;
  ASSERT_EQ(LoadParams(reader, bytes), "");

  RenderingParam other;
  const Bytes saved = SaveParams(other);
  std::vector<int16_t> order;
  const std::map<int16_t, size_t> leaves = Leaves(saved, &order);
  float written;
  std::memcpy(&written, saved.data() + leaves.at(1108), 4);
  EXPECT_EQ(written, 9.0f) << "a save writes what the last load read";
  for (int16_t id : kScratchIds) EXPECT_EQ(leaves.count(id), 1u) << id;

  Bytes reset = {2, 0};
  AppendValue<int16_t>(reset, 1108);
  AppendValue<float>(reset, 0.0f);
  AppendTrailer(reset, 6);
  ASSERT_EQ(LoadParams(reader, reset), "");
}

TEST(RenderParamsBlockTest, AnUnknownLeafIdEndsTheLoadWithAnError) {
  Bytes bytes = {2, 0};
  AppendValue<int16_t>(bytes, 1200);
  AppendValue<float>(bytes, 1.0f);
  AppendValue<int16_t>(bytes, 1047);
  AppendValue<float>(bytes, 3.5f);
  AppendTrailer(bytes, 12);
  RenderingParam params;
  testing::internal::CaptureStdout();
  const std::string error = LoadParams(params, bytes);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, kUnexpectedEnd) << "a leaf cannot be skipped";
}

}  // namespace
