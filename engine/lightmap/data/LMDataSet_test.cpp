// Texel data sets: paging of every element type, texel access at the
// edges, the element conversions and per-texel arithmetic, copies, and a
// shortage of memory that fails without ending the process.

#include "lightmap/data/LMDataSet.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/text/GuidText.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

using namespace LightMapData;
using lightmap_test::Grey;
using lightmap_test::LightMapTest;
using lightmap_test::NearColor;

// ---- paging of every element type ---------------------------------------------

template <class Set>
struct Maker;
template <>
struct Maker<CLMDataSetFloat_BYTE> {
  static CLMDataSetFloat_BYTE* New(int w, int h) { return new CLMDataSetFloat_BYTE(w, h, nullptr, true); }
};
template <>
struct Maker<CLMDataSetSignedChar> {
  static CLMDataSetSignedChar* New(int w, int h) { return new CLMDataSetSignedChar(w, h, nullptr, true); }
};
template <>
struct Maker<CLMDataSetColor> {
  static CLMDataSetColor* New(int w, int h) { return new CLMDataSetColor(w, h, nullptr, true); }
};
template <>
struct Maker<CLMDataSetFloat> {
  static CLMDataSetFloat* New(int w, int h) { return new CLMDataSetFloat(w, h, nullptr); }
};
template <>
struct Maker<CLMDataSetInt> {
  static CLMDataSetInt* New(int w, int h) { return new CLMDataSetInt(w, h, nullptr, true); }
};
template <>
struct Maker<CLMDataSetPosition> {
  static CLMDataSetPosition* New(int w, int h) { return new CLMDataSetPosition(w, h, nullptr); }
};
template <>
struct Maker<CLMDataSetNormal> {
  static CLMDataSetNormal* New(int w, int h) { return new CLMDataSetNormal(w, h, nullptr); }
};

template <class Set>
class DataSetPaging : public LightMapTest {};

using AllSets = ::testing::Types<CLMDataSetFloat_BYTE, CLMDataSetSignedChar, CLMDataSetColor, CLMDataSetFloat,
                                 CLMDataSetInt, CLMDataSetPosition, CLMDataSetNormal>;
TYPED_TEST_SUITE(DataSetPaging, AllSets);

TYPED_TEST(DataSetPaging, TexelsComeBackAfterPageOut) {
  using Element = typename TypeParam::Element;
  // Raw and compressed page files (above 51,200 bytes); arrays from the
  // heap, mapped, and mapped with whole 2 MB stretches (positions).
  for (const auto& [w, h] : {std::pair{5, 3}, std::pair{300, 200}, std::pair{1024, 700}}) {
    ref_pointer<TypeParam> set(Maker<TypeParam>::New(w, h));
    ASSERT_EQ(set->GetSizeInByte(), size_t(w) * h * sizeof(Element));
    std::vector<uint8_t> pattern(set->GetSizeInByte());
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + i / 251);
    // Plain colours only: bytes whose fourth is 255.
    if constexpr (std::is_same_v<Element, PixelFloat_RGBLogLuv>)
      for (size_t i = 3; i < pattern.size(); i += 4) pattern[i] = 255;
    std::memcpy(set->GetData(), pattern.data(), pattern.size());
    set->SetModify(true);

    ASSERT_EQ(set->PutToDisk(), S_OK);
    const std::string file = set->GenerateFileName();
    if (set->IsPageable()) {
      EXPECT_FALSE(set->IsResident());
      EXPECT_EQ(file, this->m_manager.GetPagePath() + GuidToText(set->GetGuid()));
      EXPECT_TRUE(std::filesystem::exists(file));
    } else {
      EXPECT_TRUE(set->IsResident());  // never written
      EXPECT_FALSE(std::filesystem::exists(file));
    }

    Element* first = set->GetPixel(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, pattern.data(), pattern.size()), 0);
    if (set->IsPageable()) {
      EXPECT_FALSE(set->GetModify());
    }
    set = nullptr;
    EXPECT_FALSE(std::filesystem::exists(file)) << "destroying a set deletes its page file";
  }
}

