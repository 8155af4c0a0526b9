// The stored views of an imposter material through the material block: they
// come back as they went, with their snapshots by name; a stream with too
// many views, numbers that are not finite, a direction that is not a unit
// vector or an end in the middle fails as damaged and gives the material no
// more than 64 views.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSupport.h"
#include "document/graphblocks/SceneGraphTestSupport.h"
#include "document/graphblocks/SerializeBlockImposter.h"
#include "document/graphblocks/SerializeBlockMaterial.h"

namespace {

using namespace scene_test;

// A material with an imposter driver of count views looking along +x, +y,
// ... and snapshots named "view <k>".
ref_pointer<SGAdvanceMaterial> ImposterMaterial(size_t count) {
  ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
  material->m_Name = "Imposters Of tree";
  material->m_FeatureMask |= MaterialFeature::kTransparent | MaterialFeature::kTexListDriver;
  ref_pointer<CImposterTexAniDriver> driver = new CImposterTexAniDriver();
  for (size_t k = 0; k < count; ++k) {
    ref_pointer<SGTextureImage> texture = new SGTextureImage();
    texture->SetName("view " + std::to_string(k));
    VERTEX3D direction;
    direction[static_cast<int>(k % 3)] = 1.0f;
    CImposterData view(texture.get(), direction, VERTEX3D(2, 2, 7.5f + k));
    view.m_View = MATH_LIB::Matrixd::translate(1, 2, static_cast<float>(k));
    view.m_Projection.makePerspective(45, 1, 0.01f, 9);
    view.m_Target = VERTEX3D(0, 0, 3);
    view.m_Eye = view.m_Target - direction * 5.0f;
    driver->Views().push_back(view);
  }
  material->m_TexListDriver = driver.get();
  return material;
}

CImposterTexAniDriver* DriverOf(SGAdvanceMaterial& material) {
  return dynamic_cast<CImposterTexAniDriver*>(material.m_TexListDriver.get());
}

Bytes Saved(SGAdvanceMaterial& material, SceneStore& store) {
  CSerializeBlockMaterial block(material, store.textures);
  return block_test::SaveToBytes(block);
}

class ImposterViewsBlock : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

TEST_F(ImposterViewsBlock, TheViewsComeBackWithTheirCamerasAndSnapshots) {
  SceneStore store;
  ref_pointer<SGAdvanceMaterial> saved = ImposterMaterial(20);
  const Bytes bytes = Saved(*saved, store);
  ref_pointer<SGAdvanceMaterial> loaded = new SGAdvanceMaterial();
  CSerializeBlockMaterial block(*loaded, store.textures);
  ASSERT_EQ(block_test::LoadFromBytes(block, bytes), "");
  EXPECT_EQ(loaded->m_FeatureMask, saved->m_FeatureMask);
  CImposterTexAniDriver* driver = DriverOf(*loaded);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->Views().size(), 20u);
  for (size_t k = 0; k < 20; ++k) {
    const CImposterData& a = DriverOf(*saved)->Views()[k];
    const CImposterData& b = driver->Views()[k];
    EXPECT_EQ(b.m_Direction, a.m_Direction) << k;
    EXPECT_EQ(b.m_Size, a.m_Size) << k;
    EXPECT_EQ(b.m_Target, a.m_Target) << k;
    EXPECT_EQ(b.m_Eye, a.m_Eye) << k;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(b.m_View[i], a.m_View[i]) << k;
      EXPECT_EQ(b.m_Projection[i], a.m_Projection[i]) << k;
    }
    ASSERT_TRUE(b.m_Texture) << k;
    EXPECT_EQ(b.m_Texture->GetName(), "view " + std::to_string(k));
  }

  // A material without a driver writes no views and reads none.
  ref_pointer<SGAdvanceMaterial> plain = new SGAdvanceMaterial();
  ref_pointer<SGAdvanceMaterial> again = new SGAdvanceMaterial();
  CSerializeBlockMaterial plainBlock(*again, store.textures);
  ASSERT_EQ(block_test::LoadFromBytes(plainBlock, Saved(*plain, store)), "");
  EXPECT_FALSE(again->m_TexListDriver);
}

TEST_F(ImposterViewsBlock, DamagedViewsAreRefused) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    size_t views;
    void (*damage)(CImposterData&);
  } cases[] = {
      {"65 views", 65, nullptr},
      {"a thousand views", 1000, nullptr},
      {"a direction that is not a number", 3, [](CImposterData& v) { v.m_Direction.x = nan; }},
      {"a direction of length 2", 3, [](CImposterData& v) { v.m_Direction = VERTEX3D(2, 0, 0); }},
      {"a zero direction", 3, [](CImposterData& v) { v.m_Direction = VERTEX3D(); }},
      {"an infinite eye", 3, [](CImposterData& v) { v.m_Eye.z = inf; }},
      {"a matrix with a NaN", 3, [](CImposterData& v) { v.m_Projection[5] = nan; }},
      {"an infinite size", 3, [](CImposterData& v) { v.m_Size.y = -inf; }},
  };
  SceneStore store;
  for (const Case& c : cases) {
    ref_pointer<SGAdvanceMaterial> saved = ImposterMaterial(c.views);
    if (c.damage) c.damage(DriverOf(*saved)->Views()[1]);
    ref_pointer<SGAdvanceMaterial> loaded = new SGAdvanceMaterial();
    CSerializeBlockMaterial block(*loaded, store.textures);
    testing::internal::CaptureStdout();
    EXPECT_EQ(block_test::LoadFromBytes(block, Saved(*saved, store)), kFormatError) << c.what;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("imposter"), std::string::npos) << c.what << ": " << printed;
    if (CImposterTexAniDriver* driver = DriverOf(*loaded)) {
      EXPECT_LE(driver->Views().size(), kMaxImposterViews) << c.what;
    }
  }

  // A stream cut anywhere fails without taking more than it holds.
  ref_pointer<SGAdvanceMaterial> saved = ImposterMaterial(4);
  const Bytes bytes = Saved(*saved, store);
  for (size_t cut = 2; cut < bytes.size(); cut += 7) {
    ref_pointer<SGAdvanceMaterial> loaded = new SGAdvanceMaterial();
    CSerializeBlockMaterial block(*loaded, store.textures);
    testing::internal::CaptureStdout();
    EXPECT_NE(block_test::LoadFromBytes(block, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut))), "")
        << "cut at " << cut;
    testing::internal::GetCapturedStdout();
    if (CImposterTexAniDriver* driver = DriverOf(*loaded)) {
      EXPECT_LE(driver->Views().size(), 4u);
    }
  }
}

}  // namespace
