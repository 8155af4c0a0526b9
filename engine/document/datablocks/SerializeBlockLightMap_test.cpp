// Lightmap groups over small stand-ins of the lightmap types: the order of
// the stored ids, the texel counts, a stage read back band by band, and
// damaged sizes refused before anything is allocated, and sets too large for
// the stored byte count refused on save.

#include "document/datablocks/SerializeBlockLightMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "document/stream/BlockTestSupport.h"
#include "document/files/SerializeKQVFile.h"
#include "TestSupport.h"
#include "document/stream/ZipedFile.h"
#include "foundation/core/MemManager.h"

namespace {

using namespace FileSerializer;
using block_test::Bytes;

// A pageable data set of a fixed number of bytes per texel.
class TestSet : public CMemObject {
 public:
  TestSet(int width, int height, int bytesPerTexel)
      : CMemObject(CMemManager::getSingleton(), true), m_nWidth(width), m_nHeight(height), m_Bpt(bytesPerTexel) {}
  ~TestSet() override { ClearDataInMemAndDisk(); }

  size_t GetSizeInByte() override { return size_t(m_nWidth) * m_nHeight * m_Bpt; }
  std::string GenerateFileName() override { return PageFileNameForGuid(m_guid); }
  void* GetMemData() override { return m_pData.get(); }
  void FreeMemData() override { m_pData.reset(); }
  void AllocMemData() override { m_pData.reset(new uint8_t[GetSizeInByte()]()); }

  std::vector<uint8_t> Bytes() {
    auto* data = static_cast<uint8_t*>(GetData());
    return std::vector<uint8_t>(data, data + GetSizeInByte());
  }
  void Fill(uint8_t seed) {
    auto* data = static_cast<uint8_t*>(GetData());
    for (size_t i = 0; i < GetSizeInByte(); ++i) data[i] = uint8_t(seed + i);
  }

  int32_t m_nWidth;
  int32_t m_nHeight;

 private:
  _GUID m_guid = NewGuid();
  int m_Bpt;
  std::unique_ptr<uint8_t[]> m_pData;
};

struct SignedCharSet : TestSet {
  SignedCharSet(int w, int h, SignedCharSet*, bool) : TestSet(w, h, 1) {}
};
struct ColorSet : TestSet {
  ColorSet(int w, int h, SignedCharSet*, bool) : TestSet(w, h, 4) {}
};
struct PositionSet : TestSet {
  PositionSet(int w, int h, SignedCharSet*) : TestSet(w, h, 12) {}
};
struct NormalSet : TestSet {
  NormalSet(int w, int h, SignedCharSet*) : TestSet(w, h, 3) {}
};
struct FloatByteSet : TestSet {
  FloatByteSet(int w, int h, SignedCharSet*, bool) : TestSet(w, h, 1) {}
};

struct LightMap {
  bool m_bInited = false;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  float m_fPackScale = 0;
  ref_pointer<SignedCharSet> m_pPixelState;
  int32_t m_nTexelCount = 0;
  std::map<int, ref_pointer<TestSet>> m_Bands;