// ---- texel access ----------------------------------------------------------------

using DataSets = LightMapTest;

TEST_F(DataSets, TexelsOutsideTheSetAreNeitherReadNorWritten) {
  ref_pointer<CLMDataSetFloat_BYTE> bytes(new CLMDataSetFloat_BYTE(4, 3, nullptr, true));
  ref_pointer<CLMDataSetSignedChar> states(new CLMDataSetSignedChar(4, 3, nullptr, true));
  ref_pointer<CLMDataSetColor> colours(new CLMDataSetColor(4, 3, nullptr, true));
  for (const auto& [row, col] : {std::pair{3, 0}, std::pair{0, 4}, std::pair{-1, 0}, std::pair{0, -1}}) {
    EXPECT_EQ(bytes->GetPixel(row, col), nullptr);
    EXPECT_EQ(colours->GetPixel(row, col), nullptr);
    bytes->SetModify(false);
    states->SetModify(false);
    colours->SetModify(false);
    bytes->SetPixel(row, col, 1.0f);
    states->SetPixel(row, col, 2);
    colours->SetPixel(row, col, Grey(1.0f));
    // The one-byte sets are marked even for an ignored store.
    EXPECT_TRUE(bytes->GetModify());
    EXPECT_TRUE(states->GetModify());
    EXPECT_FALSE(colours->GetModify());
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bytes->GetPixel(r, c)->b, 0);

  ref_pointer<CLMDataSetColor> empty(new CLMDataSetColor(0, 5, nullptr, true));
  EXPECT_EQ(empty->GetPixel(0, 0), nullptr);
  *empty *= 2.0f;
  empty->Fill(Grey(1.0f));
  EXPECT_EQ(empty->GetData(), nullptr);
}

TEST_F(DataSets, NewSetsHoldTheirInitialValues) {
  for (bool pageable : {false, true}) {
    ref_pointer<CLMDataSetColor> colour(new CLMDataSetColor(2, 2, nullptr, pageable));
    ref_pointer<CLMDataSetFloat_BYTE> bytes(new CLMDataSetFloat_BYTE(2, 2, nullptr, pageable));
    EXPECT_EQ(colour->GetPixel(1, 1)->Get(), PixelFloat(0, 0, 0, 1)) << pageable;
    EXPECT_FALSE(colour->GetPixel(1, 1)->HasPow()) << pageable;
    EXPECT_EQ(bytes->GetPixel(1, 1)->b, 0);
  }
  ref_pointer<CLMDataSetPosition> positions(new CLMDataSetPosition(2, 2, nullptr));
  ref_pointer<CLMDataSetNormal> normals(new CLMDataSetNormal(2, 2, nullptr));
  EXPECT_EQ(*positions->GetPixel(1, 0), VERTEX3D());
  EXPECT_EQ(*normals->GetPixel(0, 1), VERTEX3D_SignedChar());
  EXPECT_EQ(positions->GetSizeInByte(), 4u * 12);
  EXPECT_EQ(normals->GetSizeInByte(), 4u * 3);
}

