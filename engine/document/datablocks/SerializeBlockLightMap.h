#pragma once
// Lightmap groups: the texel data of a bake's lightmaps, band by band.
//
//   CSerializeBlockInputStageLM    33: the lightmap groups of an input stage
//   CSerializeBlockRadLMGroup      34: a lightmap group's name, lightmap and
//                                  (when Types binds it) lightmap texture, 35
//   CSerializeBlockCLightMapInfo   36: a lightmap's size, flags and data sets
//   CSerializeBlockCLMDataSet<T>   1930..1936: one data set (size, band, texels)
//
// The groups are templates over the lightmap types (a Types struct, below),
// so that they stay apart from the bake pipeline that owns those objects;
// lightmap/data/LightMapBlocks.h binds them to the lightmap record and its
// texel data sets. Types provides:
//   LightMap        fields m_bInited, m_nWidth, m_nHeight, m_fPackScale,
//                   m_nTexelCount, m_pPixelState (ref_pointer<SignedCharSet>),
//                   and GetBand(int) / SetBand(int, set*)
//   SignedCharSet, ColorSet, PositionSet, NormalSet, FloatByteSet
//                   pageable data sets (CMemObject) with int32 m_nWidth,
//                   m_nHeight and a constructor (width, height, pixel-state
//                   set or null[, pageable])
//   GroupTexture    optional: GroupTexture(Group&) -> a new block for
//                   group 35, the group's lightmap texture
//   Group, Stage    lightmap group and input stage, reached through the
//                   static functions GroupName(Group&) -> char(&)[128],
//                   GroupLightMap(Group&) -> LightMap&,
//                   StageGroups(Stage&) -> std::vector<ref_pointer<Group>>&,
//                   NewGroup(Stage&) -> ref_pointer<Group> (built from the
//                   stage's group parameters and appended to its list)
//
// A data set of more than INT32_MAX bytes is not saved (the save throws
// kLightMapSetTooLarge). A loaded data set must be of its lightmap's size (when the lightmap ends)
// and its stored texel count must be the set's size in bytes; anything else
// is damaged data.

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "document/stream/SerializeBlockGroup.h"
#include "platform/Guid.h"

namespace FileSerializer {

// Band numbers of a lightmap's data sets.
namespace LightMapBand {
constexpr int32_t kDirect = 1;
constexpr int32_t kIndirect = 2;
constexpr int32_t kPosition = 4;
constexpr int32_t kNormal = 8;
constexpr int32_t kPixelState = 16;
constexpr int32_t kOcclusion = 32;
constexpr int32_t kOpacity = 64;
}  // namespace LightMapBand

// Thrown (as const char*) by the save of a data set whose texels exceed the
// stored int32 byte count; the save fails and the earlier file stays.
inline constexpr const char* kLightMapSetTooLarge = "lightmap data set larger than 2 GiB, not saved";

template <class T>
class CSerializeBlockCLMDataSet : public CSerializeBlockGroup {
 public:
  CSerializeBlockCLMDataSet(T& set, short id, int32_t band) : CSerializeBlockGroup(id), m_Set(&set), m_Band(band) {}

  void InitSubBlocks(bool saving) override {
    m_Width = m_Set->m_nWidth;
    m_Height = m_Set->m_nHeight;
    // The texel count is stored as int32: a larger set could not be read
    // again, so the save is refused before the set is made resident.
    if (saving && m_Set->GetSizeInByte() > size_t(INT32_MAX)) {
      std::printf("lightmap data set of %d x %d texels takes %zu bytes, more than the %d a scene file holds\n",
                  m_Width, m_Height, m_Set->GetSizeInByte(), INT32_MAX);
      throw kLightMapSetTooLarge;
    }
    // Resident for the transfer; a new set comes zero-filled at its size.
    void* data = m_Set->GetData();
    m_Size = data ? int32_t(m_Set->GetSizeInByte()) : 0;
    AddBlock(m_Width, 1925);
    AddBlock(m_Height, 1926);
    AddBlock(m_Band, 1937);
    AddBlock(new CSerializeBlockBinaryDataNoAlloc(1938, m_Size, data), 1938);
  }

