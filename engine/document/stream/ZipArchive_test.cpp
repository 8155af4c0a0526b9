// The archive reader against archives of other writers (zip64 included), a
// sparse archive whose entry passes 4 GiB, and archives whose sizes claim
// more than the file holds.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "document/files/SceneFileTestSupport.h"
#include "document/stream/SerializeBlock.h"
#include "document/stream/SerializeBlockGroup.h"
#include "document/files/SerializeKQVFile.h"
#include "engine/testing/TestSupport.h"

namespace {

using namespace FileSerializer;
using namespace scene_file_test;
using testing_support::MakeTempSubdir;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Rewrites the model entry of an archive with python's zipfile: argv[3] is
// the method (stored or deflated), argv[4] forces zip64 headers ("1"), argv[5]
// is a number of program bytes put in front.
constexpr const char* kRepack = R"(
import sys, zipfile
data = zipfile.ZipFile(sys.argv[1]).read("Tirvanemodel")
method = zipfile.ZIP_STORED if sys.argv[3] == "stored" else zipfile.ZIP_DEFLATED
with open(sys.argv[2], "wb") as f:
    f.write(b"\x7fELF" * int(sys.argv[5]))
    with zipfile.ZipFile(f, "w", method) as z:
        with z.open("Tirvanemodel", "w", force_zip64=sys.argv[4] == "1") as e:
            e.write(data)
print("ok")
)";

void Set32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

// A stored zip64 archive whose entry holds size zero bytes and then eight
// marker bytes; the zeros are a hole of the sparse file.
void WriteSparseZip64(const std::string& path, uint64_t size, uint64_t marker) {
  const std::string name = kModelEntryName;
  const uint64_t total = size + sizeof marker;
  // Checksum of the zeros, then of the marker.
  std::vector<uint8_t> zeros(1 << 20);
  uLong crc = crc32(0, nullptr, 0);
  const uLong zeroBlock = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  for (uint64_t done = 0; done < size; done += zeros.size()) crc = crc32_combine(crc, zeroBlock, zeros.size());
  crc = crc32(crc, reinterpret_cast<const Bytef*>(&marker), sizeof marker);
  auto header = [&](uint32_t signature, bool central) {
    Bytes b;
    Put<uint32_t>(b, signature);
    if (central) Put<uint16_t>(b, 45);
    for (uint16_t v : {uint16_t{45}, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) Put(b, v);
    Put<uint32_t>(b, static_cast<uint32_t>(crc));
    Put<uint32_t>(b, 0xFFFFFFFFu);
    Put<uint32_t>(b, 0xFFFFFFFFu);
    Put<uint16_t>(b, static_cast<uint16_t>(name.size()));
    Put<uint16_t>(b, central ? 28 : 20);
    if (central) {
      for (int i = 0; i < 3; ++i) Put<uint16_t>(b, 0);
      Put<uint32_t>(b, 0);
      Put<uint32_t>(b, 0xFFFFFFFFu);  // offset in the zip64 field
    }
    b.insert(b.end(), name.begin(), name.end());
    Put<uint16_t>(b, 1);
    Put<uint16_t>(b, central ? 24 : 16);
    Put<uint64_t>(b, total);
    Put<uint64_t>(b, total);
    if (central) Put<uint64_t>(b, 0);
    return b;
  };
  const Bytes local = header(0x04034b50, false);
  const Bytes central = header(0x02014b50, true);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(local.data()), static_cast<std::streamsize>(local.size()));
  out.seekp(static_cast<std::streamoff>(local.size() + size));
  out.write(reinterpret_cast<const char*>(&marker), sizeof marker);
  const uint64_t cdOffset = local.size() + total;
  out.write(reinterpret_cast<const char*>(central.data()), static_cast<std::streamsize>(central.size()));
  Bytes end;
  Put<uint32_t>(end, 0x06064b50);
  Put<uint64_t>(end, 44);
  Put<uint16_t>(end, 45);
  Put<uint16_t>(end, 45);
  Put<uint32_t>(end, 0);
  Put<uint32_t>(end, 0);
  Put<uint64_t>(end, 1);
  Put<uint64_t>(end, 1);
  Put<uint64_t>(end, central.size());
  Put<uint64_t>(end, cdOffset);
  Put<uint32_t>(end, 0x07064b50);
  Put<uint32_t>(end, 0);
  Put<uint64_t>(end, cdOffset + central.size());
  Put<uint32_t>(end, 1);
  Put<uint32_t>(end, 0x06054b50);
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, uint16_t{1}, uint16_t{1}}) Put(end, v);
  Put<uint32_t>(end, static_cast<uint32_t>(central.size()));
  Put<uint32_t>(end, 0xFFFFFFFFu);
  Put<uint16_t>(end, 0);
  out.write(reinterpret_cast<const char*>(end.data()), static_cast<std::streamsize>(end.size()));
}

HRESULT LoadScene(FakeSceneHost& scene, const std::string& path) {
  CSerializeKQVFile file(path, &scene, nullptr, kSceneFileLevel);
  return file.LoadArchive();
}

