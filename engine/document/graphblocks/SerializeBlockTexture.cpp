#include "document/graphblocks/SerializeBlockTexture.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "document/graphblocks/SceneBlockContext.h"
#include "foundation/text/Encodings.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "foundation/core/SGTypes.h"
#include "scenegraph/materials/TexelFormat.h"

namespace FileSerializer {

namespace {

constexpr short kTextureBlockId = 6;

bool IsByteRgbOrRgba(uint32_t format, uint32_t dataType) {
  return dataType == GL_UNSIGNED_BYTE && (format == GL_RGB || format == GL_RGBA);
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// width x height x bytesPerPixel, or 0 when a factor is not positive or the
// product does not fit an int32 byte count.
uint64_t PixelBytes(int32_t width, int32_t height, uint32_t bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel == 0) return 0;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * bytesPerPixel;
  return bytes > uint64_t(std::numeric_limits<int32_t>::max()) ? 0 : bytes;
}

}  // namespace

// ---- picture-backed store ---------------------------------------------------

std::array<uint8_t, 16> PictureTextureMap::PixelDigest() {
  const void* data = GetData();
  const size_t size = GetSizeInByte();
  if (data == nullptr || size == 0) return {};
  // The layout is part of what was decoded: a store reallocated to another
  // layout with the same bytes is a change.
  std::string layout(reinterpret_cast<const char*>(&m_nWidth), sizeof m_nWidth);
  layout.append(reinterpret_cast<const char*>(&m_nHeight), sizeof m_nHeight);
  layout.append(reinterpret_cast<const char*>(&m_nFormat), sizeof m_nFormat);
  layout.append(reinterpret_cast<const char*>(&m_nDataType), sizeof m_nDataType);
  layout.append(reinterpret_cast<const char*>(&m_nBpp), sizeof m_nBpp);
  layout.append(static_cast<const char*>(data), size);
  return Md5Digest(layout);
}

void PictureTextureMap::KeepPicture(std::vector<uint8_t> bytes, bool png) {
  m_Picture = std::move(bytes);
  m_bPng = png;
  m_Digest = PixelDigest();
}

const std::vector<uint8_t>* PictureTextureMap::UnchangedPicture(bool* png) {
  if (m_Picture.empty() || PixelDigest() != m_Digest) return nullptr;
  if (png) *png = m_bPng;
  return &m_Picture;
}

bool HasTranslucentTexels(TextureMap& map) {
  if (map.m_nFormat != GL_RGBA || map.m_nDataType != GL_UNSIGNED_BYTE || map.m_nBpp != 4) return false;
  const auto* texels = static_cast<const uint8_t*>(map.GetData());
  const size_t size = map.GetSizeInByte();
  if (texels == nullptr) return false;
  for (size_t i = 3; i < size; i += 4) {
    if (texels[i] != 255) return true;
  }
  return false;
}

// ---- encoded picture leaf -----------------------------------------------------

CSerilizeBlockTextureData::CSerilizeBlockTextureData(short id, ref_pointer<TextureMap>& map, bool png)
    : CSerializeBlock(id), m_pMap(&map), m_bPng(png) {}

bool CSerilizeBlockTextureData::Encode() {
  m_bEncoded = true;
  m_Encoded.clear();
  TextureMap* map = m_pMap->get();
  if (map == nullptr || map->GetData() == nullptr) return false;
  // A texture whose alpha carries anything is never stored as JPEG, which
  // has no alpha.
  const bool translucent = HasTranslucentTexels(*map);
  const bool png = m_bPng || map->m_bHasAlpha || translucent;
  bool keptPng = false;
  auto* picture = dynamic_cast<PictureTextureMap*>(map);
  const std::vector<uint8_t>* kept = picture ? picture->UnchangedPicture(&keptPng) : nullptr;
  if (kept != nullptr && (keptPng || !png)) {
    m_Encoded = *kept;
    return true;
  }
  RgbaImage image = map->ToRgbaImage();
  image.hasAlpha = image.hasAlpha || translucent;
  std::string error;
  if (FAILED(image_codec::EncodeToMemory(image, png ? IMAGE_TYPE_PNG : IMAGE_TYPE_JPG, m_Encoded, &error)) ||
      m_Encoded.empty()) {
    std::printf("Texture picture not encoded: %s\n", error.c_str());
    m_Encoded.clear();
    return false;
  }
  return true;
}

void CSerilizeBlockTextureData::Save(IFile* file) {
  if (!m_bEncoded) Encode();
  if (m_Encoded.empty()) return;
  SaveID(file);
  WriteValue<int32_t>(file, static_cast<int32_t>(m_Encoded.size()));
  WriteBytes(file, m_Encoded.data(), m_Encoded.size());
}

void CSerilizeBlockTextureData::Load(IFile* file) {
  const int32_t length = ReadValue<int32_t>(file);
  if (length < 1) return;
  RequireBytesLeft(file, uint64_t(length), "texture picture longer than the data");
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  ReadBytes(file, bytes.data(), bytes.size());

  CMemManager* manager = CMemManager::getSingletonPtr();
  RgbaImage image;
  std::string error;
  if (manager == nullptr || FAILED(image_codec::DecodeMemory(bytes.data(), bytes.size(), image, &error))) {
    std::printf("Texture picture not decoded, the texture stays as it was: %s\n", error.c_str());
    return;
  }
  ref_pointer<PictureTextureMap> map(new PictureTextureMap(*manager, true));
  if (FAILED(map->FromRgbaImage(image))) return;
  const bool png = bytes.size() >= 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
  map->KeepPicture(std::move(bytes), png);
  *m_pMap = map.get();
}

// ---- texture reference leaf ---------------------------------------------------

CSerializeBlockTextureReference::CSerializeBlockTextureReference(short id, ref_pointer<SGTextureImage>& slot,
                                                                 SGTextureManager& manager, SceneBlockContext* context)
    : CSerializeBlock(id), m_pSlot(&slot), m_pManager(&manager), m_pContext(context) {}

void CSerializeBlockTextureReference::Save(IFile* file) {
  SGTextureImage* texture = m_pSlot->get();
  if (texture == nullptr || texture->GetName().empty()) return;
  const std::string name = m_pContext ? m_pContext->SavedName(texture) : texture->GetName();
  SaveID(file);
  WriteValue<int32_t>(file, static_cast<int32_t>(name.size()));
  WriteBytes(file, name.data(), name.size());
}

void CSerializeBlockTextureReference::Load(IFile* file) {
  const int32_t length = ReadValue<int32_t>(file);
  if (length < 0) ThrowFormatError(file, "negative texture name length");
  RequireBytesLeft(file, uint64_t(length), "texture name longer than the data");
  std::string name(static_cast<size_t>(length), '\0');
  ReadBytes(file, name.data(), name.size());
  if (SGTextureImage* found = m_pManager->FindTexture(name)) {
    *m_pSlot = found;
    return;
  }
  ref_pointer<SGTextureImage> empty(new SGTextureImage(false, GL_TEXTURE_2D));
  empty->SetName(name);
  *m_pSlot = empty;
}

// ---- texture group --------------------------------------------------------------

CSerializeBlockTexture::CSerializeBlockTexture(SGTextureImage& texture, SceneBlockContext* context)
    : CSerializeBlockGroup(kTextureBlockId), m_Texture(&texture), m_pContext(context) {}

CSerializeBlockTexture::~CSerializeBlockTexture() { FreeRaw(); }

void CSerializeBlockTexture::FreeRaw() {
  delete[] static_cast<unsigned char*>(m_pRaw);
  m_pRaw = nullptr;
}

void CSerializeBlockTexture::Save(IFile* file) {
  TextureMap* map = m_Texture->GetTextureMap();
  if (map == nullptr) {
    CSerializeBlockGroup::Save(file);
    return;
  }
  // The pixels stay in memory for the whole save.
  CMemObjLocker locker(map);
  CSerializeBlockGroup::Save(file);
  m_Picture = nullptr;
}

void CSerializeBlockTexture::InitSubBlocks(bool saving) {
  TextureMap* map = m_Texture->GetTextureMap();
  if (saving) {
    m_Name = m_pContext ? m_pContext->SavedName(m_Texture.get()) : m_Texture->GetName();
    if (map != nullptr) {
      if (StartsWith(m_Name, SGNames::kLeafMapPrefix)) map->m_bLeafMap = true;
      m_Format = map->m_nFormat;
      m_InternalFormat = map->m_nInternalFormat;
      m_DataType = map->m_nDataType;
      m_Bpp = map->m_nBpp;
      m_Width = map->m_nWidth;
      m_Height = map->m_nHeight;
      m_bLeafMap = map->m_bLeafMap;
    }
  }
  AddBlock(m_Name, 1517);
  AddBlock(m_Format, 1518);
  AddBlock(m_InternalFormat, 1519);
  AddBlock(m_DataType, 1520);
  AddBlock(m_Bpp, 1521);
  AddBlock(m_Width, 1522);
  AddBlock(m_Height, 1523);
  AddBlock(m_bLeafMap, 1524);
  if (!saving) {
    m_Picture = nullptr;
    AddBlock(new CSerilizeBlockTextureData(1526, m_Picture, false), 1526);
    AddBlock(&m_pRaw, 0, 1525);
    return;
  }
  if (map == nullptr) return;
  if (IsByteRgbOrRgba(m_Format, m_DataType)) {
    m_Picture = map;
    ref_pointer<CSerilizeBlockTextureData> picture = new CSerilizeBlockTextureData(1526, m_Picture, m_bLeafMap);
    if (picture->Encode()) {
      AddBlock(picture.get(), 1526);
      return;
    }
    // Nothing is lost when the encoder fails: the texels go raw.
    std::printf("Texture \"%s\" is stored as raw texels\n", m_Name.c_str());
  }
  if (void* pixels = map->GetData()) {
    AddBlock(new CSerializeBlockBinaryDataNoAlloc(1525, static_cast<int32_t>(map->GetSizeInByte()), pixels), 1525);
  }
}

void CSerializeBlockTexture::Load(IFile* file) {
  FreeRaw();
  try {
    CSerializeBlockGroup::Load(file, false);
    m_Texture->SetName(m_Name);
    ApplyLoadedPixels(file);
  } catch (...) {
    ReleaseSubBlocks();
    FreeRaw();
    throw;
  }
  ReleaseSubBlocks();
  FreeRaw();
  m_Picture = nullptr;
}

void CSerializeBlockTexture::ApplyLoadedPixels(IFile* file) {
  if (m_pRaw != nullptr) {
    ApplyRawPixels(file);
  } else if (m_Picture) {
    ApplyPicture(file);
  }
  if (TextureMap* map = m_Texture->GetTextureMap()) map->m_bLeafMap = m_bLeafMap;
}

void CSerializeBlockTexture::ApplyRawPixels(IFile* file) {
  auto* raw = static_cast<CSerializeBlockBinaryData*>(GetSubBlock(1525));
  const uint64_t expected = PixelBytes(m_Width, m_Height, m_Bpp);
  if (expected == 0 || raw == nullptr || uint64_t(raw->GetSize()) != expected) {
    ThrowFormatError(file, "texture pixel data does not match its width, height and bytes per pixel");
  }
  if (!texel_format::IsSupported(m_Format, m_DataType, m_Bpp)) {
    ThrowFormatError(file, "texture pixel layout is not supported");
  }
  TextureMap* map = m_Texture->GetTextureMap();
  if (map == nullptr ||
      FAILED(map->Alloc(m_Width, m_Height, m_InternalFormat, m_Format, m_DataType, m_Bpp, m_pRaw))) {
    ThrowFormatError(file, "texture pixels cannot be stored");
  }
}

// The decoded picture is 8-bit RGBA; a texture stored as RGB gets its own
// layout back, and the stored sizes must be the picture's.
void CSerializeBlockTexture::ApplyPicture(IFile* file) {
  TextureMap& picture = *m_Picture;
  if (picture.m_nWidth != m_Width || picture.m_nHeight != m_Height) {
    ThrowFormatError(file, "texture picture size differs from the stored size");
  }
  if (m_Format == GL_RGB && m_Bpp == 3 && m_DataType == GL_UNSIGNED_BYTE) {
    const auto* rgba = static_cast<const uint8_t*>(picture.GetData());
    std::vector<uint8_t> rgb(size_t(m_Width) * size_t(m_Height) * 3);
    for (size_t i = 0, n = rgb.size() / 3; rgba != nullptr && i < n; ++i) {
      std::memcpy(&rgb[i * 3], rgba + i * 4, 3);
    }
    bool png = false;
    auto* kept = dynamic_cast<PictureTextureMap*>(m_Picture.get());
    std::vector<uint8_t> bytes;
    if (const std::vector<uint8_t>* original = kept ? kept->UnchangedPicture(&png) : nullptr) bytes = *original;
    if (FAILED(picture.Alloc(m_Width, m_Height, m_InternalFormat, GL_RGB, GL_UNSIGNED_BYTE, 3, rgb.data()))) {
      ThrowFormatError(file, "texture pixels cannot be stored");
    }
    picture.m_bHasAlpha = false;
    if (kept) kept->KeepPicture(std::move(bytes), png);
  } else if (m_Format == picture.m_nFormat && m_Bpp == picture.m_nBpp && m_DataType == picture.m_nDataType) {
    picture.m_nInternalFormat = m_InternalFormat;
  }
  m_Texture->SetTextureMap(m_Picture.get());
}

// ---- texture manager group --------------------------------------------------------

CSerializeBlockTextureMan::CSerializeBlockTextureMan(SceneBlockContext& context, short id)
    : CSerializeBlockGroup(id), m_Context(context) {}

// The scene's textures, then every texture that a material or bake record of
// this save names, so that no reference in the file points at a texture the
// file lacks.
void CSerializeBlockTextureMan::CollectTextures() {
  SGTextureManager& manager = m_Context.Textures();
  if (m_Context.Scene() != nullptr) {
    manager.CollectSceneTextures(m_Context.Scene());
  } else {
    std::vector<SGNode*> path;
    manager.CollectSubTreeTextures(m_Context.Root(), path);
  }
  for (const auto& material : m_Context.MaterialsToSave()) {
    for (unsigned bit : {unsigned(CM_DIFFUSE_TEXTURE), unsigned(CM_SELFILLUM_TEXTURE), unsigned(CM_NORMAL_MAP)}) {
      if (SGTextureImage* texture = material->GetComponentTex(bit)) manager.AddTexture(texture);
    }
  }
  for (const auto& geometry : m_Context.GeometriesToSave()) {
    for (auto& [key, record] : geometry->BakeInfos()) {
      if (record && record->m_Lightmap) manager.AddTexture(record->m_Lightmap.get());
    }
  }
}

void CSerializeBlockTextureMan::InitSubBlocks(bool saving) {
  if (!saving) return;
  CollectTextures();
  m_Context.NameTextures(m_Context.Textures().GetTextures());
  for (const auto& texture : m_Context.Textures().GetTextures()) {
    AddBlock(new CSerializeBlockTexture(*texture, &m_Context), kTextureBlockId);
  }
}

CSerializeBlock* CSerializeBlockTextureMan::CreateDynamicSubBlock(short id) {
  if (id != kTextureBlockId) return nullptr;
  ref_pointer<SGTextureImage> texture(new SGTextureImage(false, GL_TEXTURE_2D));
  m_Context.Textures().AddTexture(texture.get());
  return new CSerializeBlockTexture(*texture);
}

}  // namespace FileSerializer
