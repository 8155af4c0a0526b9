// Sections: allocation failures; the common base (construction, paging,
// copying); the typed arrays; the concrete classes and their per-texel
// arithmetic. The neighbourhood filters are in LMDataSetFilters.cpp.

#include "lightmap/data/LMDataSet.h"

#include <GL/gl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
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
  const bool allocated = GetMemData() == nullptr && TexelCount() > 0;
  if (allocated) AllocTexels();
  if (allocated && m_bPageable && !m_bInMem && !m_bPageFileMayExist) {
    // A set that was never paged out has no page file: its fresh array
    // already holds what a page-in without a file gives (zero texels; the
    // colour sets are then made black), so it is not read for nothing or
    // zeroed a second time, which would touch every page of it.
    m_bInMem = true;
    SetModify(true);
    StampUse();
    InitFreshTexels();
    m_pMemManager->Lock(this);  // the paging pass below must not take it
    m_pMemManager->NotePagedIn(GetSizeInByte(), kPageInFraction);
    m_pMemManager->Unlock(this);
    return S_OK;
  }
  CMemObject::PutToMem();
  if (!m_bPageable) m_bInMem = GetMemData() != nullptr;
  if (m_bPageable && !m_bInMem) return E_FAIL;
  // A page-in that found no page file leaves the set modified.
  if (!wasResident && m_bPageable && GetModify()) InitFreshTexels();
  return S_OK;
}

HRESULT CLMDataSet::PutToDisk() {
  m_bPageFileMayExist = true;
  return CMemObject::PutToDisk();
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

// ---- Texel storage -------------------------------------------------------------

namespace {

// Arrays from this size on are mapped (smaller ones would waste the rest of
// their page and a mapping each).
constexpr size_t kMappedTexelBytes = size_t(1) << 18;
constexpr size_t kHugePage = size_t(1) << 21;

// True when a value-initialised T is all zero bytes, as a fresh mapping is.
template <class T>
bool ZeroIsValue() {
  static const bool zero = [] {
    const T value{};
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes)
      if (b != 0) return false;
    return true;
  }();
  return zero;
}

}  // namespace

TexelBlock AllocTexelBlock(size_t bytes) {
  TexelBlock block;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = (bytes + page - 1) / page * page;
  // Huge pages need 2 MB-aligned stretches: map a little more and give
  // back what lies before the first boundary and after the array.
  const size_t slack = length >= kHugePage ? kHugePage : 0;
  void* raw = bytes < kMappedTexelBytes
                  ? MAP_FAILED
                  : mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) {
    // Small, or the process has run out of mappings: the heap.
    block.data = ::operator new(bytes, std::nothrow);
    return block;
  }
  auto* start = static_cast<unsigned char*>(raw);
  if (slack > 0) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(start);
    const size_t head = (kHugePage - at % kHugePage) % kHugePage;
    if (head > 0) munmap(start, head);
    if (slack - head > 0) munmap(start + head + length, slack - head);
    start += head;
    madvise(start, length, MADV_HUGEPAGE);  // a hint: without huge pages the memory works the same
  }
  block.data = start;
  block.mappedBytes = length;
  return block;
}

void FreeTexelBlock(void* data, size_t mappedBytes) {
  if (data == nullptr) return;
  if (mappedBytes > 0) {
    munmap(data, mappedBytes);
  } else {
    ::operator delete(data, std::nothrow);
  }
}

// ---- CLMDataSetOf ------------------------------------------------------------

template <class T>
bool CLMDataSetOf<T>::TryAllocTexels() {
  static_assert(std::is_trivially_destructible_v<T>, "texels are freed without destruction");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the heap's alignment serves every texel type");
  m_pData.reset();
  const size_t count = TexelCount();
  if (count == 0) return true;
  const TexelBlock block = AllocTexelBlock(count * sizeof(T));
  if (block.data == nullptr) return false;
  T* texels = static_cast<T*>(block.data);
  // A fresh mapping already holds zero bytes.
  if (block.mappedBytes == 0 || !ZeroIsValue<T>()) std::uninitialized_value_construct_n(texels, count);
  m_pData = std::unique_ptr<T[], TexelRelease<T>>(texels, TexelRelease<T>{block.mappedBytes});
  return true;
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
