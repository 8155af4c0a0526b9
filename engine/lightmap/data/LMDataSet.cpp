// Sections: allocation failures; the common base (construction, paging,
// copying); the typed arrays; the concrete classes and their per-texel
// arithmetic. The neighbourhood filters are in LMDataSetFilters.cpp.

#include "lightmap/data/LMDataSet.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "lightmap/data/TexelLoops.h"
#include "scenegraph/materials/TextureMap.h"

namespace LightMapData {

// ---- Allocation failures -----------------------------------------------------

namespace {

std::atomic<size_t> g_allocLimit{0};

std::string OutOfMemoryText(int width, int height, size_t bytes) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Out of memory: a lightmap data set of %d x %d texels (%zu bytes) cannot be allocated",
                width, height, bytes);
  return text;
}

CMemManager& ProcessMemManager() {
  CMemManager* manager = CMemManager::getSingletonPtr();
  if (manager == nullptr) FatalExit("lightmap data set: no memory manager", "Failed");
  return *manager;
}

}  // namespace

COutOfTexelMemory::COutOfTexelMemory(int width, int height, size_t bytes)
    : m_strText(OutOfMemoryText(width, height, bytes)), m_nBytes(bytes) {}

void SetTexelAllocLimitForTest(size_t bytes) { g_allocLimit.store(bytes); }

// ---- CLMDataSet --------------------------------------------------------------

CLMDataSet::CLMDataSet(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable)
    : CMemObject(ProcessMemManager(), pageable),
      m_guid(NewGuid()),
      m_nWidth(width > 0 ? width : 0),
      m_nHeight(height > 0 ? height : 0),
      m_pPixelState(nullptr) {
  SetPixelStateSet(pixelState);
}

CLMDataSet::CLMDataSet(const CLMDataSet& other)
    : CMemObject(other.GetMemManager(), other.IsPageable()),
      m_guid(NewGuid()),
      m_nWidth(other.m_nWidth),
      m_nHeight(other.m_nHeight),
      m_pPixelState(nullptr) {
  SetPixelStateSet(other.m_pPixelState);
}

CLMDataSet::~CLMDataSet() = default;

void CLMDataSet::SetPixelStateSet(CLMDataSetSignedChar* set) {
  m_pPixelState = set;
  // A pixel-state set that refers to itself must not keep itself alive.
  m_PixelStateHold = static_cast<CLMDataSet*>(set) == this ? nullptr : set;
}

bool CLMDataSet::IsResident() const {
  auto* self = const_cast<CLMDataSet*>(this);
  return self->GetMemData() != nullptr && (m_bInMem || !m_bPageable);
}

HRESULT CLMDataSet::PutToMem() {
  const bool wasResident = IsResident();
  // Allocated here, so that a shortage is reported to the caller instead of
  // ending the process inside the memory manager.
  if (GetMemData() == nullptr && TexelCount() > 0) AllocTexels();
  CMemObject::PutToMem();
  if (!m_bPageable) m_bInMem = GetMemData() != nullptr;
  if (m_bPageable && !m_bInMem) return E_FAIL;
  // A page-in that found no page file leaves the set modified.
  if (!wasResident && m_bPageable && GetModify()) InitFreshTexels();
  return S_OK;
}

std::string CLMDataSet::GenerateFileName() { return PageFileNameForGuid(m_guid); }

void* CLMDataSet::GetData() { return PutToMem() < 0 ? nullptr : GetMemData(); }

HRESULT CLMDataSet::FilterTexels(const std::vector<DataRef>&, const CTexelSurfaces*) { return E_FAIL; }

void CLMDataSet::Clear() {
  if (GetMemData() != nullptr) SetModify(true);
  ClearDataInMemAndDisk();
}

void CLMDataSet::AllocTexels() {
  FreeMemData();
  const size_t count = TexelCount();
  const bool fits = count <= SIZE_MAX / ElementSize();
  const size_t bytes = fits ? count * ElementSize() : SIZE_MAX;
  const size_t limit = g_allocLimit.load();
  auto attempt = [&] { return fits && (limit == 0 || bytes <= limit) && TryAllocTexels(); };
  if (attempt()) return;
  if (!CMemManager::s_bInParallel.load()) {
    // Make room by paging out what nobody has pinned, then try once more.
    m_pMemManager->DoMemManage(0.0f);
    if (attempt()) return;
  }
  COutOfTexelMemory error(m_nWidth, m_nHeight, bytes);
  std::printf("%s\n", error.what());
  throw error;
}

