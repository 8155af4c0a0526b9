#pragma once
// Texture blocks of the scene file.
//
//   CSerilizeBlockTextureData         leaf: a texture as an encoded picture
//                                     (PNG or JPEG), int32 length + bytes
//   CSerializeBlockTextureReference   leaf: a texture slot by name, int32
//                                     length + the name's bytes
//   CSerializeBlockTexture            group 6: one texture, its layout and
//                                     its pixels (a picture or raw texels)
//   CSerializeBlockTextureMan         group 65433 (or 5 in older files): every
//                                     texture of the texture manager
//
// A texture read from a picture keeps the picture's bytes; while its pixels
// stay as they were decoded, later saves write those bytes again instead of
// encoding the pixels anew, so a JPEG does not lose quality at every save.
// Every size in the data is checked against the data and the layout before
// pixels are allocated or copied.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/stream/SerializeBlockGroup.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"

class SGTextureManager;

namespace FileSerializer {

class SceneBlockContext;

// A pixel store decoded from a picture, with the picture's bytes and a digest
// of the pixels as decoded.
class PictureTextureMap : public TextureMap {
 public:
  PictureTextureMap(CMemManager& manager, bool pageable) : TextureMap(manager, pageable) {}

  // Records the picture the current pixels were decoded from.
  void KeepPicture(std::vector<uint8_t> bytes, bool png);
  // The kept picture while the pixels and layout are those it was decoded
  // to; null otherwise.
  const std::vector<uint8_t>* UnchangedPicture(bool* png);

 private:
  std::array<uint8_t, 16> PixelDigest();

  std::vector<uint8_t> m_Picture;
  bool m_bPng = false;
  std::array<uint8_t, 16> m_Digest{};
};

// True when the 8-bit RGBA store holds any alpha below 255.
bool HasTranslucentTexels(TextureMap& map);

class CSerilizeBlockTextureData : public CSerializeBlock {
 public:
  // png: store as PNG even when the texture has no alpha.
  CSerilizeBlockTextureData(short id, ref_pointer<TextureMap>& map, bool png);

  // Reads and decodes the picture; a length below 1 or a picture that does
  // not decode leaves the bound reference as it was.
  void Load(IFile* file) override;
  // Writes nothing at all when there is no texture or no pixel data. PNG
  // when the texture has alpha (flagged, or any texel not opaque) or the PNG
  // flag is set, else JPEG.
  void Save(IFile* file) override;
  // Encodes the picture ahead of Save (which then writes it); false when
  // there are no pixels or the encoder fails.
  bool Encode();

 private:
  ref_pointer<TextureMap>* m_pMap;
  bool m_bPng;
  bool m_bEncoded = false;
  std::vector<uint8_t> m_Encoded;
};

class CSerializeBlockTextureReference : public CSerializeBlock {
 public:
  // context null: the texture is written under its own name.
  CSerializeBlockTextureReference(short id, ref_pointer<SGTextureImage>& slot, SGTextureManager& manager,
                                  SceneBlockContext* context = nullptr);

  // The slot takes the manager's texture of the name read, or a new empty
  // texture of that name.
  void Load(IFile* file) override;
  // Writes only for a texture with a non-empty name.
  void Save(IFile* file) override;

 private:
  ref_pointer<SGTextureImage>* m_pSlot;
  SGTextureManager* m_pManager;
  SceneBlockContext* m_pContext;
};

class CSerializeBlockTexture : public CSerializeBlockGroup {
 public:
  // context null: the texture is written under its own name.
  explicit CSerializeBlockTexture(SGTextureImage& texture, SceneBlockContext* context = nullptr);
  ~CSerializeBlockTexture() override;

  void Load(IFile* file) override;
  void Save(IFile* file) override;
  void InitSubBlocks(bool saving) override;

 private:
  void ApplyLoadedPixels(IFile* file);
  void ApplyRawPixels(IFile* file);
  void ApplyPicture(IFile* file);
  void FreeRaw();

  ref_pointer<SGTextureImage> m_Texture;
  SceneBlockContext* m_pContext;
  std::string m_Name;
  uint32_t m_Format = 0;
  uint32_t m_InternalFormat = 0;
  uint32_t m_DataType = 0;
  uint32_t m_Bpp = 0;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  bool m_bLeafMap = false;
  void* m_pRaw = nullptr;             // raw pixels read by a load (owned)
  ref_pointer<TextureMap> m_Picture;  // the map a picture is written from or decoded to
};

class CSerializeBlockTextureMan : public CSerializeBlockGroup {
 public:
  CSerializeBlockTextureMan(SceneBlockContext& context, short id = -103);

  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  void CollectTextures();

  SceneBlockContext& m_Context;
};

}  // namespace FileSerializer