// Large arrays are mapped from the kernel and not written when they are
// made: they still read as a new set's values, and a set that the paging
// pass has written out comes back from its page file, not afresh.
TEST_F(DataSets, LargeSetsStartAtTheirInitialValuesAndComeBackFromThePagingPass) {
  ref_pointer<CLMDataSetPosition> positions(new CLMDataSetPosition(1024, 700, nullptr));     // 8.6 MB
  ref_pointer<CLMDataSetColor> colours(new CLMDataSetColor(600, 400, nullptr, true));         // 960 KB
  ref_pointer<CLMDataSetFloat_BYTE> bytes(new CLMDataSetFloat_BYTE(1024, 700, nullptr, true));  // 717 KB
  {
    const CTexelView<VERTEX3D> p = positions->Lock();
    const CTexelView<PixelFloat_RGBLogLuv> c = colours->Lock();
    const CTexelView<FloatByte> b = bytes->Lock();
    size_t wrong = 0;
    for (size_t i = 0; i < p.Count(); ++i) wrong += !(p.Data()[i] == VERTEX3D());
    for (size_t i = 0; i < c.Count(); ++i) wrong += !(c.Data()[i] == g_LogLuvBlack);
    for (size_t i = 0; i < b.Count(); ++i) wrong += b.Data()[i].b != 0;
    EXPECT_EQ(wrong, 0u);
  }
  *positions->GetPixel(699, 1023) = VERTEX3D(1, 2, 3);
  positions->SetModify(true);
  colours->SetPixel(399, 599, Grey(0.5f));
  bytes->SetPixel(350, 512, 1.0f);

  m_manager.DoMemManage(0.0f);  // pages out everything that is not pinned
  EXPECT_FALSE(positions->IsResident());
  EXPECT_FALSE(colours->IsResident());
  EXPECT_FALSE(bytes->IsResident());

  EXPECT_EQ(*positions->GetPixel(699, 1023), VERTEX3D(1, 2, 3));
  EXPECT_EQ(*positions->GetPixel(0, 0), VERTEX3D());
  EXPECT_TRUE(NearColor(colours->GetPixel(399, 599)->Get(), Grey(0.5f)));
  EXPECT_EQ(*colours->GetPixel(0, 0), g_LogLuvBlack);
  EXPECT_EQ(bytes->GetPixel(350, 512)->b, 255);
  EXPECT_FALSE(positions->GetModify()) << "read back from its page file";

  // Emptied, a set starts again as a new one.
  positions->Clear();
  EXPECT_EQ(*positions->GetPixel(699, 1023), VERTEX3D());
}

// ---- one-byte conversions and arithmetic -------------------------------------------

TEST_F(DataSets, OneByteTexelsConvertAndCompute) {
  ref_pointer<CLMDataSetFloat_BYTE> set(new CLMDataSetFloat_BYTE(1, 1, nullptr, false));
  struct Store {
    float value;
    int byte;
  };
  for (const Store& s : {Store{1.0f, 255}, Store{0.5f, 127}, Store{1.5f, 255}, Store{0.0f, 0}}) {
    set->SetPixel(0, 0, s.value);
    EXPECT_EQ(set->GetPixel(0, 0)->b, s.byte) << s.value;
  }
  EXPECT_EQ(set->GetPixel(0, 0)->tofloat(), 0.0f);
  set->SetPixel(0, 0, 1.0f);
  EXPECT_EQ(set->GetPixel(0, 0)->tofloat(), 1.0f);

  struct Case {
    const char* op;
    int before;
    int after;
  };
  const Case cases[] = {{"invert", 0, 255}, {"invert", 255, 0},   {"invert", 65, 189},
                        {"half", 255, 127},  {"half", 2, 1},        {"half", 1, 0}};
  for (const Case& c : cases) {
    set->GetPixel(0, 0)->b = uint8_t(c.before);
    if (std::string(c.op) == "invert") {
      set->Invert();
    } else {
      *set *= 0.5f;
    }
    EXPECT_EQ(set->GetPixel(0, 0)->b, c.after) << c.op << " " << c.before;
  }

  ref_pointer<CLMDataSetFloat_BYTE> other(new CLMDataSetFloat_BYTE(1, 1, nullptr, false));
  set->GetPixel(0, 0)->b = 100;
  other->GetPixel(0, 0)->b = 200;
  *set += *other;
  EXPECT_EQ(set->GetPixel(0, 0)->b, 255);
  ref_pointer<CLMDataSetFloat_BYTE> wider(new CLMDataSetFloat_BYTE(2, 1, nullptr, false));
  set->GetPixel(0, 0)->b = 10;
  *set += *wider;
  EXPECT_EQ(set->GetPixel(0, 0)->b, 10);
}

// ---- colour arithmetic ----------------------------------------------------------------

