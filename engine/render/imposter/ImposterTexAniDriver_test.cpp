// The imposter driver's choice of view and its texture lists.
#include "render/imposter/ImposterTexAniDriver.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/core/MemManager.h"
#include "testing/TestSupport.h"

TEST(ImposterTexAniDriverTest, WithoutViewsEverythingIsEmpty) {
  ref_pointer<CImposterTexAniDriver> driver = new CImposterTexAniDriver;
  EXPECT_EQ(driver->QueryImpData(VERTEX3D(0, 0, 0), VERTEX3D(), VERTEX3D(1, 0, 0), 0), nullptr);
  EXPECT_TRUE(driver->QueryCurrentTexture(VERTEX3D(0, 0, 0), VERTEX3D(), VERTEX3D(1, 0, 0), 0).empty());
  EXPECT_TRUE(driver->QueryAllTextures().empty());
  EXPECT_EQ(driver->QueryActivedBands(), 2u);
}

TEST(ImposterTexAniDriverTest, TheViewClosestToTheLineOfSightIsChosenTheFirstOnTies) {
  std::unique_ptr<CMemManager> memory;
  if (!CMemManager::getSingletonPtr()) memory = std::make_unique<CMemManager>(testing_support::MakeTempSubdir("imp"));
  ref_pointer<SGTextureImage> plus = new SGTextureImage(true), minus = new SGTextureImage(true);
  ref_pointer<CImposterTexAniDriver> driver = new CImposterTexAniDriver;
  driver->Views().emplace_back(plus.get(), VERTEX3D(1, 0, 0), VERTEX3D(2, 2, 4));
  driver->Views().emplace_back(minus.get(), VERTEX3D(-1, 0, 0), VERTEX3D(2, 2, 4));
  driver->Views().emplace_back(nullptr, VERTEX3D(0, 0, -1), VERTEX3D(2, 2, 4));
  struct Case { VERTEX3D eye, target; int view; };
  for (const Case& c : {Case{VERTEX3D(0, 0, 0), VERTEX3D(1, 0.1f, 0), 0}, Case{VERTEX3D(5, 0, 0), VERTEX3D(-3, 0, 0), 1},
                        Case{VERTEX3D(0, 0, 0), VERTEX3D(0, 1, 0), 0},  // perpendicular to all: the first
                        Case{VERTEX3D(0, 0, 9), VERTEX3D(0, 0, 1), 2}, Case{VERTEX3D(2, 2, 2), VERTEX3D(2, 2, 2), 0}}) {
    CImposterData* chosen = driver->QueryImpData(c.eye, VERTEX3D(7, 7, 7), c.target, 3.0f);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen - driver->Views().data(), c.view);
  }
  auto current = driver->QueryCurrentTexture(VERTEX3D(0, 0, 0), VERTEX3D(), VERTEX3D(-1, 0, 0), 0);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current.begin()->first, static_cast<ComponentMask>(2));
  EXPECT_EQ(current.begin()->second.get(), minus.get());
  const auto all = driver->QueryAllTextures();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].get(), plus.get());
  EXPECT_EQ(all[2].get(), nullptr);
  CImposterTexAniDriver copy(*driver);
  EXPECT_EQ(copy.Views().size(), 3u);
  EXPECT_TRUE(copy.Views()[0].m_View == MATH_LIB::Matrixd());
}
