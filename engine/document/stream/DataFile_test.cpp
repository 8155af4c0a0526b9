// The byte-stream back-ends: positions, lengths and the end of data.

#include <gtest/gtest.h>

#include <memory>

#include "document/stream/BinaryDataFile.h"
#include "document/stream/MemoryDataFile.h"
#include "engine/testing/TestSupport.h"

namespace {

using namespace FileSerializer;
using TirvaneEngineAPI::IFile;

class DataFileTest : public testing::TestWithParam<const char*> {
 protected:
  std::unique_ptr<IFile> OpenNew() {
    if (std::string(GetParam()) == "memory") return std::make_unique<MemoryDataFile>();
    return BinaryDataFile::Open(testing_support::MakeTempSubdir("datafile") + "f.bin", "w+b");
  }
};

TEST_P(DataFileTest, WritesReadsAndReportsTheEndOfData) {
  std::unique_ptr<IFile> file = OpenNew();
  ASSERT_TRUE(file);
  const uint32_t words[3] = {1, 2, 3};
  EXPECT_EQ(file->Write(words, 4, 3), 3u);
  EXPECT_EQ(file->Tell(), 12);
  EXPECT_EQ(file->Length(), 12);

  ASSERT_TRUE(file->Seek(4));
  uint32_t word = 0;
  EXPECT_EQ(file->Read(&word, 4, 1), 1u);
  EXPECT_EQ(word, 2u);
  EXPECT_FALSE(file->Eof());

  uint32_t rest[2] = {};
  EXPECT_EQ(file->Read(rest, 4, 2), 1u) << "only one whole item is left";
  EXPECT_EQ(rest[0], 3u);
  EXPECT_TRUE(file->Eof());

  file->Rewind();
  EXPECT_EQ(file->Tell(), 0);
  EXPECT_FALSE(file->Eof());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, DataFileTest, testing::Values("memory", "file"));

TEST(BinaryDataFileTest, PositionsBeyondFourGigabytesWork) {
  const std::string path = testing_support::MakeTempSubdir("large") + "sparse.bin";
  const int64_t far = (int64_t{5} << 30) + 3;
  {
    std::unique_ptr<BinaryDataFile> file = BinaryDataFile::Open(path, "wb");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(far));
    const uint8_t byte = 0x5A;
    ASSERT_EQ(file->Write(&byte, 1, 1), 1u);
    EXPECT_EQ(file->Tell(), far + 1);
    EXPECT_EQ(file->Length(), far + 1);
  }
  std::unique_ptr<BinaryDataFile> file = BinaryDataFile::Open(path, "rb");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Seek(far));
  uint8_t byte = 0;
  EXPECT_EQ(file->Read(&byte, 1, 1), 1u);
  EXPECT_EQ(byte, 0x5A);
}

TEST(BinaryDataFileTest, AMissingFileDoesNotOpen) {
  EXPECT_EQ(BinaryDataFile::Open(testing_support::TestTempDir() + "absent/none.bin", "rb"), nullptr);
}

}  // namespace
