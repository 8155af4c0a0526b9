#pragma once
// Helpers for the scene-graph block tests: a scene held in plain libraries,
// saved and loaded through a memory stream with the library groups before
// the node tree, textures made from generated pixels, and a walk over the
// blocks of a saved stream.

#include <GL/glew.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/stream/BlockTestSupport.h"
#include "document/graphblocks/SceneBlockContext.h"
#include "document/graphblocks/SerializeBlockLibs.h"
#include "document/graphblocks/SerializeBlockSGNode.h"
#include "document/graphblocks/SerializeBlockTexture.h"
#include "scenegraph/FakeScene.h"

namespace scene_test {

using block_test::Bytes;
using namespace FileSerializer;

struct SceneStore {
  MaterialMap materials;
  GeometryMap geometries;
  ComponentList components;
  SGTextureManager textures;
  ref_pointer<SGNode> root{new SGNode};
  FakeScene scene;

  SceneStore() { scene.root = root.get(); }
  SceneStore(const SceneStore&) = delete;
  SceneStore& operator=(const SceneStore&) = delete;

  // A context for one transfer.
  std::unique_ptr<SceneBlockContext> Context() {
    return std::make_unique<SceneBlockContext>(materials, geometries, components, textures, &scene);
  }
};

// The scene's blocks in the order of the scene file, under a test root id.
inline void BindScene(block_test::FnGroup& group, SceneStore& store, SceneBlockContext& context) {
  group.AddBlock(new CSerializeBlockTextureMan(context), -103);
  group.AddBlock(new CSerializeBlockGeometryLib(context), -101);
  group.AddBlock(new CSerializeBlockMaterialLib(context), -100);
  group.AddBlock(new CSerializeBlockCompeontLib(context), -99);
  group.AddBlock(new CSerializeBlockSGNode(*store.root, context), 19);
}

inline Bytes SaveScene(SceneStore& store) {
  auto context = store.Context();
  block_test::FnGroup group(1, [&](block_test::FnGroup& g, bool) { BindScene(g, store, *context); });
  return block_test::SaveToBytes(group);
}

// Loads into the store and links references and bake records; the error
// text, or "" on success.
inline std::string LoadScene(SceneStore& store, const Bytes& bytes) {
  auto context = store.Context();
  block_test::FnGroup group(1, [&](block_test::FnGroup& g, bool) { BindScene(g, store, *context); });
  const std::string error = block_test::LoadFromBytes(group, bytes);
  if (error.empty()) LinkLoadedSceneGraph(*context, store.root.get());
  return error;
}

// A texture whose store holds the given bytes (rows bottom to top).
inline ref_pointer<SGTextureImage> MakeTexture(const std::string& name, int width, int height,
                                               uint32_t internalFormat, uint32_t format, uint32_t type,
                                               uint32_t bpp, const std::vector<uint8_t>& pixels) {
  ref_pointer<SGTextureImage> texture(new SGTextureImage(false, GL_TEXTURE_2D));
  texture->SetName(name);
  texture->GetTextureMap()->Alloc(width, height, internalFormat, format, type, bpp, pixels.data());
  return texture;
}

// Smooth 8-bit pixels (JPEG keeps them close); alpha from the function.
inline std::vector<uint8_t> Gradient(int width, int height, int channels,
                                     std::function<uint8_t(int x, int y)> alpha = {}) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(uint8_t(x * 255 / (width - 1)));
      pixels.push_back(uint8_t(y * 255 / (height - 1)));
      pixels.push_back(uint8_t(128));
      if (channels == 4) pixels.push_back(alpha ? alpha(x, y) : 255);
    }
  }
  return pixels;
}

inline std::vector<uint8_t> FloatTexels(int width, int height) {
  std::vector<float> texels;
  for (int i = 0; i < width * height; ++i) {
    texels.insert(texels.end(), {i * 0.25f, 1.5f + i, -0.125f * i, 2.0f});
  }
  std::vector<uint8_t> bytes(texels.size() * sizeof(float));
  std::memcpy(bytes.data(), texels.data(), bytes.size());
  return bytes;
}

inline std::vector<uint8_t> PixelBytes(SGTextureImage* texture) {
  TextureMap* map = texture ? texture->GetTextureMap() : nullptr;
  if (map == nullptr || map->GetData() == nullptr) return {};
  const auto* data = static_cast<const uint8_t*>(map->GetData());
  return std::vector<uint8_t>(data, data + map->GetSizeInByte());
}

// Every picture (payload of a 1526 leaf) in the texture-manager group that
// follows the root id of a saved scene, by walking the texture groups' leaves.
inline std::vector<Bytes> PicturesInStream(const Bytes& stream) {
  size_t p = 0;
  auto read = [&](auto value) {
    std::memcpy(&value, stream.data() + p, sizeof value);
    p += sizeof value;
    return value;
  };
  std::vector<Bytes> pictures;
  read(int16_t{});  // root
  if (read(int16_t{}) != -103) return pictures;
  while (p < stream.size() && read(int16_t{}) == 6) {
    for (int16_t id = read(int16_t{}); id != 30000; id = read(int16_t{})) {
      if (id == 1517 || id == 1525) {
        p += read(int32_t{});
      } else if (id == 1526) {
        const auto n = size_t(read(int32_t{}));
        pictures.emplace_back(stream.begin() + p, stream.begin() + p + n);
        p += n;
      } else {
        p += id == 1524 ? 1 : 4;
      }
    }
    p += 8 + 2;  // length and end marker of the texture group
  }
  return pictures;
}

}  // namespace scene_test