void CLMDataSet::CopyTexelsFrom(const CLMDataSet& source) {
  if (&source == this) return;
  auto& src = const_cast<CLMDataSet&>(source);
  SetPixelStateSet(src.m_pPixelState);
  const bool reuse = IsResident() && TexelCount() == src.TexelCount();
  m_nWidth = src.m_nWidth;
  m_nHeight = src.m_nHeight;
  if (!reuse) {
    ClearDataInMemAndDisk();
    AllocTexels();
    m_bInMem = true;
    StampUse();
  }
  SetModify(true);
  // This set first: paging the source in must not page this one out.
  ref_pointer<CMemObjLocker> pinThis = Pin();
  ref_pointer<CMemObjLocker> pinSource = src.Pin();
  void* to = GetMemData();
  const void* from = src.GetMemData();
  if (to != nullptr && from != nullptr) std::memcpy(to, from, GetSizeInByte());
}

ref_pointer<CMemObjLocker> CLMDataSet::Pin() { return new CMemObjLocker(this, *m_pMemManager); }

// ---- CLMDataSetOf ------------------------------------------------------------

template <class T>
bool CLMDataSetOf<T>::TryAllocTexels() {
  m_pData.reset();
  const size_t count = TexelCount();
  if (count == 0) return true;
  m_pData.reset(new (std::nothrow) T[count]());
  return m_pData != nullptr;
}

template <class T>
void CLMDataSetOf<T>::InitFreshTexels() {
  // Zero bytes are no colour of the LogLuv packing; a fresh colour set is
  // black, as the shared black texel encodes it.
  if constexpr (std::is_same_v<T, PixelFloat_RGBLogLuv>) {
    if (m_pData) std::fill_n(m_pData.get(), TexelCount(), g_LogLuvBlack);
  }
}

template class CLMDataSetOf<FloatByte>;
template class CLMDataSetOf<signed char>;
template class CLMDataSetOf<PixelFloat_RGBLogLuv>;
template class CLMDataSetOf<float>;
template class CLMDataSetOf<int32_t>;
template class CLMDataSetOf<VERTEX3D>;
template class CLMDataSetOf<VERTEX3D_SignedChar>;

// ---- CLMDataSetFloat_BYTE ----------------------------------------------------

CLMDataSetFloat_BYTE::CLMDataSetFloat_BYTE(int width, int height, CLMDataSetSignedChar* pixelState,
                                           bool pageable)
    : CLMDataSetOf(width, height, pixelState, pageable) {}

CLMDataSetFloat_BYTE::CLMDataSetFloat_BYTE(const CLMDataSetFloat_BYTE& other) : CLMDataSetOf(other) {
  CopyFrom(other);
}

void CLMDataSetFloat_BYTE::SetPixel(int row, int col, float value) {
  SetModify(true);
  Store(row, col, FloatByte(value));
}

CLMDataSetFloat_BYTE& CLMDataSetFloat_BYTE::operator*=(float f) {
  const CTexelView<FloatByte> view = Lock();
  SetModify(true);
  ForEachTexel(view, [f](FloatByte& v) { v *= f; });
  return *this;
}

void CLMDataSetFloat_BYTE::Invert() {
  const CTexelView<FloatByte> view = Lock();
  SetModify(true);
  ForEachTexel(view, [](FloatByte& v) { v = FloatByte(1.0f - v.tofloat()); });
}

CLMDataSetFloat_BYTE& CLMDataSetFloat_BYTE::operator+=(const CLMDataSetFloat_BYTE& other) {
  auto& rhs = const_cast<CLMDataSetFloat_BYTE&>(other);
  if (rhs.m_nWidth != m_nWidth || rhs.m_nHeight != m_nHeight) return *this;
  const CTexelView<FloatByte> view = Lock();
  const CTexelView<FloatByte> add = rhs.Lock();
  if (!view || !add) return *this;
  SetModify(true);
  ForEachTexelPair(view, add, [](FloatByte& v, const FloatByte& o) { v += o; });
  return *this;
}

// ---- CLMDataSetSignedChar ----------------------------------------------------

CLMDataSetSignedChar::CLMDataSetSignedChar(int width, int height, CLMDataSetSignedChar* pixelState,
                                           bool pageable)
    : CLMDataSetOf(width, height, pixelState, pageable) {}

CLMDataSetSignedChar::CLMDataSetSignedChar(const CLMDataSetSignedChar& other) : CLMDataSetOf(other) {
  CopyFrom(other);
}

void CLMDataSetSignedChar::SetPixel(int row, int col, int value) {
  SetModify(true);
  Store(row, col, static_cast<signed char>(value & 0xFF));
}

// ---- CLMDataSetColor ---------------------------------------------------------

CLMDataSetColor::CLMDataSetColor(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable)
    : CLMDataSetOf(width, height, pixelState, pageable) {}

