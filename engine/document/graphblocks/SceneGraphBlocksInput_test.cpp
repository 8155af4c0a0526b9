// Streams the scene-graph groups did not write themselves: damaged sizes
// fail with a format error before anything is allocated or copied, and the
// ids of older files are read as they were meant.

#include <gtest/gtest.h>

#include <optional>

#include "document/graphblocks/SceneGraphTestSupport.h"
#include "TestSupport.h"
#include "document/graphblocks/SerializeBlockGeometry.h"
#include "document/graphblocks/SerializeBlockMaterial.h"
#include "scenegraph/images/ImageCodec.h"

namespace {

using namespace scene_test;
using block_test::FnGroup;

class SceneGraphInput : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

// The leaves of a texture group as a file may hold them.
struct StoredTexture {
  uint32_t format = GL_RGBA;
  uint32_t internalFormat = GL_RGBA32F;
  uint32_t type = GL_FLOAT;
  uint32_t bpp = 16;
  int32_t width = 2;
  int32_t height = 2;
  std::optional<std::vector<uint8_t>> raw = std::nullopt;
  std::optional<std::vector<uint8_t>> picture = std::nullopt;
};

Bytes TextureStream(StoredTexture t) {
  std::string name = "stored";
  FnGroup group(6, [&](FnGroup& g, bool) {
    g.AddBlock(name, 1517);
    g.AddBlock(t.format, 1518);
    g.AddBlock(t.internalFormat, 1519);
    g.AddBlock(t.type, 1520);
    g.AddBlock(t.bpp, 1521);
    g.AddBlock(t.width, 1522);
    g.AddBlock(t.height, 1523);
    if (t.raw) g.AddBlock(new CSerializeBlockBinaryDataNoAlloc(1525, int32_t(t.raw->size()), t.raw->data()), 1525);
    if (t.picture) {
      g.AddBlock(new CSerializeBlockBinaryDataNoAlloc(1526, int32_t(t.picture->size()), t.picture->data()), 1526);
    }
  });
  return block_test::SaveToBytes(group);
}

std::string LoadTexture(SGTextureImage& texture, const Bytes& bytes) {
  CSerializeBlockTexture block(texture);
  MemoryDataFile file(bytes);
  try {
    ReadValue<int16_t>(&file);
    block.Load(&file);
  } catch (const char* error) {
    return error;
  }
  return "";
}

std::vector<uint8_t> Png(int width, int height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(image.ByteSize(), 200);
  std::vector<uint8_t> bytes;
  image_codec::EncodeToMemory(image, IMAGE_TYPE_PNG, bytes);
  return bytes;
}

TEST_F(SceneGraphInput, DamagedTextureSizesAreRefused) {
  const std::vector<uint8_t> fourTexels(64, 1);
  struct Case {
    const char* what;
    StoredTexture stored;
  };
  const Case cases[] = {
      {"fewer raw bytes than the size", {.raw = std::vector<uint8_t>(63, 1)}},
      {"more raw bytes than the size", {.raw = std::vector<uint8_t>(65, 1)}},
      {"zero width", {.width = 0, .raw = fourTexels}},
      {"negative height", {.height = -2, .raw = fourTexels}},
      {"size overflowing the byte count", {.width = 1 << 16, .height = 1 << 16, .raw = fourTexels}},
      {"bytes per pixel too small for the layout", {.bpp = 4, .width = 4, .height = 4, .raw = fourTexels}},
      {"picture of another size", {.format = GL_RGBA, .internalFormat = GL_RGBA8, .type = GL_UNSIGNED_BYTE, .bpp = 4,
                                   .width = 4, .height = 4, .picture = Png(8, 8)}},
  };
  for (const Case& c : cases) {
    ref_pointer<SGTextureImage> texture(new SGTextureImage);
    EXPECT_EQ(LoadTexture(*texture, TextureStream(c.stored)), kFormatError) << c.what;
    EXPECT_EQ(texture->GetTextureMap()->m_nWidth, 0) << c.what;
  }
}

TEST_F(SceneGraphInput, TexturesThatLoadFromRawOrPictureOrNothing) {
  // Raw float texels of the stored size.
  ref_pointer<SGTextureImage> raw(new SGTextureImage);
  ASSERT_EQ(LoadTexture(*raw, TextureStream({.raw = FloatTexels(2, 2)})), "");
  EXPECT_EQ(PixelBytes(raw.get()), FloatTexels(2, 2));
  EXPECT_EQ(raw->GetName(), "stored");

  // A picture that does not decode leaves the texture without pixels; so
  // does a picture of length 0.
  for (const auto& picture : {std::vector<uint8_t>{1, 2, 3, 4, 5}, std::vector<uint8_t>{}}) {
    ref_pointer<SGTextureImage> texture(new SGTextureImage);
    StoredTexture stored{.format = GL_RGB, .internalFormat = GL_RGB8, .type = GL_UNSIGNED_BYTE, .bpp = 3};
    stored.picture = picture;
    ASSERT_EQ(LoadTexture(*texture, TextureStream(stored)), "");
    EXPECT_FALSE(texture->GetTextureMap()->IsAllocated());
  }

  // An 8-bit RGB texture comes back in its own layout.
  ref_pointer<SGTextureImage> rgb(new SGTextureImage);
  StoredTexture stored{.format = GL_RGB, .internalFormat = GL_RGB8, .type = GL_UNSIGNED_BYTE, .bpp = 3,
                       .width = 8, .height = 8, .picture = Png(8, 8)};
  ASSERT_EQ(LoadTexture(*rgb, TextureStream(stored)), "");
  TextureMap& map = *rgb->GetTextureMap();
  EXPECT_EQ(map.m_nFormat, uint32_t(GL_RGB));
  EXPECT_EQ(map.m_nBpp, 3u);
  EXPECT_EQ(map.m_nInternalFormat, uint32_t(GL_RGB8));
  EXPECT_EQ(PixelBytes(rgb.get()), std::vector<uint8_t>(8 * 8 * 3, 200));
}

TEST_F(SceneGraphInput, DamagedGeometryAndNamesAreRefused) {
  std::vector<VERTEX3D> three(3), two(2);
  std::vector<VERTEX2D> four(4);
  std::vector<uint32_t> outOfRange{0, 1, 3};
  const std::pair<const char*, FnGroup::Binder> cases[] = {
      {"index naming no vertex", [&](FnGroup& g, bool) { g.AddBlock(three, 1633); g.AddBlock(outOfRange, 1647); }},
      {"fewer normals than vertices", [&](FnGroup& g, bool) { g.AddBlock(three, 1633); g.AddBlock(two, 1634); }},
      {"more coordinates than vertices", [&](FnGroup& g, bool) { g.AddBlock(two, 1633); g.AddBlock(four, 1638); }},
  };
  SceneStore store;
  for (const auto& [what, bind] : cases) {
    FnGroup stream(21, bind);
    const Bytes bytes = block_test::SaveToBytes(stream);
    ref_pointer<SGGeometryTri> geometry(new SGGeometryTri);
    auto context = store.Context();
    CSerializeBlockSGGeometryTri block(*geometry, *context);
    EXPECT_EQ(block_test::LoadFromBytes(block, bytes), kFormatError) << what;
  }

  // A texture name with a negative length.
  Bytes reference;
  block_test::AppendValue<int16_t>(reference, 23);
  block_test::AppendValue<int16_t>(reference, 1719);
  block_test::AppendValue<int32_t>(reference, -5);
  block_test::AppendTrailer(reference, 6);
  ref_pointer<SGAdvanceMaterial> material(new SGAdvanceMaterial);
  CSerializeBlockMaterial block(*material, store.textures);
  EXPECT_EQ(block_test::LoadFromBytes(block, reference), kFormatError);
}

TEST_F(SceneGraphInput, OlderFileIdsAreRead) {
  // A tree as older files wrote it: a child under 22, a matrix under 1628,
  // geometry with its material inside the tree (21 holding 23), a node with
  // an inline material (23) and no material name, textures under id 5.
  std::string rootName = "old root", childName = "old child", texName = "old texture", materialName = "inline";
  std::string geometryName = "inline geometry";
  MATH_LIB::Matrixd matrix = MATH_LIB::Matrixd::translate(4, 5, 6);
  uint32_t format = GL_RGBA, internal = GL_RGBA32F, type = GL_FLOAT, bpp = 16;
  int32_t side = 1;
  std::vector<uint8_t> texel = FloatTexels(1, 1);
  std::vector<VERTEX3D> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  float shininess = 33;

  FnGroup stream(1, [&](FnGroup& g, bool) {
    g.AddBlock(new FnGroup(5, [&](FnGroup& man, bool) {
      man.AddBlock(new FnGroup(6, [&](FnGroup& t, bool) {
        t.AddBlock(texName, 1517);
        t.AddBlock(format, 1518);
        t.AddBlock(internal, 1519);
        t.AddBlock(type, 1520);
        t.AddBlock(bpp, 1521);
        t.AddBlock(side, 1522);
        t.AddBlock(side, 1523);
        t.AddBlock(new CSerializeBlockBinaryDataNoAlloc(1525, int32_t(texel.size()), texel.data()), 1525);
      }), 6);
    }), 5);
    g.AddBlock(new FnGroup(19, [&](FnGroup& root, bool) {
      root.AddBlock(rootName, 1620);
      root.AddBlock(new FnGroup(22, [&](FnGroup& child, bool) {
        child.AddBlock(childName, 1620);
        child.AddBlock(matrix, 1628);
        child.AddBlock(new FnGroup(23, [&](FnGroup& m, bool) {
          m.AddBlock(materialName, 1730);
          m.AddBlock(shininess, 1728);
        }), 23);
      }), 22);
      root.AddBlock(new FnGroup(21, [&](FnGroup& geo, bool) {
        geo.AddBlock(geometryName, 1620);
        geo.AddBlock(vertices, 1633);
        geo.AddBlock(new FnGroup(23, {}), 23);
      }), 21);
    }), 19);
  });
  const Bytes bytes = block_test::SaveToBytes(stream);

  SceneStore store;
  auto context = store.Context();
  FnGroup reader(1, [&](FnGroup& g, bool) { g.AddBlock(new CSerializeBlockSGNode(*store.root, *context), 19); },
                 [&](short id) -> CSerializeBlock* {
                   return id == 5 ? new CSerializeBlockTextureMan(*context, 5) : nullptr;
                 });
  ASSERT_EQ(block_test::LoadFromBytes(reader, bytes), "");

  ASSERT_NE(store.textures.FindTexture("old texture"), nullptr);
  EXPECT_EQ(PixelBytes(store.textures.FindTexture("old texture")), texel);
  SGNode& root = *store.root;
  EXPECT_EQ(root.m_Name, "old root");
  ASSERT_EQ(root.Children().size(), 2u);
  // Written in id order: 21 before 22.
  SGNode& child = *root.Children().back();
  EXPECT_EQ(child.m_Name, "old child");
  ASSERT_NE(child.GetTransform(), nullptr);
  EXPECT_EQ(*child.GetTransform(), matrix);
  ASSERT_NE(child.Material().get(), nullptr);
  EXPECT_EQ(child.Material()->m_Name, "inline");
  EXPECT_EQ(child.Material()->m_Shininess, 33);
  auto* renderable = dynamic_cast<SGRenderable*>(root.Children().front().get());
  ASSERT_NE(renderable, nullptr);
  auto* geometry = AsGeometryTri(renderable->Geometry().get());
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->m_Name, "inline geometry");
  EXPECT_EQ(geometry->Vertices(), vertices);
  EXPECT_NE(renderable->Material().get(), nullptr);
}

