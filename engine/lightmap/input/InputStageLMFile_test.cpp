// A lightmap input stage through its scene-file group: groups, records and
// the lightmap textures' texels in their own layout come back; damaged data
// fails with a format error before anything large is allocated.

#include "lightmap/input/InputStageLMFile.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "document/stream/BlockTestSupport.h"
#include "document/SceneData.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

using RavelPipeline::CInputStageLM;
using RavelPipeline::CSerializeBlockInputStageLMFile;
using RavelPipeline::CSerializeBlockLightMapTexture;
using RavelPipeline::RadLMGroup;

constexpr uint32_t kAlpha8 = 0x803C;  // GL_ALPHA8

std::vector<uint8_t> Bytes(CMemObject& object) {
  const auto* data = static_cast<const uint8_t*>(object.GetData());
  return data ? std::vector<uint8_t>(data, data + object.GetSizeInByte()) : std::vector<uint8_t>();
}

class LightMapStageFile : public lightmap_test::LightMapTest {
 protected:
  LightMapStageFile() {
    saved = new CInputStageLM(&param, nullptr);
    saved->SetFileScene(sceneA.get());
    ref_pointer<RadLMGroup> group = saved->NewLoadedGroup();
    group->SetName("LightMap7");
    CLightMapInfo& r = group->GetRecord();
    r.Init(1 | 32, 4, 2);
    for (int i = 0; i < 8; ++i) r.SetPixelState(i / 4, i % 4, i % 3);
    for (int band : {1, 32}) {
      auto* bytes = static_cast<uint8_t*>(r.GetBand(band)->GetData());
      for (size_t i = 0; i < r.GetBand(band)->GetSizeInByte(); ++i) bytes[i] = uint8_t(band + 3 * i);
    }
    // An alpha-only lightmap: its texture blocks would bring it back as
    // 8-bit RGBA.
    ref_pointer<SGTextureImage> image = new SGTextureImage(true, GL_TEXTURE_2D);
    image->GetTextureMap()->AllocByInternalFormat(kAlpha8, 4, 2);
    auto* texels = static_cast<uint8_t*>(image->GetTextureMap()->GetData());
    for (int i = 0; i < 8; ++i) texels[i] = uint8_t(200 - 9 * i);
    image->SetName("LightMap_stored");
    group->SetLoadedLightMap(image.get());
  }

  InputStageParam param;
  ref_pointer<SceneData> sceneA = new SceneData(nullptr, nullptr);
  ref_pointer<SceneData> sceneB = new SceneData(nullptr, nullptr);
  ref_pointer<CInputStageLM> saved;
};

TEST_F(LightMapStageFile, GroupsRecordsAndLightMapTexelsComeBack) {
  CSerializeBlockInputStageLMFile saver(*saved);
  const block_test::Bytes stream = block_test::SaveToBytes(saver);

  // The opened scene names the lightmap through its bake records.
  ref_pointer<SGTextureImage> named = new SGTextureImage(true, GL_TEXTURE_2D);
  named->SetName("LightMap_stored");
  sceneB->GetTextureManager()->AddTexture(named.get());
  ref_pointer<CInputStageLM> loaded = new CInputStageLM(&param, nullptr);
  loaded->SetFileScene(sceneB.get());
  CSerializeBlockInputStageLMFile loader(*loaded);
  ASSERT_EQ(block_test::LoadFromBytes(loader, stream), "");

  ASSERT_EQ(loaded->GetGroupCount(), 1u);
  RadLMGroup* group = loaded->GetLMGroup(0);
  EXPECT_STREQ(group->GetName(), "LightMap7");
  CLightMapInfo& r = group->GetRecord();
  CLightMapInfo& s = saved->GetLMGroup(0)->GetRecord();
  EXPECT_EQ(r.m_nWidth, 4);
  EXPECT_EQ(r.m_nHeight, 2);
  for (int band : {1, 32}) {
    ASSERT_NE(r.GetBand(band), nullptr) << band;
    EXPECT_EQ(Bytes(*r.GetBand(band)), Bytes(*s.GetBand(band))) << band;
  }
  EXPECT_EQ(Bytes(*r.m_pPixelState), Bytes(*s.m_pPixelState));
  // The scene's texture of the name took the texels in their own layout.
  TextureMap* map = named->GetTextureMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->m_nInternalFormat, kAlpha8);
  EXPECT_EQ(Bytes(*map), Bytes(*saved->GetLMGroup(0)->GetLightMapTexture()->GetTextureMap()));
  EXPECT_EQ(group->GetLightMapTexture(), named.get());

  // Cut anywhere, the stream fails to load; nothing crashes.
  for (size_t cut = 2; cut < stream.size(); cut += 7) {
    ref_pointer<CInputStageLM> partial = new CInputStageLM(&param, nullptr);
    CSerializeBlockInputStageLMFile partLoader(*partial);
    testing::internal::CaptureStdout();
    EXPECT_NE(block_test::LoadFromBytes(partLoader, block_test::Bytes(stream.begin(), stream.begin() + cut)), "")
        << cut;
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(LightMapStageFile, DamagedLightMapTexturesAreFormatErrors) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint32_t format;
    size_t bytes;
    bool good;
  };
  const Case cases[] = {
      {"as saved", 4, 2, kAlpha8, 8, true},
      {"more texels than the data holds", 1 << 20, 1 << 20, kAlpha8, 8, false},
      {"negative width", -4, 2, kAlpha8, 8, false},
      {"no pixel format", 4, 2, 0x1234, 8, false},
      {"bytes of another format", 4, 2, GL_RGBA8, 8, false},
      {"more bytes than the texels take", 4, 2, kAlpha8, 12, false},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> texels(k.bytes, 17);
    std::string name = "LightMap_stored";
    int32_t width = k.width, height = k.height;
    uint32_t format = k.format;
    block_test::FnGroup stored(CSerializeBlockLightMapTexture::kGroupId, [&](block_test::FnGroup& g, bool) {
      g.AddBlock(name, 1940);
      g.AddBlock(width, 1925);
      g.AddBlock(height, 1926);
      g.AddBlock(format, 1941);
      g.AddBlock(new FileSerializer::CSerializeBlockBinaryDataNoAlloc(1942, int32_t(texels.size()), texels.data()),
                 1942);
    });
    const block_test::Bytes stream = block_test::SaveToBytes(stored);
    RadLMGroup::InstanceList none;
    ref_pointer<RadLMGroup> group = new RadLMGroup(param, none, sceneB.get());
    CSerializeBlockLightMapTexture loader(*group);
    const std::string error = block_test::LoadFromBytes(loader, stream);
    if (k.good) {
      EXPECT_EQ(error, "") << k.what;
      ASSERT_NE(group->GetLightMapTexture(), nullptr) << k.what;
      EXPECT_EQ(Bytes(*group->GetLightMapTexture()->GetTextureMap()), texels) << k.what;
    } else {
      EXPECT_EQ(error, FileSerializer::kFormatError) << k.what;
      EXPECT_EQ(group->GetLightMapTexture(), nullptr) << k.what;
    }
  }
}

}  // namespace
