// Sections: construction; allocation and paging hooks; texel access;
// picture conversion and saving.

#include "scenegraph/materials/TextureMap.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/materials/TexelFormat.h"

namespace {

CMemManager& ProcessMemManager() {
  CMemManager* manager = CMemManager::getSingletonPtr();
  if (manager == nullptr) FatalExit("TextureMap: no memory manager", "Failed");
  return *manager;
}

// Byte count of width × height texels, 0 when the sizes are not positive or
// the product does not fit.
size_t PixelBytes(int64_t width, int64_t height, int64_t bpp) {
  if (width <= 0 || height <= 0 || bpp <= 0) return 0;
  const int64_t limit = INT64_MAX / 2;
  if (width > limit / height || width * height > limit / bpp) return 0;
  return static_cast<size_t>(width * height * bpp);
}

uint8_t ToByte(float v) {
  if (std::isnan(v)) return 0;  // a cast of NaN to an integer is undefined
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

// ---- Construction ----------------------------------------------------------

TextureMap::TextureMap(bool pageable) : TextureMap(ProcessMemManager(), pageable) {}

TextureMap::TextureMap(CMemManager& manager, bool pageable)
    : CMemObject(manager, pageable),
      m_nFormat(GL_RGBA),
      m_nInternalFormat(GL_RGBA),
      m_nDataType(GL_UNSIGNED_BYTE),
      m_nBpp(4),
      m_guid(NewGuid()) {}

TextureMap::~TextureMap() { ClearDataInMemAndDisk(); }

// ---- Allocation and paging hooks -------------------------------------------

HRESULT TextureMap::Alloc(int width, int height, uint32_t internalFormat, uint32_t format,
                          uint32_t dataType, uint32_t bytesPerPixel, const void* pixels) {
  const size_t bytes = PixelBytes(width, height, bytesPerPixel);
  if (bytes == 0 || !texel_format::IsSupported(format, dataType, bytesPerPixel)) return E_FAIL;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[bytes]);
  if (!data) return E_OUTOFMEMORY;
  if (pixels != nullptr) {
    std::memcpy(data.get(), pixels, bytes);
  } else {
    std::memset(data.get(), 0, bytes);
  }
  ClearDataInMemAndDisk();
  m_nWidth = width;
  m_nHeight = height;
  m_nInternalFormat = internalFormat;
  m_nFormat = format;
  m_nDataType = dataType;
  m_nBpp = bytesPerPixel;
  m_pData = std::move(data);
  m_bAllocated = true;
  m_bInMem = true;
  SetModify(true);
  StampUse();
  return S_OK;
}

HRESULT TextureMap::AllocByInternalFormat(uint32_t internalFormat, int width, int height) {
  TexelLayout layout;
  if (!texel_format::LayoutForInternalFormat(internalFormat, layout)) return E_FAIL;
  return Alloc(width, height, internalFormat, layout.format, layout.dataType, layout.bytesPerPixel,
               nullptr);
}

size_t TextureMap::GetSizeInByte() { return PixelBytes(m_nWidth, m_nHeight, m_nBpp); }

std::string TextureMap::GenerateFileName() { return PageFileNameForGuid(m_guid); }

void TextureMap::FreeMemData() { m_pData.reset(); }

void TextureMap::AllocMemData() {
  const size_t bytes = GetSizeInByte();
  m_pData.reset(bytes > 0 ? new (std::nothrow) uint8_t[bytes] : nullptr);
  m_bAllocated = m_pData != nullptr;
}

// ---- Texel access ----------------------------------------------------------

uint8_t* TextureMap::TexelAt(int row, int col) {
  if (row < 0 || col < 0 || row >= m_nHeight || col >= m_nWidth) return nullptr;
  auto* data = static_cast<uint8_t*>(GetData());
  if (data == nullptr) return nullptr;
  return data + (static_cast<size_t>(row) * m_nWidth + col) * m_nBpp;
}

void TextureMap::ReportUnsupported() const { std::printf("this texture's data type is not supported\n"); }

PixelFloat TextureMap::GetFloatData(int row, int col) {
  PixelFloat out;
  if (!texel_format::IsSupported(m_nFormat, m_nDataType, m_nBpp)) {
    ReportUnsupported();
    return out;
  }
  if (const uint8_t* texel = TexelAt(row, col)) {
    texel_format::ReadTexel(texel, m_nFormat, m_nDataType, m_nBpp, out);
  }
  return out;
}

void TextureMap::SetFloatData(int row, int col, const PixelFloat& color) {
  if (!texel_format::IsSupported(m_nFormat, m_nDataType, m_nBpp)) {
    ReportUnsupported();
    return;
  }
  if (uint8_t* texel = TexelAt(row, col)) {
    texel_format::WriteTexel(texel, m_nFormat, m_nDataType, m_nBpp, color);
    SetModify(true);
  }
}

// ---- Locked view ------------------------------------------------------------

TextureMap::TexelView::TexelView(TextureMap& map, bool forWriting) : m_lock(&map), m_bWrite(forWriting) {
  if (!texel_format::IsSupported(map.m_nFormat, map.m_nDataType, map.m_nBpp)) return;
  m_pData = static_cast<uint8_t*>(map.GetData());
  if (!m_pData) return;
  m_nWidth = map.m_nWidth;
  m_nHeight = map.m_nHeight;
  m_nFormat = map.m_nFormat;
  m_nDataType = map.m_nDataType;
  m_nBpp = map.m_nBpp;
  if (m_nDataType == GL_FLOAT && ((m_nFormat == GL_RGBA && m_nBpp == 16) || (m_nFormat == GL_RGB && m_nBpp == 12)))
    m_nCopyBytes = m_nBpp;
  if (forWriting) map.SetModify(true);
}

PixelFloat TextureMap::TexelView::Get(int row, int col) const {
  PixelFloat out;
  const uint8_t* texel = Texel(row, col);
  if (texel == nullptr) return out;
  if (m_nCopyBytes != 0) {
    // An RGB texel reads with alpha 1, as the conversion gives it.
    out.a = 1.0f;
    std::memcpy(out.ptr(), texel, m_nCopyBytes);
  } else {
    texel_format::ReadTexel(texel, m_nFormat, m_nDataType, m_nBpp, out);
  }
  return out;
}

void TextureMap::TexelView::Set(int row, int col, const PixelFloat& color) const {
  if (!m_bWrite) return;
  uint8_t* texel = Texel(row, col);
  if (texel == nullptr) return;
  if (m_nCopyBytes != 0) {
    std::memcpy(texel, color.ptr(), m_nCopyBytes);
  } else {
    texel_format::WriteTexel(texel, m_nFormat, m_nDataType, m_nBpp, color);
  }
}

// ---- Picture conversion and saving -----------------------------------------

RgbaImage TextureMap::ToRgbaImage(float scale) {
  RgbaImage image;
  const auto* data = static_cast<const uint8_t*>(GetData());
  if (data == nullptr || GetSizeInByte() == 0 ||
      !texel_format::IsSupported(m_nFormat, m_nDataType, m_nBpp)) {
    return image;
  }
  const float divide = (scale == 1.0f || scale == 0.0f) ? 1.0f : scale;
  image.width = m_nWidth;
  image.height = m_nHeight;
  image.hasAlpha = m_bHasAlpha;
  image.pixels.resize(image.ByteSize());
  for (int row = 0; row < m_nHeight; ++row) {
    const uint8_t* texel = data + static_cast<size_t>(row) * m_nWidth * m_nBpp;
    uint8_t* out = &image.pixels[static_cast<size_t>(m_nHeight - 1 - row) * m_nWidth * 4];
    for (int col = 0; col < m_nWidth; ++col, out += 4, texel += m_nBpp) {
      PixelFloat p;
      texel_format::ReadTexel(texel, m_nFormat, m_nDataType, m_nBpp, p);
      out[0] = ToByte(p.r / divide);
      out[1] = ToByte(p.g / divide);
      out[2] = ToByte(p.b / divide);
      out[3] = ToByte(p.a);
    }
  }
  return image;
}

HRESULT TextureMap::FromRgbaImage(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < image.ByteSize()) return E_FAIL;
  const HRESULT hr = Alloc(image.width, image.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
  if (FAILED(hr)) return hr;
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  for (int row = 0; row < image.height; ++row) {
    std::memcpy(m_pData.get() + static_cast<size_t>(row) * rowBytes,
                &image.pixels[static_cast<size_t>(image.height - 1 - row) * rowBytes], rowBytes);
  }
  m_bHasAlpha = image.hasAlpha;
  return S_OK;
}

HRESULT TextureMap::SaveToBitmapFile(const std::string& path, float scale) {
  RgbaImage image = ToRgbaImage(scale);
  image.hasAlpha = false;
  return image_codec::WriteFile(path, image, IMAGE_TYPE_BMP);
}

HRESULT TextureMap::SaveToImageFile(const std::string& path, float scale) {
  const int type = GetImageTypeFromExt(path);
  if (type == IMAGE_TYPE_UNKNOWN) return E_FAIL;
  return image_codec::WriteFile(path, ToRgbaImage(scale), type);
}
