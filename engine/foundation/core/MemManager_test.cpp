#include "foundation/core/MemManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/testing/TestSupport.h"
#include "foundation/text/GuidText.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"

namespace {

using testing_support::MakeTempSubdir;
using testing_support::MessageBoxRecorder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A pageable byte array named by a GUID, as the engine's data objects are.
class ByteObject : public CMemObject {
 public:
  ByteObject(CMemManager& manager, size_t size, bool pageable = true)
      : CMemObject(manager, pageable), m_guid(NewGuid()), m_size(size) {}
  ~ByteObject() override { FreeMemData(); }

  size_t GetSizeInByte() override { return m_size; }
  std::string GenerateFileName() override {
    return m_fileOverride.empty() ? PageFileNameForGuid(m_guid) : m_fileOverride;
  }
  void* GetMemData() override { return m_data.get(); }
  void FreeMemData() override { m_data.reset(); }
  void AllocMemData() override { m_data.reset(new uint8_t[m_size]); }

  // Fills resident data the way a loader does.
  void Fill(const std::vector<uint8_t>& bytes) {
    AllocMemData();
    std::memcpy(m_data.get(), bytes.data(), bytes.size());
    m_bInMem = true;
    SetModify(true);
  }
  std::vector<uint8_t> Bytes() {
    auto* p = static_cast<uint8_t*>(GetData());
    return p ? std::vector<uint8_t>(p, p + m_size) : std::vector<uint8_t>();
  }

  _GUID m_guid;
  std::string m_fileOverride;

 private:
  size_t m_size;
  std::unique_ptr<uint8_t[]> m_data;
};

// Texture-like bytes: smooth ramps with a little noise (compressible, but
// not trivially).
std::vector<uint8_t> SampleBytes(size_t size) {
  SeedRand(7);
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / 64) + (NextRand() & 3));
  return bytes;
}

