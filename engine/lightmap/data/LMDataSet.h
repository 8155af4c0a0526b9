#pragma once
// Texel data sets: the pageable per-texel arrays a lightmap's bands are made
// of.
//
//   COutOfTexelMemory        thrown when a texel array cannot be allocated
//   CLMDataSet               common base: size, GUID (names the page file),
//                            the pixel-state set that says which texels are
//                            valid, paging through the memory manager
//   CLMDataSetOf<T>          the typed array, texel access and direct views
//   CLMDataSetFloat_BYTE     FloatByte: ambient occlusion, alpha
//   CLMDataSetSignedChar     signed bytes: pixel states, validity copies
//   CLMDataSetColor          LogLuv colours: the light bands
//   CLMDataSetFloat          floats (never pageable): texel areas
//   CLMDataSetInt            32-bit integers
//   CLMDataSetVertex3Template<T>  VERTEX3D positions, VERTEX3D_SignedChar
//                            normals (always pageable)
//
// Texels lie row by row: texel (row, col) is element row × width + col;
// every accessor takes the row first. A page file holds the array as it
// lies in memory, nothing before or after it.
//
// Memory: a texel array is allocated on first use (a pin, GetData,
// GetPixel). When it cannot be, unpinned objects are paged out and the
// allocation is tried once more; failing that, COutOfTexelMemory is thrown
// and the set stays without texels. The process goes on: the bake that
// needed the set reports the failure and keeps the scene.
//
// Threads: whole-set operations run one OpenMP region over the rows (static
// schedule) with every set they touch pinned beforehand. Parallel code of
// other stages reads and writes texels through a CTexelView (Lock) or
// through the element pointers of a pinned set; GetPixel and SetPixel may
// page and are for single-threaded use or for sets pinned by the caller.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/core/MemManager.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"
#include "lightmap/data/DataRef.h"
#include "lightmap/data/TexelView.h"
#include "platform/Guid.h"

class TextureMap;
class BakingParam;

namespace LightMapData {

class COutOfTexelMemory : public std::bad_alloc {
 public:
  COutOfTexelMemory(int width, int height, size_t bytes);
  const char* what() const noexcept override { return m_strText.c_str(); }
  size_t Bytes() const { return m_nBytes; }

 private:
  std::string m_strText;
  size_t m_nBytes;
};

// Test hook: texel arrays larger than this many bytes fail as if memory
// had run out; 0 removes the limit.
void SetTexelAllocLimitForTest(size_t bytes);

class CLMDataSetSignedChar;
class CTexelSurfaces;

// Storage of texel arrays. Large arrays are mapped straight from the
// kernel: their pages stay unbacked (reading as zero) until first written,
// so a chart-covered fraction of a lightmap costs only what it covers, and
// whole 2 MB stretches are offered as huge pages, which a lightmap of
// millions of texels otherwise pays for in hundreds of thousands of page
// faults. Small arrays come from the heap (so do large ones when no
// mapping can be made). Null when memory is short.
struct TexelBlock {
  void* data = nullptr;
  size_t mappedBytes = 0;  // 0: from the heap
};
TexelBlock AllocTexelBlock(size_t bytes);
void FreeTexelBlock(void* data, size_t mappedBytes);

// Frees what AllocTexelBlock gave (elements need no destruction: every
// texel type is trivially destructible).
template <class T>
struct TexelRelease {
  size_t mappedBytes = 0;
  void operator()(T* p) const { FreeTexelBlock(p, mappedBytes); }
};

class CLMDataSet : public CMemObject {
 public:
  ~CLMDataSet() override;

  // ---- CMemObject ---------------------------------------------------------
  // Allocates the array when there is none (throws COutOfTexelMemory), then
  // pages in. E_FAIL when a damaged page file left the set without texels.
  HRESULT PutToMem() override;
  // Notes that a page file may exist from now on, then pages out.
  HRESULT PutToDisk() override;
  // The page folder followed by the GUID as 32 hexadecimal digits; a null
  // GUID ends the process.
  std::string GenerateFileName() override;
  // PutToMem, then the array (null after a failed page-in or for an empty
  // set). Pageable or not, a set gets its array on first use.
  void* GetData() override;

  // Smooths the listed texels (rows and columns of the records); E_FAIL
  // for the types that have no such filter. With surfaces, a tap takes only
  // texels of the centre's surface (lightmap/data/TexelSurfaces.h).
  virtual HRESULT FilterTexels(const std::vector<DataRef>& refs, const CTexelSurfaces* surfaces = nullptr);

  // Frees the texels and deletes the page file; the next use starts as a
  // new set does.
  void Clear();

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  size_t TexelCount() const { return static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight); }
  const _GUID& GetGuid() const { return m_guid; }
  // True when the array is in memory and may be used without paging.
  bool IsResident() const;

  // The set whose non-zero bytes mark this set's valid texels (may be this
  // set itself, or null for a scratch set). A set keeps its pixel-state
  // set alive, except its own self-reference.
  CLMDataSetSignedChar* GetPixelStateSet() const { return m_pPixelState; }
  void SetPixelStateSet(CLMDataSetSignedChar* set);