TEST_F(SceneGraphInput, NamesTheLibrariesLackLeaveSlotsEmptyOrNew) {
  // A node naming a material the library lacks has none; a renderable naming
  // an unknown geometry has none; a texture name the manager lacks gives an
  // empty texture of that name.
  std::string material = "missing material", geometry = "missing geometry", texture = "missing texture";
  FnGroup stream(50, [&](FnGroup& g, bool) {
    g.AddBlock(material, 1660);
    g.AddBlock(geometry, 1657);
  });
  SceneStore store;
  auto context = store.Context();
  ref_pointer<SGRenderable> renderable(new SGRenderable);
  renderable->Material() = new SGAdvanceMaterial;
  CSerializeBlockSGRenderable block(*renderable, *context);
  ASSERT_EQ(block_test::LoadFromBytes(block, block_test::SaveToBytes(stream)), "");
  EXPECT_EQ(renderable->Material().get(), nullptr);
  EXPECT_EQ(renderable->Geometry().get(), nullptr);

  ref_pointer<SGTextureImage> slot;
  CSerializeBlockTextureReference reference(1719, slot, store.textures);
  Bytes bytes;
  block_test::AppendValue<int32_t>(bytes, int32_t(texture.size()));
  block_test::Append(bytes, texture.data(), texture.size());
  MemoryDataFile file(bytes);
  reference.Load(&file);
  ASSERT_NE(slot.get(), nullptr);
  EXPECT_EQ(slot->GetName(), "missing texture");
  EXPECT_EQ(store.textures.FindTexture("missing texture"), nullptr);
}

