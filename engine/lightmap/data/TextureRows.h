#pragma once
// Direct access to a texture's CPU pixels for the lightmap loops: the pixel
// store is pinned once and its rows are read and written as plain memory,
// converted through the texel layout of the store. No paging and no
// bookkeeping per pixel, so parallel loops may use one CTextureRows from
// every thread (each thread writing pixels of its own rows).

#include <cstdint>

#include "foundation/MemManager.h"
#include "foundation/PixelTypes.h"

class TextureMap;

namespace LightMapData {

class CTextureRows {
 public:
  // Pins the texture and takes its pixels; a texture meant for writing is
  // marked modified once, here. Null texture: no pixels.
  CTextureRows(TextureMap* texture, bool forWriting);

  // True when the pixels are in memory.
  bool HasPixels() const { return m_pData != nullptr; }
  // True when the layout can be converted (otherwise Read and Write do
  // nothing).
  bool IsSupported() const { return m_bSupported; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  bool Inside(int row, int col) const {
    return row >= 0 && col >= 0 && row < m_nHeight && col < m_nWidth;
  }
  uint32_t DataType() const { return m_nDataType; }
  uint32_t Format() const { return m_nFormat; }

  // The pixel at (row, col), which must lie inside.
  PixelFloat Read(int row, int col) const;
  void Write(int row, int col, const PixelFloat& value) const;

 private:
  uint8_t* Texel(int row, int col) const;

  // Float layouts that lightmap textures use are copied directly; the
  // rest go through the texel-layout conversion.
  enum class Layout { kConverted, kFloatRGBA, kFloatRGB };

  ref_pointer<CMemObjLocker> m_Pin;
  uint8_t* m_pData = nullptr;
  Layout m_eLayout = Layout::kConverted;
  int m_nWidth = 0;
  int m_nHeight = 0;
  uint32_t m_nFormat = 0;
  uint32_t m_nDataType = 0;
  uint32_t m_nBpp = 0;
  bool m_bSupported = false;
};

}  // namespace LightMapData
