// The composition of a group's bands into its lightmap texture: which bands
// each mask takes, with which power, and the ambient occlusion in alpha.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "document/SceneData.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

using LightMapData::CLMDataSetColor;
using LightMapData::CLMDataSetFloat_BYTE;
using RavelPipeline::RadLMGroup;

constexpr float kDirect = 0.2f, kIndirect = 0.1f, kSecondDirect = 0.05f, kOcclusion = 0.25f;
constexpr float kDIPower = 1.5f, kGIPower = 2.0f;

class Composition : public lightmap_test::LightMapTest {
 protected:
  Composition() {
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    g->Vertices() = {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)};
    g->Normals().assign(3, VERTEX3D(0, 0, 1));
    g->Indices() = {0, 1, 2};
    g->ReBuildBoundBox();
    scene->GetRoot()->AddChild(new SGRenderable(g.get(), nullptr));
    SGRenIncCollector collector(4);
    scene->GetRoot()->accept(collector);
    g->GetOrCreateBakInfo(collector.m_Instances.at(0)->GetNodePath(), BAKE_INFO_LIGHTMAP);
    RadLMGroup::InstanceList instances(collector.m_Instances.begin(), collector.m_Instances.end());
    group = new RadLMGroup(InputStageParam(), instances, scene.get());
    instance = group->GetInstances().at(0);

    CLightMapInfo& r = group->GetRecord();
    r.Init(-1, 4, 4);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) r.SetPixelState(row, col, 2);
    Fill(1, kDirect);
    Fill(2, kIndirect);
    Fill(128, kSecondDirect);
    auto* ao = dynamic_cast<CLMDataSetFloat_BYTE*>(r.GetBand(32));
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) *ao->GetPixel(row, col) = kOcclusion;

    settings.OutputMask = BakingParam::kOutLighten | BakingParam::kOutColorize | BakingParam::kOutAmbientOcc;
    settings.DIPower = kDIPower;
    settings.GIPower = kGIPower;
    settings.ExposureOn = 0;  // the bands as they are
  }

  void Fill(int band, float v) {
    auto* set = dynamic_cast<CLMDataSetColor*>(group->GetRecord().GetBand(band));
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) set->GetPixel(row, col)->Set(PixelFloat(v, v, v, 1));
  }

  // The composed lightmap's RGBA bytes at texel (1, 2).
  const unsigned char* Texel() {
    SGTextureImage* image = instance->GetBakInfo()->Lightmap().get();
    TextureMap* map = image ? image->GetTextureMap() : nullptr;
    const auto* bytes = map ? static_cast<const unsigned char*>(map->GetData()) : nullptr;
    return bytes ? bytes + (1 * 4 + 2) * 4 : nullptr;
  }

  ref_pointer<SceneData> scene;
  ref_pointer<RadLMGroup> group;
  ref_pointer<SGRenderableInstance> instance;
  BakingParam settings;
};

TEST_F(Composition, EachMaskTakesItsBandsWithTheirPowers) {
  struct Case {
    int mask;
    float thickness;  // the settings' shadow thickness
    float light;      // expected colour
    float alpha;
  };
  const float di = kDirect * kDIPower;
  const float gi = kIndirect * kGIPower;
  const float second = kSecondDirect * kGIPower;
  const Case cases[] = {
      {1, 1.0f, di, 1.0f},
      {2, 1.0f, gi, 1.0f},
      {3, 1.0f, di + gi, 1.0f},
      // The second direct pass stands in for band 2, or is added to it.
      {128, 1.0f, second, 1.0f},
      {129, 1.0f, di + second, 1.0f},
      {130, 1.0f, gi + second, 1.0f},
      {131, 1.0f, di + gi + second, 1.0f},
      // Occlusion in alpha: 1 - ao, the ao scaled by a thickness below 1.
      {33, 1.0f, di, 1.0f - kOcclusion},
      {33, 0.5f, di, 1.0f - 0.5f * kOcclusion},
      {32, 1.0f, 0.0f, 1.0f - kOcclusion},
      {-1, 1.0f, di + gi + second, 1.0f - kOcclusion},
  };
  for (const Case& k : cases) {
    settings.ShadowThickness = k.thickness;
    ASSERT_EQ(group->UpdateLightMap(&settings, &group->GetRecord(), false, k.mask), 0) << k.mask;
    const unsigned char* texel = Texel();
    ASSERT_NE(texel, nullptr) << k.mask;
    // LogLuv (its chroma steps move a channel by up to two percent, twice
    // for a sum of bands) and the 8-bit channels.
    const float precision = std::max(2.0f / 255, 0.04f * k.light);
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(texel[channel] / 255.0f, k.light, precision) << "mask " << k.mask << " channel " << channel;
    EXPECT_NEAR(texel[3] / 255.0f, k.alpha, 2.0f / 255) << "mask " << k.mask << " thickness " << k.thickness;
  }
  // A band-128 pass of an earlier bake adds nothing once it is cleared.
  Fill(128, 0.0f);
  ASSERT_EQ(group->UpdateLightMap(&settings, &group->GetRecord(), false, -1), 0);
  EXPECT_NEAR(Texel()[0] / 255.0f, di + gi, 0.04f * (di + gi));
}