  _GUID m_guid;
  int32_t m_nWidth;
  int32_t m_nHeight;
  CLMDataSetSignedChar* m_pPixelState;

 protected:
  // Negative sizes count as 0.
  CLMDataSet(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable);
  // Same pageable flag, size and pixel-state set; a GUID of its own; no
  // texels yet.
  CLMDataSet(const CLMDataSet& other);

  virtual size_t ElementSize() const = 0;
  // Frees any array and allocates a fresh one of TexelCount() elements,
  // initialised; false when memory is short.
  virtual bool TryAllocTexels() = 0;
  // Initialises an array that was paged in without a page file.
  virtual void InitFreshTexels() {}

  // TryAllocTexels, retried once after paging out; throws COutOfTexelMemory.
  void AllocTexels();
  // Makes this set an exact copy of the source: its size, pixel-state set
  // and texels (an array of the right size is reused).
  void CopyTexelsFrom(const CLMDataSet& source);
  // A pin on the set (pages it in).
  ref_pointer<CMemObjLocker> Pin();

 private:
  // The fraction of the paging pass that a page-in starts (as
  // CMemObject::PutToMem passes it).
  static constexpr float kPageInFraction = 0.6f;

  ref_pointer<CLMDataSetSignedChar> m_PixelStateHold;
  bool m_bPageFileMayExist = false;  // set by the first page-out
};

template <class T>
class CLMDataSetOf : public CLMDataSet {
 public:
  using Element = T;

  ~CLMDataSetOf() override { ClearDataInMemAndDisk(); }

  size_t GetSizeInByte() override { return TexelCount() * sizeof(T); }
  void* GetMemData() override { return m_pData.get(); }
  void FreeMemData() override { m_pData.reset(); }
  void AllocMemData() override { AllocTexels(); }

  // The texel, paged in first; null outside the set or without texels.
  T* GetPixel(int row, int col) {
    if (row < 0 || col < 0 || row >= m_nHeight || col >= m_nWidth) return nullptr;
    if (!IsResident() && PutToMem() < 0) {
      std::printf("PutToMem() FAILED :%s , %d\n", __FILE__, __LINE__);
      return nullptr;
    }
    return m_pData ? &m_pData[static_cast<size_t>(row) * m_nWidth + col] : nullptr;
  }

  // Pins the set and gives direct access to its texels for as long as the
  // view (or a copy of it) lives.
  CTexelView<T> Lock() {
    ref_pointer<CMemObjLocker> pin = Pin();
    return CTexelView<T>(pin, m_pData.get(), m_nWidth, m_nHeight);
  }

 protected:
  using CLMDataSet::CLMDataSet;
  CLMDataSetOf(const CLMDataSetOf& other) : CLMDataSet(other) {}

  size_t ElementSize() const override { return sizeof(T); }
  bool TryAllocTexels() override;
  void InitFreshTexels() override;

  // Stores a value inside the set (paging in); false outside or without
  // texels. Marks the set modified when stored.
  bool Store(int row, int col, const T& value) {
    T* texel = GetPixel(row, col);
    if (texel == nullptr) return false;
    *texel = value;
    SetModify(true);
    return true;
  }

  std::unique_ptr<T[], TexelRelease<T>> m_pData;
};

class CLMDataSetFloat_BYTE : public CLMDataSetOf<FloatByte> {
 public:
  CLMDataSetFloat_BYTE(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable);
  CLMDataSetFloat_BYTE(const CLMDataSetFloat_BYTE& other);

  // Stores value through the FloatByte conversion; the set is marked
  // modified even when the texel lies outside.
  void SetPixel(int row, int col, float value);
  void CopyFrom(const CLMDataSetFloat_BYTE& source) { CopyTexelsFrom(source); }

  // ---- per-texel arithmetic, every texel ---------------------------------
  CLMDataSetFloat_BYTE& operator*=(float f);
  // v becomes 1 - v.
  void Invert();
  // Nothing for a set of another size.
  CLMDataSetFloat_BYTE& operator+=(const CLMDataSetFloat_BYTE& other);

  // ---- neighbourhood filters (valid texels only) ---------------------------
  // With surfaces, a tap on another surface than the centre's counts as
  // invalid (it takes the centre's value), so charts do not bleed into
  // each other.
  // The 3×3 filter of this set into out (which takes this set's size and
  // pixel-state set).
  void Filter(CLMDataSetFloat_BYTE& out, const CTexelSurfaces* surfaces = nullptr);
  // The separable radius-5 blur into out; this set is left holding the
  // vertical pass.
  void Blur(CLMDataSetFloat_BYTE& out, const CTexelSurfaces* surfaces = nullptr);
  // The 3×3 filter of the listed texels in place, in list order.
  HRESULT FilterTexels(const std::vector<DataRef>& refs, const CTexelSurfaces* surfaces = nullptr) override;
};

class CLMDataSetSignedChar : public CLMDataSetOf<signed char> {
 public:
  CLMDataSetSignedChar(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable);
  CLMDataSetSignedChar(const CLMDataSetSignedChar& other);