  void Load(IFile* file) override {
    // The texels must be in the data before the set allocates them.
    RequireBytesLeft(file, m_Set->GetSizeInByte(), "lightmap data set larger than the data");
    CSerializeBlockGroup::Load(file, false);
    auto* texels = static_cast<CSerializeBlockBinaryDataNoAlloc*>(GetSubBlock(1938));
    const bool sameSize = m_Width == m_Set->m_nWidth && m_Height == m_Set->m_nHeight;
    const bool whole = texels != nullptr && texels->GetSize() == m_Size;
    ReleaseSubBlocks();
    if (!sameSize || !whole) ThrowFormatError(file, "lightmap data set differs from its lightmap's size");
    m_Set->SetModify(true);
  }

 private:
  ref_pointer<T> m_Set;
  int32_t m_Band;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Size = 0;
};

template <class Types>
class CSerializeBlockCLightMapInfo : public CSerializeBlockGroup {
  using LightMap = typename Types::LightMap;

 public:
  explicit CSerializeBlockCLightMapInfo(LightMap& map) : CSerializeBlockGroup(36), m_pMap(&map) {}

  void Load(IFile* file) override {
    m_pFile = file;
    CSerializeBlockGroup::Load(file);
    CheckLoadedSets(file);
  }

  void InitSubBlocks(bool saving) override {
    LightMap& m = *m_pMap;
    AddBlock(m.m_nWidth, 1925);
    AddBlock(m.m_nHeight, 1926);
    AddBlock(m.m_bInited, 1927);
    AddBlock(m.m_fPackScale, 1928);
    AddBlock(m.m_nTexelCount, 1929);
    if (!saving) return;
    if (m.m_pPixelState) AddSet(*m.m_pPixelState, 1930, LightMapBand::kPixelState);
    BindBand<typename Types::ColorSet>(1931, LightMapBand::kDirect);
    BindBand<typename Types::ColorSet>(1932, LightMapBand::kIndirect);
    BindBand<typename Types::PositionSet>(1933, LightMapBand::kPosition);
    BindBand<typename Types::NormalSet>(1934, LightMapBand::kNormal);
    BindBand<typename Types::FloatByteSet>(1935, LightMapBand::kOcclusion);
    BindBand<typename Types::FloatByteSet>(1936, LightMapBand::kOpacity);
  }

  // A set of the id's kind at the lightmap's size (read before the sets).
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    LightMap& m = *m_pMap;
    switch (id) {
      case 1930: {
        auto* set = MakeSet<typename Types::SignedCharSet>(nullptr);
        // A lightmap's pixel-state set is its own pixel-state set.
        if constexpr (requires { set->SetPixelStateSet(set); }) set->SetPixelStateSet(set);
        m.m_pPixelState = set;
        return new CSerializeBlockCLMDataSet<typename Types::SignedCharSet>(*set, id, LightMapBand::kPixelState);
      }
      case 1931: return NewBand<typename Types::ColorSet>(id, LightMapBand::kDirect);
      case 1932: return NewBand<typename Types::ColorSet>(id, LightMapBand::kIndirect);
      case 1933: return NewBand<typename Types::PositionSet>(id, LightMapBand::kPosition);
      case 1934: return NewBand<typename Types::NormalSet>(id, LightMapBand::kNormal);
      case 1935: return NewBand<typename Types::FloatByteSet>(id, LightMapBand::kOcclusion);
      case 1936: return NewBand<typename Types::FloatByteSet>(id, LightMapBand::kOpacity);
      default: return nullptr;
    }
  }

 private:
  template <class Set>
  void AddSet(Set& set, short id, int32_t band) {
    AddBlock(new CSerializeBlockCLMDataSet<Set>(set, id, band), id);
  }

  template <class Set>
  void BindBand(short id, int32_t band) {
    if (auto* set = dynamic_cast<Set*>(m_pMap->GetBand(band))) AddSet(*set, id, band);
  }

