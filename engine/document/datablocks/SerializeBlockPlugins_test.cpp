// The plug-in data group: GUID frames, the null-GUID end and skipping.

#include <gtest/gtest.h>

#include "document/stream/BlockTestSupport.h"
#include "document/datablocks/SerializeBlockPlugins.h"
#include "engine/testing/TestSupport.h"

namespace {

using namespace FileSerializer;
using namespace block_test;

constexpr _GUID kPages = {0x70E2B6E1, 0x2B3D, 0x49A6, {0x3D, 0x0F, 0x38, 0xA5, 0x6C, 0x9D, 0, 0}};
constexpr _GUID kSounds = {0x1F381E91, 0x7FAB, 0x4056, {0xCE, 0x4A, 0x3B, 0xF9, 0xD9, 0xDB, 0, 0}};

// Writes an int32 and as many padding bytes as asked; reads one int32 back.
class CountingSerializer : public ISerializer {
 public:
  CountingSerializer(const _GUID& guid, int32_t value, int padding = 0)
      : ISerializer(guid), value(value), m_padding(padding) {}
  void Load(IFile* file) override {
    value = ReadValue<int32_t>(file);
    ++loads;
  }
  void Save(IFile* file) override {
    WriteValue(file, value);
    for (int i = 0; i < m_padding; ++i) WriteValue<uint8_t>(file, 0xAB);
  }
  int32_t value;
  int loads = 0;

 private:
  int m_padding;
};

Bytes SavePlugins(SerializerList& list) {
  CSerializeBlockPlugins block(list);
  return SaveToBytes(block);
}

// Loads bytes that start with the group id 48; the error text or "".
std::string LoadPlugins(SerializerList& list, const Bytes& bytes) {
  MemoryDataFile file(bytes);
  CSerializeBlockPlugins block(list);
  try {
    if (ReadValue<int16_t>(&file) != CSerializeBlockPlugins::kGroupId) return "wrong id";
    block.Load(&file);
  } catch (const char* error) {
    return error;
  }
  return file.Eof() ? "" : "bytes left over";
}

Bytes Frame(const _GUID& guid, const Bytes& data) {
  Bytes bytes;
  AppendValue(bytes, guid);
  bytes.insert(bytes.end(), data.begin(), data.end());
  AppendValue(bytes, guid);
  return bytes;
}

Bytes Block(const std::vector<Bytes>& frames) {
  Bytes bytes = {48, 0};
  for (const Bytes& frame : frames) bytes.insert(bytes.end(), frame.begin(), frame.end());
  AppendValue(bytes, GUID_NULL);
  AppendValue<int16_t>(bytes, -1);
  return bytes;
}

TEST(PluginBlockTest, AnEmptyOrAllNullListWritesTwentyBytes) {
  Bytes expected = {0x30, 0x00};
  expected.insert(expected.end(), 16, 0);
  expected.push_back(0xFF);
  expected.push_back(0xFF);
  SerializerList empty;
  EXPECT_EQ(SavePlugins(empty), expected);
  SerializerList nulls = {nullptr, nullptr};
  EXPECT_EQ(SavePlugins(nulls), expected) << "a null entry writes nothing";
}

TEST(PluginBlockTest, EachSerializerIsFramedByItsGuid) {
  SerializerList list = {new CountingSerializer(kPages, 0x01020304), nullptr, new CountingSerializer(kSounds, 5)};
  const Bytes expected = Block({Frame(kPages, {4, 3, 2, 1}), Frame(kSounds, {5, 0, 0, 0})});
  EXPECT_EQ(SavePlugins(list), expected);

  auto* pages = new CountingSerializer(kPages, 0);
  auto* sounds = new CountingSerializer(kSounds, 0);
  SerializerList reader = {sounds, nullptr, pages};
  ASSERT_EQ(LoadPlugins(reader, expected), "");
  EXPECT_EQ(pages->value, 0x01020304);
  EXPECT_EQ(sounds->value, 5);
}

TEST(PluginBlockTest, FramesOfOneGuidAllGoToTheFirstSerializerWithIt) {
  SerializerList writer = {new CountingSerializer(kPages, 1), new CountingSerializer(kPages, 2)};
  const Bytes bytes = SavePlugins(writer);
  EXPECT_EQ(bytes, Block({Frame(kPages, {1, 0, 0, 0}), Frame(kPages, {2, 0, 0, 0})}));

  auto* first = new CountingSerializer(kPages, 0);
  auto* second = new CountingSerializer(kPages, 0);
  SerializerList reader = {first, second};
  ASSERT_EQ(LoadPlugins(reader, bytes), "");
  EXPECT_EQ(first->loads, 2);
  EXPECT_EQ(first->value, 2);
  EXPECT_EQ(second->loads, 0);
}

TEST(PluginBlockTest, FramesOfUnregisteredSerializersAreSkipped) {
  const Bytes bytes = Block({Frame(kSounds, {}), Frame(kSounds, {9, 9, 9}), Frame(kPages, {7, 0, 0, 0})});
  auto* pages = new CountingSerializer(kPages, 0);
  SerializerList reader = {pages};
  ASSERT_EQ(LoadPlugins(reader, bytes), "");
  EXPECT_EQ(pages->value, 7);
}

TEST(PluginBlockTest, ASerializerThatMisreadsItsFrameIsReportedAndFails) {
  SerializerList writer = {new CountingSerializer(kPages, 1, 3)};
  const Bytes bytes = SavePlugins(writer);
  SerializerList reader = {new CountingSerializer(kPages, 0)};
  testing_support::MessageBoxRecorder boxes;
  EXPECT_EQ(LoadPlugins(reader, bytes), kFormatError);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "This file may be damaged.");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Failed");
}

TEST(PluginBlockTest, AFrameWithoutItsClosingGuidAbandonsTheLoad) {
  Bytes bytes = {48, 0};
  AppendValue(bytes, kSounds);
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  SerializerList reader = {new CountingSerializer(kPages, 0)};
  testing::internal::CaptureStdout();
  const std::string error = LoadPlugins(reader, bytes);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "文件读写已放弃\n");
  EXPECT_EQ(error, kUnexpectedEnd);
}

}  // namespace