TEST(ZipArchiveTest, ArchivesOfAnotherWriterOpenStoredOrDeflatedWithZip64OrBehindAProgram) {
  const std::string folder = MakeTempSubdir("other-writer");
  const std::string ours = folder + "ours.kqv";
  FakeSceneHost saved;
  saved.render.FieldOfView = 55.0f;
  NullViewer viewer;
  ASSERT_EQ(CSerializeKQVFile(ours, &saved, nullptr, kSceneFileLevel).SaveArchive(nullptr), 0);
  struct Case {
    const char* method;
    const char* zip64;
    const char* prefix;
  };
  const Case cases[] = {{"stored", "1", "0"}, {"deflated", "1", "0"}, {"stored", "0", "0"}, {"deflated", "1", "300"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " zip64 " + c.zip64 + " prefix " + c.prefix);
    const std::string path = folder + c.method + c.zip64 + c.prefix + ".kqv";
    ASSERT_EQ(RunPython(kRepack, {ours, path, c.method, c.zip64, c.prefix}), "ok\n");
    FakeSceneHost loaded;
    EXPECT_EQ(LoadScene(loaded, path), 0);
    EXPECT_EQ(loaded.render.FieldOfView, 55.0f);
  }
}

TEST(ZipArchiveTest, AnEntryPastFourGiBIsReadThroughItsZip64Sizes) {
  const std::string path = MakeTempSubdir("sparse") + "big.kqv";
  const uint64_t size = (uint64_t{1} << 32) + 12345;
  const uint64_t marker = 0x1122334455667788u;
  WriteSparseZip64(path, size, marker);
  // The crafted archive as an independent reader sees it.
  const char* inspect = "import sys, zipfile\ni = zipfile.ZipFile(sys.argv[1]).infolist()[0]\nprint(i.file_size)\n";
  EXPECT_EQ(RunPython(inspect, {path}), std::to_string(size + 8) + "\n");

  ZipedFileReader reader(path, nullptr);
  EXPECT_EQ(reader.Length(), static_cast<int64_t>(size + 8));
  ASSERT_TRUE(reader.Seek(static_cast<int64_t>(size) - 8));
  uint64_t tail[2] = {1, 0};
  ASSERT_EQ(reader.Read(tail, sizeof tail, 1), 1u);
  EXPECT_EQ(tail[0], 0u);
  EXPECT_EQ(tail[1], marker);
  EXPECT_TRUE(reader.Eof());
  EXPECT_TRUE(reader.CloseEntry());
}

// Sizes and offsets that claim more than the file holds are refused when
// the archive is opened, before anything is allocated for them.
TEST(ZipArchiveTest, SizesBeyondTheArchiveAreRefusedAtOpening) {
  const std::string folder = MakeTempSubdir("claims");
  const std::string stored = folder + "stored.zip";
  const char* write = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    z.writestr("Tirvanemodel", b"\x1f\x00" + b"x" * 60)
print("ok")
)";
  ASSERT_EQ(RunPython(write, {stored}), "ok\n");
  const std::string good = ReadFileBytes(stored);
  const size_t central = good.find("PK\x01\x02");
  const size_t end = good.find("PK\x05\x06");
  ASSERT_NE(central, std::string::npos);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"stored sizes of 3.75 GiB",
       [&](std::string& b) {
         for (size_t at : {size_t{18}, size_t{22}, central + 20, central + 24}) Set32(b, at, 0xF0000000u);
       }},
      {"deflated entry claiming more than deflate gives",
       [&](std::string& b) {
         b[8] = b[central + 10] = 8;
         Set32(b, central + 24, 0x7FFFFFFFu);
       }},
      {"zip64 escape without a zip64 field", [&](std::string& b) { Set32(b, central + 24, 0xFFFFFFFFu); }},
      {"directory offset past its place", [&](std::string& b) { Set32(b, end + 16, 0x7FFFFFF0u); }},
      {"local header offset past the directory", [&](std::string& b) { Set32(b, central + 42, 4000); }},
      {"encrypted", [&](std::string& b) { b[central + 8] = 1; }},
      {"no end record", [&](std::string& b) { b[end + 1] = 'X'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.damage(bytes);
    const std::string path = folder + "damaged.zip";
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    testing::internal::CaptureStdout();
    EXPECT_THROW(ZipedFileReader(path, nullptr), const char*);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not a readable archive"), std::string::npos);
  }
  ZipedFileReader intact(stored, nullptr);
  EXPECT_EQ(intact.Length(), 62);
}

// An unknown group is skipped by scanning blocks and stepping back to its
// trailer, through the inflated entry as through any stream.
TEST(ZipArchiveTest, AnUnknownGroupLargerThanOneBlockIsSkippedInADeflatedEntry) {
  const std::string path = MakeTempSubdir("skip") + "skip.kqv";
  Bytes large(700000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7919 >> 5);
  Bytes content = Group(77, {Leaf(1, large.data(), large.size()), Group(78, {FloatLeaf(2, 1.5f)})});
  Put<int16_t>(content, 4242);
  ASSERT_TRUE(WriteModelArchive(path, content));
  ZipedFileReader reader(path, nullptr);
  EXPECT_EQ(ReadValue<int16_t>(&reader), 77);
  SkipUnknownGroup(&reader);
  EXPECT_EQ(ReadValue<int16_t>(&reader), 4242);
  EXPECT_TRUE(reader.Eof());
  EXPECT_TRUE(reader.CloseEntry());
}

}  // namespace