  // Every texel takes at least a byte, so a size the data cannot hold is
  // refused before anything is allocated.
  template <class Set>
  Set* MakeSet(typename Types::SignedCharSet* pixelState) {
    LightMap& m = *m_pMap;
    if (m.m_nWidth <= 0 || m.m_nHeight <= 0 || uint64_t(m.m_nWidth) * uint64_t(m.m_nHeight) > BytesLeft(m_pFile)) {
      ThrowFormatError(m_pFile, "lightmap size out of range");
    }
    if constexpr (std::is_constructible_v<Set, int, int, typename Types::SignedCharSet*, bool>) {
      return new Set(m.m_nWidth, m.m_nHeight, pixelState, true);
    } else {
      return new Set(m.m_nWidth, m.m_nHeight, pixelState);
    }
  }

  template <class Set>
  CSerializeBlock* NewBand(short id, int32_t band) {
    ref_pointer<Set> set(MakeSet<Set>(m_pMap->m_pPixelState.get()));
    m_pMap->SetBand(band, set.get());
    return new CSerializeBlockCLMDataSet<Set>(*set, id, band);
  }

  // Every set has the lightmap's final size and its bands the lightmap's
  // pixel-state set: a size repeated after a set, or pixel states stored
  // after a band or twice, would leave them apart.
  void CheckLoadedSets(IFile* file) {
    LightMap& m = *m_pMap;
    bool consistent = true;
    auto check = [&](auto* set) {
      if (set == nullptr) return;
      consistent = consistent && set->m_nWidth == m.m_nWidth && set->m_nHeight == m.m_nHeight;
      if constexpr (requires { set->GetPixelStateSet(); }) {
        const void* states = set->GetPixelStateSet();
        consistent = consistent && (states == m.m_pPixelState.get() || static_cast<const void*>(set) == states);
      }
    };
    check(m.m_pPixelState.get());
    for (int32_t band : {LightMapBand::kDirect, LightMapBand::kIndirect, LightMapBand::kPosition, LightMapBand::kNormal,
                         LightMapBand::kOcclusion, LightMapBand::kOpacity})
      check(m.GetBand(band));
    if (!consistent) ThrowFormatError(file, "lightmap data sets differ from their lightmap");
  }

  LightMap* m_pMap;
  IFile* m_pFile = nullptr;
};

template <class Types>
class CSerializeBlockRadLMGroup : public CSerializeBlockGroup {
  using Group = typename Types::Group;

 public:
  explicit CSerializeBlockRadLMGroup(Group& group) : CSerializeBlockGroup(34), m_Group(&group) {}

  void InitSubBlocks(bool saving) override {
    AddBlock(Types::GroupName(*m_Group), 1924);
    AddBlock(new CSerializeBlockCLightMapInfo<Types>(Types::GroupLightMap(*m_Group)), 36);
    if constexpr (requires { Types::GroupTexture(*m_Group); }) AddBlock(Types::GroupTexture(*m_Group), 35);
  }

  // The GUID of older files is read and dropped.
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    static _GUID scratch;
    return id == 1923 ? new CSerializeBlockData<_GUID>(scratch, id) : nullptr;
  }

 private:
  ref_pointer<Group> m_Group;
};

template <class Types>
class CSerializeBlockInputStageLM : public CSerializeBlockGroup {
  using Stage = typename Types::Stage;

 public:
  explicit CSerializeBlockInputStageLM(Stage& stage) : CSerializeBlockGroup(33), m_pStage(&stage) {}

  void InitSubBlocks(bool saving) override {
    if (!saving) return;
    for (auto& group : Types::StageGroups(*m_pStage)) {
      if (group) AddBlock(new CSerializeBlockRadLMGroup<Types>(*group), 34);
    }
  }

  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    if (id != 34) return nullptr;
    auto group = Types::NewGroup(*m_pStage);
    return group ? new CSerializeBlockRadLMGroup<Types>(*group) : nullptr;
  }

 private:
  Stage* m_pStage;
};

}  // namespace FileSerializer