// Inflates a zlib stream with the stream interface, independent of the
// one-call form the page files are read with.
std::vector<uint8_t> Inflate(const std::string& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::vector<uint8_t> out;
  uint8_t chunk[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream";
  inflateEnd(&z);
  return out;
}

int32_t Int32At(const std::string& bytes, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

class MemManagerTest : public ::testing::Test {
 protected:
  MemManagerTest() : m_manager(MakeTempSubdir("mem")) {}
  ~MemManagerTest() override { CMemManager::EndParallel(); }
  CMemManager m_manager;
};

TEST(MemManagerFolder, PageFolderIsPrivateGuidFolderRemovedAtEnd) {
  std::string folder;
  {
    CMemManager manager(MakeTempSubdir("folder"));
    folder = manager.GetPagePath();
    ASSERT_EQ(folder.back(), '/');
    const std::filesystem::path path(folder.substr(0, folder.size() - 1));
    EXPECT_EQ(path.parent_path().filename(), "cache");
    const std::string name = path.filename().string();
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(WriteFileBytes(folder + "leftover", "x"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// A "cache" folder that is a link, or that others may write into, is not
// trusted: the page folders go into a private "cache-<uid>" instead.
TEST(MemManagerFolder, APlantedOrOpenCacheFolderIsNotUsed) {
  for (const char* kind : {"link", "open"}) {
    SCOPED_TRACE(kind);
    const std::string temp = MakeTempSubdir(std::string("planted-") + kind);
    const std::string elsewhere = MakeTempSubdir(std::string("elsewhere-") + kind);
    if (std::string(kind) == "link") {
      ASSERT_EQ(symlink(elsewhere.c_str(), (temp + "cache").c_str()), 0);
    } else {
      ASSERT_EQ(mkdir((temp + "cache").c_str(), 0700), 0);
      ASSERT_EQ(chmod((temp + "cache").c_str(), 0777), 0);
    }
    testing::internal::CaptureStdout();
    CMemManager manager(temp);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not a private folder"), std::string::npos);
    EXPECT_EQ(manager.GetPagePath().rfind(temp + "cache-" + std::to_string(geteuid()) + "/", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
}

// Page folders of killed processes (their lock held by no one) go when the
// next manager starts; the folder of a live manager stays.
TEST(MemManagerFolder, AbandonedPageFoldersAreRemovedAtStart) {
  const std::string temp = MakeTempSubdir("abandoned");
  auto live = std::make_unique<CMemManager>(temp);
  const std::string cache = temp + "cache/";
  const std::string abandoned = cache + "0123456789ABCDEF0123456789ABCDEF/";
  ASSERT_TRUE(std::filesystem::create_directories(abandoned));
  ASSERT_TRUE(WriteFileBytes(abandoned + ".lock", ""));
  ASSERT_TRUE(WriteFileBytes(abandoned + "page", std::string(1000, 'p')));
  const std::string foreign = cache + "not-a-page-folder/";
  ASSERT_TRUE(std::filesystem::create_directories(foreign));

  CMemManager next(temp);
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_TRUE(std::filesystem::exists(live->GetPagePath()));
  EXPECT_TRUE(std::filesystem::exists(foreign));
}

TEST(GuidText, ThirtyTwoUpperHexDigits) {
  // {70E2B6E1-2B3D-49A6-3D0F-38A56C9D0000}, stored little-endian.
  const uint8_t stored[16] = {0xE1, 0xB6, 0xE2, 0x70, 0x3D, 0x2B, 0xA6, 0x49,
                              0x3D, 0x0F, 0x38, 0xA5, 0x6C, 0x9D, 0x00, 0x00};
  _GUID guid;
  std::memcpy(&guid, stored, sizeof guid);
  EXPECT_EQ(GuidToText(guid), "70E2B6E12B3D49A63D0F38A56C9D0000");
}

// Page files round-trip, with the framing checked byte by byte on both
// sides of the compression threshold.
TEST_F(MemManagerTest, PageFileFramingAndRoundTrip) {
  for (size_t size : {size_t{1000}, size_t{51200}, size_t{51201}, size_t{100000}}) {
    SCOPED_TRACE(size);
    ByteObject object(m_manager, size);
    const std::vector<uint8_t> bytes = SampleBytes(size);
    object.Fill(bytes);
    ASSERT_EQ(object.PutToDisk(), 0);
    EXPECT_FALSE(object.IsInMem());
    EXPECT_EQ(object.GetMemData(), nullptr);

    const std::string file = ReadFileBytes(object.GenerateFileName());
    const bool compressed = size >= 51201;
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(Int32At(file, 0), compressed ? 1 : 0);
    std::vector<uint8_t> payload;
    if (compressed) {
      ASSERT_EQ(static_cast<size_t>(Int32At(file, 4)), file.size() - 8);
      EXPECT_LT(file.size(), size);
      payload = Inflate(file.substr(8));
    } else {
      ASSERT_EQ(file.size(), 4 + size);
      payload.assign(file.begin() + 4, file.end());
    }
    EXPECT_EQ(payload, bytes);

    EXPECT_EQ(object.Bytes(), bytes);
    EXPECT_TRUE(object.IsInMem());
    EXPECT_FALSE(object.GetModify());
  }
}

TEST_F(MemManagerTest, WithoutPageFileDataIsZeroAndModified) {
  ByteObject object(m_manager, 5000);
  EXPECT_EQ(object.Bytes(), std::vector<uint8_t>(5000, 0));
  EXPECT_TRUE(object.IsInMem());
  EXPECT_TRUE(object.GetModify());
  EXPECT_FALSE(m_manager.IsLocked(&object)) << "the load pin is released";
}

TEST_F(MemManagerTest, UnmodifiedObjectIsNotRewritten) {
  ByteObject object(m_manager, 2000);
  object.Fill(SampleBytes(2000));
  ASSERT_EQ(object.PutToDisk(), 0);
  ASSERT_FALSE(object.Bytes().empty());
  ASSERT_TRUE(std::filesystem::remove(object.GenerateFileName()));
  ASSERT_EQ(object.PutToDisk(), 0);
  EXPECT_FALSE(std::filesystem::exists(object.GenerateFileName()));
  EXPECT_EQ(object.PutToDisk(), E_FAIL) << "not resident any more";
}

TEST_F(MemManagerTest, ClearDataInMemAndDiskStartsAfresh) {
  ByteObject object(m_manager, 1000);
  object.Fill(SampleBytes(1000));
  ASSERT_EQ(object.PutToDisk(), 0);
  ASSERT_TRUE(std::filesystem::exists(object.GenerateFileName()));
  ASSERT_EQ(object.PutToMem(), 0);
  EXPECT_EQ(object.ClearDataInMemAndDisk(), 0);
  EXPECT_FALSE(object.IsInMem());
  EXPECT_FALSE(std::filesystem::exists(object.GenerateFileName()));
  EXPECT_EQ(object.Bytes(), std::vector<uint8_t>(1000, 0));
}

// A damaged page file gives box 136 / 137; the object stays out of memory
// and the file is left as it was.
TEST_F(MemManagerTest, DamagedPageFileIsReportedAndKept) {
  auto header = [](int32_t flag, int32_t length) {
    std::string h(8, '\0');
    std::memcpy(&h[0], &flag, 4);
    std::memcpy(&h[4], &length, 4);
    return h;
  };
  const struct {
    const char* name;
    size_t size;
    std::string file;
  } cases[] = {
      {"empty file", 1000, ""},
      {"unknown flag", 1000, header(7, 0) + std::string(996, 'a')},
      {"short raw data", 1000, std::string(4, '\0') + std::string(500, 'a')},
      {"long raw data", 1000, std::string(4, '\0') + std::string(1001, 'a')},
      {"garbage stream", 60000, header(1, 100) + std::string(100, 'x')},
      {"length beyond file", 60000, header(1, 5000) + std::string(100, 'x')},
      {"negative length", 60000, header(1, -1) + std::string(100, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteObject object(m_manager, c.size);
    ASSERT_TRUE(WriteFileBytes(object.GenerateFileName(), c.file));
    MessageBoxRecorder boxes;
    EXPECT_EQ(object.PutToMem(), 0);
    EXPECT_FALSE(object.IsInMem());
    EXPECT_EQ(object.GetData(), nullptr);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Run out of memery with memman, program will exit.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Fetal Error,program will exit.");
    EXPECT_EQ(ReadFileBytes(object.GenerateFileName()), c.file);
    EXPECT_FALSE(m_manager.IsLocked(&object));
  }
}

TEST_F(MemManagerTest, StreamOfWrongLengthIsDamaged) {
  ByteObject small(m_manager, 60000), large(m_manager, 70000);
  large.Fill(SampleBytes(70000));
  ASSERT_EQ(large.PutToDisk(), 0);
  ASSERT_TRUE(WriteFileBytes(small.GenerateFileName(), ReadFileBytes(large.GenerateFileName())));
  MessageBoxRecorder boxes;
  EXPECT_EQ(small.GetData(), nullptr);
  EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(MemManagerTest, LockersPinWithDuplicatesAndRemoveFirstEntry) {
  ByteObject object(m_manager, 100);
  {
    ref_pointer<CMemObjLocker> first = new CMemObjLocker(&object, m_manager);
    EXPECT_TRUE(object.IsInMem()) << "a locker pages the object in";
    ref_pointer<CMemObjLocker> second = new CMemObjLocker(&object, m_manager);
    EXPECT_EQ(m_manager.LockCount(&object), 2u);
    first = nullptr;
    EXPECT_EQ(m_manager.LockCount(&object), 1u);
  }
  EXPECT_EQ(m_manager.LockCount(&object), 0u);
  CMemObjLocker none(nullptr, m_manager);  // a null object is allowed

  std::vector<ref_pointer<CMemObjLocker>> lockers;
  ByteObject other(m_manager, 100);
  UpdateLockers(&lockers, &object);
  UpdateLockers(&lockers, &object);
  UpdateLockers(&lockers, &other);
  UpdateLockers(&lockers, nullptr);
  UpdateLockers(nullptr, &object);
  EXPECT_EQ(lockers.size(), 2u);
  EXPECT_EQ(m_manager.LockCount(&object), 1u);
  lockers.clear();
  EXPECT_FALSE(m_manager.IsLocked(&object));
}

TEST_F(MemManagerTest, RegistrationFollowsPageableObjects) {
  const size_t before = m_manager.RegisteredCount();
  {
    ByteObject pageable(m_manager, 10), fixed(m_manager, 10, false);
    EXPECT_EQ(m_manager.RegisteredCount(), before + 1);
    EXPECT_EQ(fixed.GetData(), nullptr) << "GetData pages nothing in for a fixed object";
    fixed.PutToMem();
    EXPECT_NE(fixed.GetData(), nullptr);
  }
  EXPECT_EQ(m_manager.RegisteredCount(), before);
}

// The paging pass pages out least recently used unlocked objects until the
// resident bytes fit the budget.
TEST_F(MemManagerTest, PagingPassFollowsBudgetAndLocks) {
  const size_t kSize = 100000;
  ByteObject a(m_manager, kSize), b(m_manager, kSize), c(m_manager, kSize);
  m_manager.SetAvailableBytesOverride(int64_t{1} << 40);
  for (ByteObject* o : {&a, &b, &c}) ASSERT_NE(o->GetData(), nullptr);
  EXPECT_TRUE(a.IsInMem() && b.IsInMem() && c.IsInMem()) << "plenty of memory: nothing paged";

  // No memory left: 0.6 × 300,000 allows one object; the locked one stays.
  CMemObjLocker pin(&b, m_manager);
  m_manager.SetAvailableBytesOverride(0);
  m_manager.DoMemManage(0.6f);
  EXPECT_FALSE(a.IsInMem());
  EXPECT_TRUE(b.IsInMem());
  EXPECT_FALSE(c.IsInMem());

  // Least recently used goes first: c was used before a.
  m_manager.SetAvailableBytesOverride(int64_t{1} << 40);
  ASSERT_NE(c.GetData(), nullptr);
  ASSERT_NE(a.GetData(), nullptr);
  m_manager.SetAvailableBytesOverride(50000);  // 0.6 × 350,000 = 210,000: drop one
  m_manager.DoMemManage(0.6f);
  EXPECT_TRUE(a.IsInMem());
  EXPECT_TRUE(b.IsInMem());
  EXPECT_FALSE(c.IsInMem());
  m_manager.SetAvailableBytesOverride(-1);
}

// A page-in runs the paging pass once the bytes paged in since the last
// pass reach kPassEveryBytes: small objects paged in one after another do
// not each scan every registered object.
TEST_F(MemManagerTest, PageInsRunThePagingPassEveryFewMegabytes) {
  ByteObject old(m_manager, 100000), small(m_manager, 1000);
  ByteObject big(m_manager, CMemManager::kPassEveryBytes);
  m_manager.SetAvailableBytesOverride(int64_t{1} << 40);
  ASSERT_NE(old.GetData(), nullptr);
  m_manager.DoMemManage(0.6f);  // the count of bytes starts here
  m_manager.SetAvailableBytesOverride(0);
  ASSERT_NE(small.GetData(), nullptr);
  EXPECT_TRUE(old.IsInMem()) << "a small page-in leaves the pass for later";
  ASSERT_NE(big.GetData(), nullptr);
  EXPECT_FALSE(old.IsInMem()) << "the bytes paged in reached the mark: the pass ran";
  EXPECT_TRUE(big.IsInMem()) << "the object just used is the last to go";
  m_manager.SetAvailableBytesOverride(-1);
}

TEST_F(MemManagerTest, PinnedObjectsAreReadInParallelRegion) {
  std::vector<std::unique_ptr<ByteObject>> objects;
  std::vector<ref_pointer<CMemObjLocker>> lockers;
  const std::vector<uint8_t> bytes = SampleBytes(60000);
  for (int i = 0; i < 4; ++i) {
    objects.push_back(std::make_unique<ByteObject>(m_manager, bytes.size()));
    objects.back()->Fill(bytes);
    ASSERT_EQ(objects.back()->PutToDisk(), 0);
    UpdateLockers(&lockers, objects.back().get());
  }
  long expected = 0;
  for (uint8_t b : bytes) expected += b;
  long total = 0;
  CMemManager::BeginParallel();
#pragma omp parallel for reduction(+ : total)
  for (int i = 0; i < 64; ++i) {
    const auto* p = static_cast<const uint8_t*>(objects[i % 4]->GetData());
    for (size_t k = 0; k < bytes.size(); ++k) total += p[k];
  }
  CMemManager::EndParallel();
  EXPECT_EQ(total, expected * 64);
}

// A region marked inside a marked region (a whole-set loop run from a bake
// batch) must not clear the outer mark when it ends.
TEST(ParallelRegionScope, AnInnerRegionLeavesTheOuterOneMarked) {
  {
    ParallelRegionScope outer;
    {
      ParallelRegionScope inner;
      EXPECT_TRUE(CMemManager::s_bInParallel.load());
    }
    EXPECT_TRUE(CMemManager::s_bInParallel.load());
  }
  EXPECT_FALSE(CMemManager::s_bInParallel.load());
}

// An object held past its manager (the engine root ends at exit) keeps its
// data, paged out or not, and never calls into the ended manager.
TEST(MemManagerEnd, ObjectsOutlivingTheManagerKeepTheirDataAndDetach) {
  auto manager = std::make_unique<CMemManager>(MakeTempSubdir("end"));
  const std::vector<uint8_t> bytes = SampleBytes(60000);
  auto pagedOut = std::make_unique<ByteObject>(*manager, bytes.size());
  auto resident = std::make_unique<ByteObject>(*manager, bytes.size());
  pagedOut->Fill(bytes);
  resident->Fill(bytes);
  ASSERT_EQ(pagedOut->PutToDisk(), 0);
  ASSERT_FALSE(pagedOut->IsInMem());
  ref_pointer<CMemObjLocker> pin = new CMemObjLocker(resident.get());
  const std::string folder = manager->GetPagePath();

  manager.reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
  for (ByteObject* object : {pagedOut.get(), resident.get()}) {
    EXPECT_EQ(object->GetMemManagerIfAny(), nullptr);
    EXPECT_FALSE(object->IsPageable());
    EXPECT_EQ(object->Bytes(), bytes);
    EXPECT_EQ(object->PutToDisk(), 0);  // nothing left to page to
    EXPECT_EQ(object->Bytes(), bytes);
  }
  pin = nullptr;
  ref_pointer<CMemObjLocker> late = new CMemObjLocker(pagedOut.get());
  late = nullptr;
  pagedOut.reset();
  resident.reset();
}

using MemManagerDeathTest = MemManagerTest;

TEST_F(MemManagerDeathTest, NullGuidEndsProcess) {
  ByteObject object(m_manager, 100);
  object.m_guid = GUID_NULL;
  EXPECT_EXIT(object.GetData(), ::testing::ExitedWithCode(kFatalExitCode),
              "PutInfoToFile\\(\\)info\\.m_guid==GUID_NULL");
}

TEST_F(MemManagerDeathTest, PagingInsideParallelRegionEndsProcess) {
  ByteObject object(m_manager, 100);
  CMemManager::BeginParallel();
  EXPECT_EXIT(object.GetData(), ::testing::ExitedWithCode(kFatalExitCode), "memman");
  EXPECT_EXIT(m_manager.DoMemManage(0.6f), ::testing::ExitedWithCode(kFatalExitCode), "memman");
}

TEST_F(MemManagerDeathTest, UnwritablePageFileEndsProcess) {
  ByteObject object(m_manager, 100);
  object.m_fileOverride = m_manager.GetPagePath() + "missing-folder/page";
  object.Fill(SampleBytes(100));
  EXPECT_EXIT(object.PutToDisk(), ::testing::ExitedWithCode(kFatalExitCode), "memman");
}

TEST_F(MemManagerDeathTest, UnreadablePageFileEndsProcess) {
  ByteObject object(m_manager, 100);
  // A folder in place of the file cannot be read as one.
  object.m_fileOverride = MakeTempSubdir("not-a-file");
  EXPECT_EXIT(object.GetData(), ::testing::ExitedWithCode(kFatalExitCode), "memman");
}

}  // namespace