  // Stores the low byte; the set is marked modified even when the texel
  // lies outside.
  void SetPixel(int row, int col, int value);
  void CopyFrom(const CLMDataSetSignedChar& source) { CopyTexelsFrom(source); }
};

class CLMDataSetColor : public CLMDataSetOf<PixelFloat_RGBLogLuv> {
 public:
  CLMDataSetColor(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable);
  CLMDataSetColor(const CLMDataSetColor& other);

  // Stores the encoded colour (alpha is not kept).
  void SetPixel(int row, int col, const PixelFloat& value);
  void CopyFrom(const CLMDataSetColor& source) { CopyTexelsFrom(source); }

  // ---- per-texel arithmetic on decoded colours, every texel --------------
  // Nothing for a set or operand of another size.
  CLMDataSetColor& operator+=(const CLMDataSetColor& other);
  CLMDataSetColor& operator+=(const PixelFloat& k);
  CLMDataSetColor& operator*=(float f);
  CLMDataSetColor& operator*=(const PixelFloat& k);
  // Scales by the other set's value (byte / 255).
  CLMDataSetColor& operator*=(const CLMDataSetFloat_BYTE& s);
  // Multiplies by the texture's colour of the same texel, channel by
  // channel; the texture holds four floats per texel (GL_FLOAT, 16 bytes).
  CLMDataSetColor& operator*=(TextureMap& colours);
  void Fill(const PixelFloat& k);

  // ---- neighbourhood filters (valid texels only; surfaces as above) --------
  void Filter(CLMDataSetColor& out, const CTexelSurfaces* surfaces = nullptr);
  void Blur(CLMDataSetColor& out, const CTexelSurfaces* surfaces = nullptr);
  // The 3×3 filter of the listed texels; the taps read the set as it was
  // before the call and take only computed neighbours (state 2).
  HRESULT FilterTexels(const std::vector<DataRef>& refs, const CTexelSurfaces* surfaces = nullptr) override;
  // Mean of the valid texels; (0, 0, 0, 0) when there is none.
  PixelFloat GetAverage();
  // Mean of the valid eight neighbours; (0, 0, 0, 0) when there is none.
  // The caller pins the set.
  PixelFloat GetNeighbourAverage(int row, int col);

  // ---- output to a lightmap texture of the set's size ----------------------
  // Every pixel of an invalid texel gets the mean of its valid neighbours'
  // pixels, or the fallback colour. E_FAIL for a texture of another size or
  // without pixels.
  HRESULT FillInvalidTexels(TextureMap* texture, const PixelFloat* fallback);
  // FillInvalidTexels repeated: each pass grows the covered area by one
  // ring. The set's own states and texels do not change. With surfaces, a
  // pixel averages only neighbours that stem from one surface (that of its
  // first neighbour in the table's order), so a gap between two charts
  // does not mix their light.
  HRESULT Dilate(TextureMap* texture, const PixelFloat* fallback, int passes,
                 const CTexelSurfaces* surfaces = nullptr);
  // Writes every valid texel into the texture: red, green and blue through
  // 1 - exp(-k x) when the exposure is on, alpha from a FloatByte alpha set
  // of the set's size. E_FAIL (nothing written) without texels, for a
  // texture without pixels or of another size.
  HRESULT WriteToTexture(TextureMap* texture, BakingParam* param, CLMDataSet* alpha);
};

class CLMDataSetFloat : public CLMDataSetOf<float> {
 public:
  CLMDataSetFloat(int width, int height, CLMDataSetSignedChar* pixelState);
  CLMDataSetFloat(const CLMDataSetFloat& other);

  void SetPixel(int row, int col, float value) { Store(row, col, value); }
  void CopyFrom(const CLMDataSetFloat& source) { CopyTexelsFrom(source); }
};

class CLMDataSetInt : public CLMDataSetOf<int32_t> {
 public:
  CLMDataSetInt(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable);
  CLMDataSetInt(const CLMDataSetInt& other);

  void CopyFrom(const CLMDataSetInt& source) { CopyTexelsFrom(source); }
};

template <class V>
class CLMDataSetVertex3Template : public CLMDataSetOf<V> {
 public:
  CLMDataSetVertex3Template(int width, int height, CLMDataSetSignedChar* pixelState)
      : CLMDataSetOf<V>(width, height, pixelState, true) {}
  CLMDataSetVertex3Template(const CLMDataSetVertex3Template&) = delete;
  CLMDataSetVertex3Template& operator=(const CLMDataSetVertex3Template&) = delete;
};

using CLMDataSetPosition = CLMDataSetVertex3Template<VERTEX3D>;
using CLMDataSetNormal = CLMDataSetVertex3Template<VERTEX3D_SignedChar>;

extern template class CLMDataSetOf<FloatByte>;
extern template class CLMDataSetOf<signed char>;
extern template class CLMDataSetOf<PixelFloat_RGBLogLuv>;
extern template class CLMDataSetOf<float>;
extern template class CLMDataSetOf<int32_t>;
extern template class CLMDataSetOf<VERTEX3D>;
extern template class CLMDataSetOf<VERTEX3D_SignedChar>;

}  // namespace LightMapData