// Later compositions go into the texture the instances already share, so
// materials and the state graph keep one texture per group; the first one
// turns the scene's light-map switch on.
TEST_F(Composition, LaterCompositionsFillTheSameTextureObject) {
  ASSERT_EQ(scene->GetRenderingParam().UseUnbakedColor, 0);
  ASSERT_EQ(group->UpdateLightMap(&settings, &group->GetRecord(), false, 1), 0);
  const ref_pointer<SGTextureImage> first = instance->GetBakInfo()->Lightmap();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(scene->GetRenderingParam().UseUnbakedColor, 1);
  const unsigned char before = Texel()[0];
  Fill(1, 2 * kDirect);
  ASSERT_EQ(group->UpdateLightMap(&settings, &group->GetRecord(), true, 1), 0);
  EXPECT_EQ(instance->GetBakInfo()->Lightmap(), first);
  EXPECT_GT(Texel()[0], before);
}

TEST_F(Composition, NothingIsComposedWithoutSettingsOrInstances) {
  EXPECT_EQ(group->UpdateLightMap(nullptr, &group->GetRecord(), false, -1), E_FAIL);
  RadLMGroup::InstanceList none;
  ref_pointer<RadLMGroup> empty = new RadLMGroup(InputStageParam(), none, scene.get());
  EXPECT_EQ(empty->UpdateLightMap(&settings, &group->GetRecord(), false, -1), E_FAIL);
  EXPECT_EQ(instance->GetBakInfo()->Lightmap(), nullptr);
}

// The composition in its parts gives the bytes of the whole one, for
// every kind of mask, dilated or filled, on bands that differ from texel to
// texel and with uncovered texels to dilate into; a part for each band.
TEST_F(Composition, TheCompositionInPartsIsTheWholeOne) {
  CLightMapInfo& r = group->GetRecord();
  for (const int band : {1, 2, 128}) {
    auto* set = dynamic_cast<CLMDataSetColor*>(r.GetBand(band));
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        set->GetPixel(row, col)->Set(PixelFloat(0.05f * (row + 1) * band / 64, 0.03f * (col + 2), 0.1f, 1));
  }
  auto* ao = dynamic_cast<CLMDataSetFloat_BYTE*>(r.GetBand(32));
  for (int col = 0; col < 4; ++col) *ao->GetPixel(2, col) = 0.1f * col;
  r.SetPixelState(0, 3, 0);
  r.SetPixelState(3, 0, 0);
  settings.ShadowThickness = 0.5f;
  auto bytesOf = [](SGTextureImage* image) {
    TextureMap* map = image ? image->GetTextureMap() : nullptr;
    const auto* data = map ? static_cast<const unsigned char*>(map->GetData()) : nullptr;
    return data ? std::vector<unsigned char>(data, data + 4 * 4 * 4) : std::vector<unsigned char>();
  };
  struct Case {
    int mask;
    int parts;  // of SumNextBand
  };
  const Case cases[] = {{1, 1}, {3, 2}, {33, 2}, {128, 1}, {131, 3}, {-1, 4}};
  for (const Case& k : cases)
    for (const bool final : {false, true})
      for (const bool byParts : {false, true}) {
        const ref_pointer<SGTextureImage> whole = group->ComposeBands(&settings, &r, final, k.mask);
        RadLMGroup::Composition pending;
        ASSERT_TRUE(group->StartComposition(pending, &settings, &r, final, k.mask)) << k.mask;
        int parts = 0;
        // Or the rest summed by EndComposition.
        while (byParts && RadLMGroup::SumNextBand(pending)) ++parts;
        if (byParts) {
          EXPECT_EQ(parts, k.parts) << k.mask;
        }
        const ref_pointer<SGTextureImage> composed = group->EndComposition(pending);
        ASSERT_FALSE(bytesOf(whole.get()).empty()) << k.mask;
        EXPECT_EQ(bytesOf(composed.get()), bytesOf(whole.get())) << "mask " << k.mask << ", final " << final;
        EXPECT_EQ(pending.image, nullptr);  // nothing is left pending
      }
  RadLMGroup::Composition pending;
  EXPECT_FALSE(group->StartComposition(pending, nullptr, &r, true, -1));
  EXPECT_EQ(group->EndComposition(pending), nullptr);
}

}  // namespace