  TestSet* GetBand(int band) {
    auto it = m_Bands.find(band);
    return it == m_Bands.end() ? nullptr : it->second.get();
  }
  void SetBand(int band, TestSet* set) { m_Bands[band] = set; }
};

struct Group : Refobj {
  char name[128] = {};
  LightMap map;
};

struct Stage {
  std::vector<ref_pointer<Group>> groups;
};

struct Types {
  using LightMap = ::LightMap;
  using SignedCharSet = ::SignedCharSet;
  using ColorSet = ::ColorSet;
  using PositionSet = ::PositionSet;
  using NormalSet = ::NormalSet;
  using FloatByteSet = ::FloatByteSet;
  using Group = ::Group;
  using Stage = ::Stage;
  static char (&GroupName(Group& g))[128] { return g.name; }
  static LightMap& GroupLightMap(Group& g) { return g.map; }
  static std::vector<ref_pointer<Group>>& StageGroups(Stage& s) { return s.groups; }
  static ref_pointer<Group> NewGroup(Stage& s) {
    s.groups.emplace_back(new Group);
    return s.groups.back();
  }
};

class LightMapBlocks : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

void MakeLightMap(LightMap& m, int width, int height, std::initializer_list<int> bands) {
  m.m_bInited = true;
  m.m_nWidth = width;
  m.m_nHeight = height;
  m.m_fPackScale = 0.5f;
  m.m_nTexelCount = width * height - 1;
  m.m_pPixelState = new SignedCharSet(width, height, nullptr, true);
  m.m_pPixelState->Fill(1);
  for (int band : bands) {
    TestSet* set = band == 4   ? static_cast<TestSet*>(new PositionSet(width, height, nullptr))
                   : band == 8 ? static_cast<TestSet*>(new NormalSet(width, height, nullptr))
                   : band >= 32 ? static_cast<TestSet*>(new FloatByteSet(width, height, nullptr, true))
                                : static_cast<TestSet*>(new ColorSet(width, height, nullptr, true));
    set->Fill(uint8_t(band));
    m.SetBand(band, set);
  }
}

// The ids of a group's children, in stream order.
std::vector<int16_t> ChildIds(const Bytes& bytes) {
  std::vector<int16_t> ids;
  size_t p = 2;
  auto read16 = [&] {
    int16_t v;
    std::memcpy(&v, &bytes[p], 2);
    p += 2;
    return v;
  };
  for (int16_t id = read16(); id != 30000; id = read16()) {
    ids.push_back(id);
    if (id >= 1930 && id <= 1936) {
      // A nested group: find its trailer by its own length field.
      const size_t start = p;
      for (size_t q = start;; ++q) {
        int16_t marker;
        int64_t length;
        std::memcpy(&marker, &bytes[q], 2);
        std::memcpy(&length, &bytes[q + 2], 8);
        if (marker == 30000 && int64_t(q - start) == length) {
          p = q + 12;
          break;
        }
      }
    } else {
      p += id == 1927 ? 1 : 4;
    }
  }
  return ids;
}

TEST_F(LightMapBlocks, LightMapWritesItsSizeFlagsAndPresentBandsInIdOrder) {
  LightMap map;
  MakeLightMap(map, 4, 2, {32, 1});
  CSerializeBlockCLightMapInfo<Types> block(map);
  EXPECT_EQ(ChildIds(block_test::SaveToBytes(block)),
            (std::vector<int16_t>{1925, 1926, 1927, 1928, 1929, 1930, 1931, 1935}));

  // A 4 x 2 colour set stores its 32 texel bytes.
  auto* colour = static_cast<ColorSet*>(map.GetBand(1));
  CSerializeBlockCLMDataSet<ColorSet> set(*colour, 1931, 1);
  const Bytes bytes = block_test::SaveToBytes(set);
  // id, 1925, 1926, 1937, then 1938 and its count.
  int16_t id;
  int32_t count;
  std::memcpy(&id, &bytes[2 + 6 * 3], 2);
  std::memcpy(&count, &bytes[2 + 6 * 3 + 2], 4);
  EXPECT_EQ(id, 1938);
  EXPECT_EQ(count, 32);
}

TEST_F(LightMapBlocks, StageComesBackBandByBand) {
  Stage stage;
  Types::NewGroup(stage);
  Types::NewGroup(stage);
  std::strcpy(stage.groups[0]->name, "first");
  std::strcpy(stage.groups[1]->name, "second");
  MakeLightMap(stage.groups[0]->map, 4, 2, {1, 2, 4, 8, 32, 64});
  MakeLightMap(stage.groups[1]->map, 3, 3, {2});
  // A band that is not stored.
  stage.groups[1]->map.SetBand(128, new ColorSet(3, 3, nullptr, true));
  CSerializeBlockInputStageLM<Types> saver(stage);
  const Bytes bytes = block_test::SaveToBytes(saver);

  Stage loaded;
  CSerializeBlockInputStageLM<Types> loader(loaded);
  ASSERT_EQ(block_test::LoadFromBytes(loader, bytes), "");
  ASSERT_EQ(loaded.groups.size(), 2u);
  for (size_t g = 0; g < 2; ++g) {
    LightMap& a = stage.groups[g]->map;
    LightMap& b = loaded.groups[g]->map;
    EXPECT_STREQ(stage.groups[g]->name, loaded.groups[g]->name);
    EXPECT_EQ(a.m_nWidth, b.m_nWidth);
    EXPECT_EQ(a.m_nHeight, b.m_nHeight);
    EXPECT_EQ(a.m_bInited, b.m_bInited);
    EXPECT_EQ(a.m_fPackScale, b.m_fPackScale);
    EXPECT_EQ(a.m_nTexelCount, b.m_nTexelCount);
    ASSERT_TRUE(b.m_pPixelState);
    EXPECT_EQ(a.m_pPixelState->Bytes(), b.m_pPixelState->Bytes());
    for (int band : {1, 2, 4, 8, 32, 64}) {
      ASSERT_EQ(a.GetBand(band) != nullptr, b.GetBand(band) != nullptr) << band;
      if (a.GetBand(band)) {
        EXPECT_EQ(a.GetBand(band)->Bytes(), b.GetBand(band)->Bytes()) << band;
      }
    }
  }
  EXPECT_EQ(loaded.groups[1]->map.GetBand(128), nullptr);
  EXPECT_NE(dynamic_cast<PositionSet*>(loaded.groups[0]->map.GetBand(4)), nullptr);
}

TEST_F(LightMapBlocks, DamagedSizesAreRefused) {
  int32_t width = 4, height = 2, wrongWidth = 5, band = 1, huge = 1 << 30;
  std::vector<uint8_t> texels(32, 7), fewer(31, 7);
  auto lightMap = [&](int32_t& w, int32_t& setWidth, std::vector<uint8_t>& data) {
    return block_test::FnGroup(36, [&](block_test::FnGroup& g, bool) {
      g.AddBlock(w, 1925);
      g.AddBlock(height, 1926);
      g.AddBlock(new block_test::FnGroup(1931, [&](block_test::FnGroup& s, bool) {
        s.AddBlock(setWidth, 1925);
        s.AddBlock(height, 1926);
        s.AddBlock(band, 1937);
        s.AddBlock(new CSerializeBlockBinaryDataNoAlloc(1938, int32_t(data.size()), data.data()), 1938);
      }), 1931);
    });
  };
  struct Case {
    const char* what;
    int32_t* width;
    int32_t* setWidth;
    std::vector<uint8_t>* data;
  };
  const Case cases[] = {
      {"set of another width than its lightmap", &width, &wrongWidth, &texels},
      {"fewer texel bytes than the set holds", &width, &width, &fewer},
      {"lightmap larger than the data", &huge, &huge, &texels},
  };
  for (const Case& c : cases) {
    auto stream = lightMap(*c.width, *c.setWidth, *c.data);
    const Bytes bytes = block_test::SaveToBytes(stream);
    LightMap map;
    CSerializeBlockCLightMapInfo<Types> block(map);
    EXPECT_EQ(block_test::LoadFromBytes(block, bytes), kFormatError) << c.what;
  }
}

// A colour set that reports its size but must never be made resident.
struct UnallocatedColorSet : ColorSet {
  using ColorSet::ColorSet;
  void AllocMemData() override { ADD_FAILURE() << "a set too large to save was allocated"; }
};

TEST_F(LightMapBlocks, SetTooLargeForItsByteCountFailsTheSaveAndKeepsTheEarlierFile) {
  const std::string path = testing_support::MakeTempSubdir("large") + "scene.kqv";
  auto save = [&](LightMap& map) {
    return GuardedTransfer(path, [&]() -> HRESULT {
      ZipedFileWriter writer(path, kSceneFileLevel, nullptr);
      if (!writer.BeginModelEntry()) return E_FAIL;
      CSerializeBlockCLightMapInfo<Types> block(map);
      block.Save(&writer);
      return writer.Commit() ? 0 : E_FAIL;
    });
  };
  LightMap small;
  MakeLightMap(small, 4, 2, {1});
  ASSERT_EQ(save(small), 0);
  const std::string earlier = testing_support::ReadFileBytes(path);
  ASSERT_FALSE(earlier.empty());

  struct Case {
    const char* what;
    int32_t width, height;
  };
  const Case cases[] = {
      {"2 GiB exactly (a negative count)", 65536, 8192},
      {"4 GiB and 4 bytes (a count that wraps to 4)", 1, (1 << 30) + 1},
  };
  for (const Case& c : cases) {
    LightMap large;
    large.m_nWidth = c.width;
    large.m_nHeight = c.height;
    large.SetBand(LightMapBand::kDirect, new UnallocatedColorSet(c.width, c.height, nullptr, true));
    EXPECT_EQ(save(large), E_FAIL) << c.what;
    EXPECT_EQ(testing_support::ReadFileBytes(path), earlier) << c.what;
  }
}

}  // namespace
