// Light techniques of a COLLADA document become engine lights.

#include <gtest/gtest.h>

#include "exchange/DaeTestSupport.h"
#include "objects/lights/LightSources.h"

namespace {

using namespace dae_test;

template <class Kind>
Kind* LightOf(const CDaeLoader& loader, const std::string& id) {
  return dynamic_cast<Kind*>(loader.GetLights().at(id).light.get());
}

TEST(DaeLights, TechniquesBecomeEngineLightsOnTheRoot) {
  ref_pointer<CDaeLoader> loader = new CDaeLoader(Engine(), nullptr);
  ASSERT_TRUE(loader->Load(TestData("lights.dae").c_str(), nullptr)) << loader->GetError();
  EXPECT_EQ(loader->GetRoot()->GetAttatchs(ATT_LIGHT).size(), 5u);
  EXPECT_TRUE(loader->GetWarnings().empty());

  LightSource_Spot* spot = LightOf<LightSource_Spot>(*loader, "spot");
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->m_fRange, 10.0f);
  EXPECT_EQ(spot->m_fOuterCone, 90.0f);  // "Phi" and "Theta" as the document gives them
  EXPECT_EQ(spot->m_fInnerCone, 0.6f);
  EXPECT_EQ(spot->m_Color, PixelFloat(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(spot->m_fDstToModel, 0.0f);

  LightSource_Area* area = LightOf<LightSource_Area>(*loader, "area-w");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->m_fWidth, 2.0f);
  EXPECT_EQ(area->m_fHeight, 1.5f);
  EXPECT_EQ(area->m_nDivisions, 3);
  EXPECT_EQ(area->m_Shape, SUBDIV_HORIZONTAL);
  EXPECT_EQ(area->m_Direction, VERTEX3D(0, 1, 0));

  LightSource_Point* point = LightOf<LightSource_Point>(*loader, "L1");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->m_fRange, 1.0f);
  EXPECT_EQ(point->m_fAttenuation, 0.5f);
  EXPECT_EQ(point->m_fIntensity, 2.0f);

  LightSource_IES* ies = LightOf<LightSource_IES>(*loader, "ies");
  ASSERT_NE(ies, nullptr);
  EXPECT_EQ(ies->m_Position, VERTEX3D(1, 2, 3));
  EXPECT_EQ(ies->m_fFalloff, 2.0f);
  ASSERT_NE(ies->GetLuminaire(), nullptr);
  EXPECT_EQ(ies->GetLuminaire()->GetPath(), TestData("lamps/a.ies"));
}

}  // namespace