CLMDataSetColor::CLMDataSetColor(const CLMDataSetColor& other) : CLMDataSetOf(other) { CopyFrom(other); }

void CLMDataSetColor::SetPixel(int row, int col, const PixelFloat& value) {
  Store(row, col, PixelFloat_RGBLogLuv(value));
}

namespace {

// Decodes, changes and encodes every texel of a pinned colour view.
template <class Fn>
void ForEachColor(const CTexelView<PixelFloat_RGBLogLuv>& view, Fn&& change) {
  ForEachTexel(view, [&change](PixelFloat_RGBLogLuv& c) {
    PixelFloat p = c.Get();
    change(p);
    c.Set(p);
  });
}

}  // namespace

CLMDataSetColor& CLMDataSetColor::operator+=(const CLMDataSetColor& other) {
  auto& rhs = const_cast<CLMDataSetColor&>(other);
  if (rhs.m_nWidth != m_nWidth || rhs.m_nHeight != m_nHeight) return *this;
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  const CTexelView<PixelFloat_RGBLogLuv> add = rhs.Lock();
  if (!view || !add) return *this;
  SetModify(true);
  ForEachTexelPair(view, add, [](PixelFloat_RGBLogLuv& c, const PixelFloat_RGBLogLuv& o) {
    c.Set(c.Get() + o.Get());
  });
  return *this;
}

CLMDataSetColor& CLMDataSetColor::operator+=(const PixelFloat& k) {
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  SetModify(true);
  ForEachColor(view, [&k](PixelFloat& p) { p += k; });
  return *this;
}

CLMDataSetColor& CLMDataSetColor::operator*=(float f) {
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  if (!view) return *this;
  SetModify(true);
  ForEachColor(view, [f](PixelFloat& p) { p *= f; });
  return *this;
}

CLMDataSetColor& CLMDataSetColor::operator*=(const PixelFloat& k) {
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  if (!view) return *this;
  SetModify(true);
  ForEachColor(view, [&k](PixelFloat& p) { p *= k; });
  return *this;
}

CLMDataSetColor& CLMDataSetColor::operator*=(const CLMDataSetFloat_BYTE& s) {
  auto& rhs = const_cast<CLMDataSetFloat_BYTE&>(s);
  if (rhs.m_nWidth != m_nWidth || rhs.m_nHeight != m_nHeight) return *this;
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  const CTexelView<FloatByte> scale = rhs.Lock();
  if (!view || !scale) return *this;
  SetModify(true);
  ForEachTexelPair(view, scale, [](PixelFloat_RGBLogLuv& c, const FloatByte& b) {
    c.Set(c.Get() * b.tofloat());
  });
  return *this;
}

CLMDataSetColor& CLMDataSetColor::operator*=(TextureMap& colours) {
  if (colours.Width() != m_nWidth || colours.Height() != m_nHeight) return *this;
  if (colours.m_nDataType != GL_FLOAT || colours.m_nBpp != sizeof(PixelFloat)) return *this;
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  if (!view) return *this;
  SetModify(true);
  CMemObjLocker pin(&colours, colours.GetMemManager());
  const auto* factors = static_cast<const PixelFloat*>(colours.GetData());
  if (factors == nullptr) {
    std::printf("!rhspdata , %s\n", __FILE__);
    return *this;
  }
  const CTexelView<const PixelFloat> operand(nullptr, factors, m_nWidth, m_nHeight);
  ForEachTexelPair(view, operand, [](PixelFloat_RGBLogLuv& c, const PixelFloat& p) { c.Set(c.Get() * p); });
  return *this;
}

void CLMDataSetColor::Fill(const PixelFloat& k) {
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  if (!view) return;
  SetModify(true);
  const PixelFloat_RGBLogLuv value(k);
  ForEachTexel(view, [&value](PixelFloat_RGBLogLuv& c) { c = value; });
}

// ---- CLMDataSetFloat, CLMDataSetInt -------------------------------------------

CLMDataSetFloat::CLMDataSetFloat(int width, int height, CLMDataSetSignedChar* pixelState)
    : CLMDataSetOf(width, height, pixelState, false) {}

CLMDataSetFloat::CLMDataSetFloat(const CLMDataSetFloat& other) : CLMDataSetOf(other) { CopyFrom(other); }

CLMDataSetInt::CLMDataSetInt(int width, int height, CLMDataSetSignedChar* pixelState, bool pageable)
    : CLMDataSetOf(width, height, pixelState, pageable) {}

CLMDataSetInt::CLMDataSetInt(const CLMDataSetInt& other) : CLMDataSetOf(other) { CopyFrom(other); }

}  // namespace LightMapData