TEST_F(SceneGraphInput, LaterMaterialOfANameReplacesAnEarlierOneInTheLibrary) {
  std::string name = "twice";
  float firstShininess = 3, secondShininess = 9;
  FnGroup stream(-100, [&](FnGroup& g, bool) {
    for (float* shininess : {&firstShininess, &secondShininess}) {
      g.AddBlock(new FnGroup(23, [&, shininess](FnGroup& m, bool) {
        m.AddBlock(name, 1730);
        m.AddBlock(*shininess, 1728);
      }), 23);
    }
  });
  SceneStore store;
  store.materials["stale"] = new SGAdvanceMaterial;
  auto context = store.Context();
  CSerializeBlockMaterialLib block(*context);
  ASSERT_EQ(block_test::LoadFromBytes(block, block_test::SaveToBytes(stream)), "");
  ASSERT_EQ(store.materials.size(), 1u);
  EXPECT_EQ(store.materials["twice"]->m_Shininess, 9);
}

TEST_F(SceneGraphInput, PictureTypeFollowsAlphaAndThePngFlag) {
  struct Case {
    const char* what;
    bool alphaFlag;
    uint8_t alpha;
    bool pngFlag;
    bool png;
  };
  const Case cases[] = {
      {"opaque, no flags", false, 255, false, false},
      {"alpha flag", true, 255, false, true},
      {"translucent texels without the alpha flag", false, 254, false, true},
      {"PNG flag", false, 255, true, true},
  };
  for (const Case& c : cases) {
    ref_pointer<SGTextureImage> texture = MakeTexture("t", 4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                                                      Gradient(4, 4, 4, [&](int, int) { return c.alpha; }));
    ref_pointer<TextureMap> map = texture->GetTextureMap();
    map->m_bHasAlpha = c.alphaFlag;
    CSerilizeBlockTextureData block(1526, map, c.pngFlag);
    MemoryDataFile file;
    block.Save(&file);
    ASSERT_GT(file.Bytes().size(), 10u) << c.what;
    EXPECT_EQ(file.Bytes()[7] == 'P', c.png) << c.what;  // id, length, then the signature
  }
}

// A picture the encoder cannot take (here: wider than a picture may be) goes
// into the file as raw texels, and the texture comes back whole.
TEST_F(SceneGraphInput, ATextureThePictureEncoderRefusesIsStoredRaw) {
  const int width = image_codec::kMaxPictureSide + 1;
  const std::vector<uint8_t> texels = Gradient(width, 2, 3);
  ref_pointer<SGTextureImage> texture = MakeTexture("wide", width, 2, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, texels);
  CSerializeBlockTexture writer(*texture);
  MemoryDataFile file;
  testing::internal::CaptureStdout();
  writer.Save(&file);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("raw texels"), std::string::npos);
  ref_pointer<SGTextureImage> loaded(new SGTextureImage);
  EXPECT_EQ(LoadTexture(*loaded, file.Bytes()), "");
  EXPECT_EQ(loaded->GetTextureMap()->Width(), width);
  EXPECT_EQ(PixelBytes(loaded.get()), texels);
}

}  // namespace
