#pragma once
// The CPU pixel store of a texture: a pageable array of texels in one GL
// layout (pixel format, data type, bytes per pixel), paged to disk through
// the memory manager.
//
// Rows are stored bottom to top (row 0 is the bottom of the picture), the
// order GL expects for texture uploads; the picture codecs flip on the way
// in and out. Texel conversions follow texel_format (TexelFormat.h).

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/MemManager.h"
#include "foundation/math/PixelTypes.h"
#include "platform/Guid.h"

struct RgbaImage;

class TextureMap : public CMemObject {
 public:
  // A store on the process's memory manager (which must exist).
  explicit TextureMap(bool pageable = true);
  TextureMap(CMemManager& manager, bool pageable);
  // Frees the pixels and deletes the page file.
  ~TextureMap() override;

  // Replaces the pixels: records the layout and copies `pixels` (rows bottom
  // to top), or zero-fills when pixels is null. E_FAIL for a size below 1 or
  // a layout the store cannot convert; the old contents are kept then.
  HRESULT Alloc(int width, int height, uint32_t internalFormat, uint32_t format, uint32_t dataType,
                uint32_t bytesPerPixel, const void* pixels);
  // Alloc with the layout of a GL internal format (texel_format table),
  // zero-filled.
  HRESULT AllocByInternalFormat(uint32_t internalFormat, int width, int height);

  // The texel at (row, column) as floats, converted from the stored type;
  // black with alpha 0 outside the map or when the pixels are unavailable.
  PixelFloat GetFloatData(int row, int col);
  // Stores the colour at (row, column) in the map's layout and marks the
  // pixels modified; nothing outside the map.
  void SetFloatData(int row, int col, const PixelFloat& color);

  size_t GetSizeInByte() override;
  size_t getTotalSizeInByte() { return GetSizeInByte(); }
  std::string GenerateFileName() override;
  void* GetMemData() override { return m_pData.get(); }
  void FreeMemData() override;
  void AllocMemData() override;

  // A 24-bit BMP of the map: colour channels divided by scale (unless 1),
  // × 255 rounded.
  HRESULT SaveToBitmapFile(const std::string& path, float scale = 1.0f);
  // A picture of the type of the path's extension, with alpha when the map
  // has alpha; channels divided by scale (unless 1).
  HRESULT SaveToImageFile(const std::string& path, float scale = 1.0f);

  // The map as 8-bit RGBA rows top to bottom (value × 255 + 0.5 truncated);
  // empty when the pixels are unavailable.
  RgbaImage ToRgbaImage(float scale = 1.0f);
  // Replaces the pixels with a decoded picture as RGBA8 and takes its alpha
  // flag.
  HRESULT FromRgbaImage(const RgbaImage& image);

  // A locked, direct view of the texels for parallel code. Made on one
  // thread (outside a parallel region: it pages the texels in and pins them
  // for its life), then read, and for a writing view written, from any
  // number of threads without paging, use stamps or locks; a writing view
  // marks the map modified once, when it is made. Threads must not write
  // the same texel at once. The map's layout must not change while a view
  // lives, and the view must not outlive the map.
  class TexelView {
   public:
    TexelView(TextureMap& map, bool forWriting);
    TexelView(const TexelView&) = delete;
    TexelView& operator=(const TexelView&) = delete;

    // False when the texels could not be made resident or the layout is
    // not one the conversions know; every access is then a no-op.
    bool IsValid() const { return m_pData != nullptr; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // Raw texels, rows bottom to top, BytesPerTexel() bytes each; null
    // outside the map.
    uint8_t* Texel(int row, int col) const {
      if (!m_pData || row < 0 || col < 0 || row >= m_nHeight || col >= m_nWidth) return nullptr;
      return m_pData + (static_cast<size_t>(row) * m_nWidth + col) * m_nBpp;
    }
    uint32_t BytesPerTexel() const { return m_nBpp; }
    // As GetFloatData and SetFloatData (Set only on a writing view).
    PixelFloat Get(int row, int col) const;
    void Set(int row, int col, const PixelFloat& color) const;

   private:
    CMemObjLocker m_lock;
    uint8_t* m_pData = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    uint32_t m_nFormat = 0;
    uint32_t m_nDataType = 0;
    uint32_t m_nBpp = 0;
    bool m_bWrite = false;
    // Float RGBA and RGB texels are copied as they lie, without conversion.
    uint32_t m_nCopyBytes = 0;
  };

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  const _GUID& GetGuid() const { return m_guid; }
  bool IsAllocated() const { return m_bAllocated; }

  // Layout fields. A caller may set them directly after
  // ClearDataInMemAndDisk; the next PutToMem then allocates zero-filled
  // pixels of that size.
  uint32_t m_nFormat;
  uint32_t m_nInternalFormat;
  uint32_t m_nDataType;
  uint32_t m_nBpp;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  bool m_bHasAlpha = false;
  bool m_bLeafMap = false;

 private:
  uint8_t* TexelAt(int row, int col);
  void ReportUnsupported() const;

  bool m_bAllocated = false;
  _GUID m_guid;
  std::unique_ptr<uint8_t[]> m_pData;
};