TEST_F(DataSets, ColourArithmeticRunsOnDecodedTexels) {
  ref_pointer<CLMDataSetFloat_BYTE> scale(new CLMDataSetFloat_BYTE(2, 1, nullptr, false));
  scale->GetPixel(0, 0)->b = 255;
  scale->GetPixel(0, 1)->b = 51;  // 0.2
  ref_pointer<CLMDataSetColor> addend(new CLMDataSetColor(2, 1, nullptr, false));
  addend->SetPixel(0, 0, PixelFloat(0.2f, 0.2f, 0.2f, 1));
  addend->SetPixel(0, 1, PixelFloat(0.4f, 0.0f, 0.0f, 1));
  ref_pointer<TextureMap> factors(new TextureMap(false));
  ASSERT_EQ(factors->AllocByInternalFormat(GL_RGBA32F, 2, 1), S_OK);
  factors->SetFloatData(0, 0, PixelFloat(0.5f, 1.0f, 0.0f, 1));
  factors->SetFloatData(0, 1, PixelFloat(1.0f, 1.0f, 2.0f, 1));

  struct Case {
    const char* op;
    std::function<void(CLMDataSetColor&)> apply;
    PixelFloat first;
    PixelFloat second;
  };
  // Both texels start as (0.2, 0.4, 0.6).
  const Case cases[] = {
      {"+= set", [&](CLMDataSetColor& s) { s += *addend; }, {0.4f, 0.6f, 0.8f, 1}, {0.6f, 0.4f, 0.6f, 1}},
      {"+= colour", [](CLMDataSetColor& s) { s += PixelFloat(0.2f, 0.2f, 0.2f, 5); }, {0.4f, 0.6f, 0.8f, 1}, {0.4f, 0.6f, 0.8f, 1}},
      {"*= factor", [](CLMDataSetColor& s) { s *= 0.5f; }, {0.1f, 0.2f, 0.3f, 1}, {0.1f, 0.2f, 0.3f, 1}},
      {"*= colour", [](CLMDataSetColor& s) { s *= PixelFloat(1, 0.5f, 0, 1); }, {0.2f, 0.2f, 0, 1}, {0.2f, 0.2f, 0, 1}},
      {"*= bytes", [&](CLMDataSetColor& s) { s *= *scale; }, {0.2f, 0.4f, 0.6f, 1}, {0.04f, 0.08f, 0.12f, 1}},
      {"*= texture", [&](CLMDataSetColor& s) { s *= *factors; }, {0.1f, 0.4f, 0, 1}, {0.2f, 0.4f, 1.2f, 1}},
      {"fill", [](CLMDataSetColor& s) { s.Fill(PixelFloat(0.8f, 0, 0, 0)); }, {0.8f, 0, 0, 1}, {0.8f, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    ref_pointer<CLMDataSetColor> set(new CLMDataSetColor(2, 1, nullptr, true));
    set->SetPixel(0, 0, PixelFloat(0.2f, 0.4f, 0.6f, 1));
    set->SetPixel(0, 1, PixelFloat(0.2f, 0.4f, 0.6f, 1));
    c.apply(*set);
    // Alpha is not stored: every texel reads back with alpha 1. The
    // brighter texel of "*= texture" is HDR, within LogLuv precision.
    EXPECT_TRUE(NearColor(set->GetPixel(0, 0)->Get(), c.first, 0.01f)) << c.op;
    EXPECT_TRUE(NearColor(set->GetPixel(0, 1)->Get(), c.second, 0.01f)) << c.op;
  }

  ref_pointer<CLMDataSetColor> set(new CLMDataSetColor(2, 1, nullptr, true));
  set->SetPixel(0, 0, PixelFloat(0.2f, 0.4f, 0.6f, 1));
  set->SetModify(false);
  ref_pointer<CLMDataSetColor> bigger(new CLMDataSetColor(3, 1, nullptr, true));
  *set += *bigger;
  EXPECT_FALSE(set->GetModify()) << "a set of another size changes nothing";
  *set *= 30.0f;
  EXPECT_EQ(set->GetPixel(0, 0)->Get().a, 1.0f);
  EXPECT_TRUE(NearColor(set->GetPixel(0, 0)->Get(), PixelFloat(6, 12, 18, 1), 0.2f));
}

// ---- copies ---------------------------------------------------------------------------

TEST_F(DataSets, CopiesTakeSizeAndStatesButKeepTheirOwnPageFile) {
  ref_pointer<CLMDataSetSignedChar> states = lightmap_test::States(3, 2, 1);
  ref_pointer<CLMDataSetColor> source(new CLMDataSetColor(3, 2, states.get(), true));
  source->SetPixel(1, 2, Grey(0.6f));
  ref_pointer<CLMDataSetColor> target(new CLMDataSetColor(7, 7, nullptr, true));
  target->CopyFrom(*source);
  EXPECT_EQ(target->Width(), 3);
  EXPECT_EQ(target->Height(), 2);
  EXPECT_EQ(target->GetPixelStateSet(), states.get());
  EXPECT_EQ(*target->GetPixel(1, 2), *source->GetPixel(1, 2));
  target->SetPixel(1, 2, Grey(0.2f));
  EXPECT_TRUE(NearColor(source->GetPixel(1, 2)->Get(), Grey(0.6f)));

  source->PutToDisk();
  ref_pointer<CLMDataSetColor> copy(new CLMDataSetColor(*source));
  EXPECT_NE(copy->GetGuid(), source->GetGuid());
  EXPECT_TRUE(NearColor(copy->GetPixel(1, 2)->Get(), Grey(0.6f)));
  copy->PutToDisk();
  const std::string copyFile = copy->GenerateFileName(), sourceFile = source->GenerateFileName();
  ASSERT_TRUE(std::filesystem::exists(copyFile));
  copy = nullptr;
  EXPECT_FALSE(std::filesystem::exists(copyFile));
  EXPECT_TRUE(std::filesystem::exists(sourceFile));

  // The pixel-state set lives as long as a set refers to it.
  CLMDataSetSignedChar* raw = states.get();
  states = nullptr;
  EXPECT_EQ(*source->GetPixelStateSet()->GetPixel(0, 0), 1);
  EXPECT_EQ(source->GetPixelStateSet(), raw);
}

TEST_F(DataSets, OnlyTheOneByteAndColourSetsFilterListedTexels) {
  const std::vector<DataRef> refs(1);
  ref_pointer<CLMDataSet> sets[] = {new CLMDataSetSignedChar(2, 2, nullptr, true), new CLMDataSetFloat(2, 2, nullptr),
                                    new CLMDataSetInt(2, 2, nullptr, true), new CLMDataSetPosition(2, 2, nullptr),
                                    new CLMDataSetNormal(2, 2, nullptr)};
  for (auto& set : sets) EXPECT_EQ(set->FilterTexels(refs), E_FAIL);
  ref_pointer<CLMDataSetColor> colour(new CLMDataSetColor(2, 2, nullptr, true));
  EXPECT_EQ(colour->FilterTexels(refs), S_OK);
}

// ---- memory shortage -----------------------------------------------------------------------

TEST_F(DataSets, ASetThatCannotBeAllocatedFailsWithoutEndingTheProcess) {
  SetTexelAllocLimitForTest(1000);
  ref_pointer<CLMDataSetColor> big(new CLMDataSetColor(100, 100, nullptr, true));
  try {
    big->GetPixel(0, 0);
    FAIL() << "no exception";
  } catch (const COutOfTexelMemory& e) {
    EXPECT_NE(std::string(e.what()).find("100 x 100"), std::string::npos) << e.what();
    EXPECT_EQ(e.Bytes(), 40000u);
  }
  EXPECT_THROW(big->Lock(), std::bad_alloc);
  // Sizes are counted in 64 bits: 4 GiB of colour texels do not wrap to 0.
  ref_pointer<CLMDataSetColor> huge(new CLMDataSetColor(65536, 16384, nullptr, false));
  try {
    huge->GetData();
    FAIL() << "no exception";
  } catch (const COutOfTexelMemory& e) {
    EXPECT_EQ(e.Bytes(), size_t{1} << 32);
  }
  ref_pointer<CLMDataSetColor> small(new CLMDataSetColor(10, 10, nullptr, false));
  EXPECT_NE(small->GetPixel(9, 9), nullptr);
  SetTexelAllocLimitForTest(0);
  EXPECT_NE(big->GetPixel(99, 99), nullptr);
}

}  // namespace
