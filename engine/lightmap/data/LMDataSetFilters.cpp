// Neighbourhood operations of the texel data sets: the 3×3 filter, the
// radius-5 blur, the filter of listed texels, averages, gap filling,
// dilation and the output to a lightmap texture.
//
// Sections: validity and texel sources; filters and blur; listed texels;
// averages; output to a texture.

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/params/BakingParam.h"
#include "lightmap/data/LMDataSet.h"
#include "lightmap/data/TexelKernels.h"
#include "lightmap/data/TexelLoops.h"
#include "lightmap/data/TexelSurfaces.h"
#include "scenegraph/materials/TextureMap.h"

namespace LightMapData {

// ---- Validity and texel sources ------------------------------------------------

namespace {

// Which texels are valid: the non-zero bytes of the set's pinned pixel-state
// set. Without one, or with one of another size, no texel is valid.
CTexelView<signed char> LockStates(CLMDataSetSignedChar* states) {
  return states != nullptr ? states->Lock() : CTexelView<signed char>();
}

// The pixel states of a row of a width × height map; null outside the map
// or when the states are missing or of another size.
const signed char* StateRow(const CTexelView<signed char>& states, int row, int width, int height) {
  if (!states || states.Width() != width || states.Height() != height || row < 0 || row >= height) return nullptr;
  return states.Row(row);
}

// ---- Filters and blur ------------------------------------------------------------

constexpr int kMaxReach = kBlurRadius;  // rows above and below a texel a pass reads

// The rows a pass reads around one row, clamped into the set: values and
// pixel states by row offset (-kMaxReach .. kMaxReach). A pixel-state set of
// another size than the set marks no texel valid.
template <class Row>
struct RowWindow {
  Row value[2 * kMaxReach + 1] = {};
  const signed char* state[2 * kMaxReach + 1] = {};
  int rowOf[2 * kMaxReach + 1] = {};
  const CTexelSurfaces* surfaces = nullptr;

  bool Valid(int dr, int col) const {
    const signed char* s = state[kMaxReach + dr];
    return s != nullptr && s[col] != 0;
  }
  // The centre texel of column col, for the surface tests of its taps.
  CTexelSurfaces::Texel Centre(int col) const {
    return surfaces != nullptr ? surfaces->At(rowOf[kMaxReach], col) : CTexelSurfaces::Texel{};
  }
  // A valid tap on the surface of the centre texel.
  bool Usable(int dr, int col, const CTexelSurfaces::Texel& centre) const {
    return Valid(dr, col) && (surfaces == nullptr || surfaces->Same(centre, rowOf[kMaxReach + dr], col));
  }
};

// One-byte texels as values in [0, 1].
struct ByteWindow : RowWindow<const FloatByte*> {
  float Get(int dr, int col) const { return value[kMaxReach + dr][col].tofloat(); }
};

// Decoded colours.
struct ColourWindow : RowWindow<const PixelFloat*> {
  PixelFloat Get(int dr, int col) const { return value[kMaxReach + dr][col]; }
};

// Decoded colour rows of one thread: a row is decoded once while it stays
// inside the window of `slots` consecutive rows, so a pass costs one decode
// per texel. Rows must be asked for in increasing windows (a static row
// schedule).
class CDecodedRows {
 public:
  CDecodedRows(const CTexelView<PixelFloat_RGBLogLuv>& view, int slots)
      : m_View(&view), m_nSlots(slots), m_Rows(static_cast<size_t>(slots) * view.Width()), m_Held(slots, -1) {}

  const PixelFloat* Row(int row) {
    const int slot = row % m_nSlots;
    PixelFloat* out = &m_Rows[static_cast<size_t>(slot) * m_View->Width()];
    if (m_Held[slot] != row) {
      const PixelFloat_RGBLogLuv* texel = m_View->Row(row);
      for (int col = 0; col < m_View->Width(); ++col) out[col] = texel[col].Get();
      m_Held[slot] = row;
    }
    return out;
  }

 private:
  const CTexelView<PixelFloat_RGBLogLuv>* m_View;
  int m_nSlots;
  std::vector<PixelFloat> m_Rows;
  std::vector<int> m_Held;
};

// One row cache per OpenMP thread, made before the region.
class CThreadRows {
 public:
  CThreadRows(const CTexelView<PixelFloat_RGBLogLuv>& view, int slots) {
    // The threads of the current team too: rows handed out as tasks of a
    // running region run on its threads.
    const int threads = std::max(omp_get_max_threads(), omp_get_num_threads());
    m_Caches.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) m_Caches.emplace_back(view, slots);
  }
  CDecodedRows& Mine() { return m_Caches[omp_get_thread_num()]; }

 private:
  std::vector<CDecodedRows> m_Caches;
};

ByteWindow WindowAt(const CTexelView<FloatByte>& src, const CTexelView<signed char>& states, int row, int reach,
                    const CTexelSurfaces* surfaces) {
  ByteWindow w;
  w.surfaces = surfaces != nullptr && surfaces->Active() ? surfaces : nullptr;
  for (int dr = -reach; dr <= reach; ++dr) {
    const int r = ClampIndex(row + dr, src.Height());
    w.value[kMaxReach + dr] = src.Row(r);
    w.state[kMaxReach + dr] = StateRow(states, r, src.Width(), src.Height());
    w.rowOf[kMaxReach + dr] = r;
  }
  return w;
}

ColourWindow WindowAt(CDecodedRows& rows, const CTexelView<PixelFloat_RGBLogLuv>& src,
                      const CTexelView<signed char>& states, int row, int reach, const CTexelSurfaces* surfaces) {
  ColourWindow w;
  w.surfaces = surfaces != nullptr && surfaces->Active() ? surfaces : nullptr;
  for (int dr = -reach; dr <= reach; ++dr) {
    const int r = ClampIndex(row + dr, src.Height());
    w.value[kMaxReach + dr] = rows.Row(r);
    w.state[kMaxReach + dr] = StateRow(states, r, src.Width(), src.Height());
    w.rowOf[kMaxReach + dr] = r;
  }
  return w;
}

// The 3×3 kernel at a texel; taps clamped into the set, an invalid tap
// taking the centre's value.
template <class Value, class Window>
Value Kernel3x3(const Window& w, int col, int width, const Value& centre) {
  Value sum{};
  const CTexelSurfaces::Texel self = w.Centre(col);
  for (const KernelTap& tap : kKernel3x3) {
    const int c = ClampIndex(col + tap.dc, width);
    sum += (w.Usable(tap.dr, c, self) ? w.Get(tap.dr, c) : centre) * tap.weight;
  }
  return sum;
}

// kBlurScale × (centre + the weighted line), vertical or horizontal.
template <class Value, class Window>
Value BlurLine(const Window& w, int col, int width, bool vertical, const Value& centre) {
  Value sum{};
  const CTexelSurfaces::Texel self = w.Centre(col);
  for (int i = 0; i < 10; ++i) {
    const int dr = vertical ? kBlurOffsets[i] : 0;
    const int c = vertical ? col : ClampIndex(col + kBlurOffsets[i], width);
    sum += (w.Usable(dr, c, self) ? w.Get(dr, c) : centre) * kBlurWeights[i];
  }
  return (centre + sum) * kBlurScale;
}

// The three neighbourhood passes over the valid texels of src into dst.
enum class Pass { kFilter, kBlurVertical, kBlurHorizontal };

int Reach(Pass pass) { return pass == Pass::kFilter ? 1 : (pass == Pass::kBlurVertical ? kBlurRadius : 0); }

template <class Value, class Window>
Value PassAt(Pass pass, const Window& w, int col, int width, const Value& centre) {
  return pass == Pass::kFilter ? Kernel3x3(w, col, width, centre)
                               : BlurLine(w, col, width, pass == Pass::kBlurVertical, centre);
}

void RunPass(Pass pass, const CTexelView<FloatByte>& src, const CTexelView<FloatByte>& dst,
             const CTexelView<signed char>& states, const CTexelSurfaces* surfaces) {
  const int width = src.Width(), height = src.Height();
  ForEachRow(height, width, [&](int row) {
    const ByteWindow w = WindowAt(src, states, row, Reach(pass), surfaces);
    FloatByte* out = dst.Row(row);
    for (int col = 0; col < width; ++col) {
      if (!w.Valid(0, col)) continue;
      out[col] = FloatByte(PassAt(pass, w, col, width, w.Get(0, col)));
    }
  });
}

void RunPass(Pass pass, const CTexelView<PixelFloat_RGBLogLuv>& src,
             const CTexelView<PixelFloat_RGBLogLuv>& dst, const CTexelView<signed char>& states,
             const CTexelSurfaces* surfaces) {
  const int width = src.Width(), height = src.Height();
  CThreadRows rows(src, 2 * Reach(pass) + 1);
  ForEachRow(height, width, [&](int row) {
    const ColourWindow w = WindowAt(rows.Mine(), src, states, row, Reach(pass), surfaces);
    PixelFloat_RGBLogLuv* out = dst.Row(row);
    for (int col = 0; col < width; ++col) {
      if (!w.Valid(0, col)) continue;
      out[col] = PixelFloat_RGBLogLuv(PassAt(pass, w, col, width, w.Get(0, col)));
    }
  });
}

// Filter or blur of a set into out: out becomes a copy of the set, then the
// valid texels are computed into it. Filtering a set into itself goes
// through a scratch copy.
template <class Set>
void FilterInto(Set& self, Set& out, bool blur, const CTexelSurfaces* surfaces) {
  if (&out == &self) {
    ref_pointer<Set> scratch(new Set(0, 0, nullptr, false));
    FilterInto(self, *scratch, blur, surfaces);
    self.CopyFrom(*scratch);
    return;
  }
  auto src = self.Lock();
  const CTexelView<signed char> states = LockStates(self.GetPixelStateSet());
  out.CopyFrom(self);
  out.SetModify(true);
  auto dst = out.Lock();
  if (!src || !dst) return;
  if (!blur) {
    RunPass(Pass::kFilter, src, dst, states, surfaces);
    return;
  }
  RunPass(Pass::kBlurVertical, src, dst, states, surfaces);
  // This set holds the vertical pass; the horizontal one reads it.
  self.CopyFrom(out);
  src = self.Lock();
  RunPass(Pass::kBlurHorizontal, src, dst, states, surfaces);
}

}  // namespace

void CLMDataSetFloat_BYTE::Filter(CLMDataSetFloat_BYTE& out, const CTexelSurfaces* surfaces) {
  FilterInto(*this, out, false, surfaces);
}
void CLMDataSetFloat_BYTE::Blur(CLMDataSetFloat_BYTE& out, const CTexelSurfaces* surfaces) {
  FilterInto(*this, out, true, surfaces);
}
void CLMDataSetColor::Filter(CLMDataSetColor& out, const CTexelSurfaces* surfaces) {
  FilterInto(*this, out, false, surfaces);
}
void CLMDataSetColor::Blur(CLMDataSetColor& out, const CTexelSurfaces* surfaces) {
  FilterInto(*this, out, true, surfaces);
}

// ---- Listed texels ------------------------------------------------------------------

HRESULT CLMDataSetFloat_BYTE::FilterTexels(const std::vector<DataRef>& refs, const CTexelSurfaces* surfaces) {
  const CTexelView<FloatByte> view = Lock();
  const CTexelView<signed char> states = LockStates(m_pPixelState);
  SetModify(true);
  if (!view) return S_OK;
  // In place: a texel filtered earlier passes its new value on.
  for (const DataRef& ref : refs) {
    const int row = ref.m_nRow, col = ref.m_nCol;
    if (!view.Inside(row, col)) continue;
    const ByteWindow w = WindowAt(view, states, row, 1, surfaces);
    if (!w.Valid(0, col)) continue;
    view.At(row, col) = FloatByte(Kernel3x3(w, col, m_nWidth, w.Get(0, col)));
  }
  return S_OK;
}

HRESULT CLMDataSetColor::FilterTexels(const std::vector<DataRef>& refs, const CTexelSurfaces* surfaces) {
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  const CTexelView<signed char> states = LockStates(m_pPixelState);
  SetModify(true);
  if (!view) return S_OK;
  auto state = [&](int row, int col) {
    const signed char* s = StateRow(states, row, m_nWidth, m_nHeight);
    return s != nullptr ? s[col] : LightMapPixel::kUncovered;
  };
  // Every tap reads the set as it was; the results are stored afterwards.
  // A tap takes a neighbour only when it is computed (state 2), else the
  // texel's own colour. The sum is kept in floats and encoded once.
  std::vector<std::pair<size_t, PixelFloat_RGBLogLuv>> results;
  results.reserve(refs.size());
  for (const DataRef& ref : refs) {
    const int row = ref.m_nRow, col = ref.m_nCol;
    if (!view.Inside(row, col) || state(row, col) == LightMapPixel::kUncovered) continue;
    const PixelFloat own = view.At(row, col).Get();
    PixelFloat sum;
    const CTexelSurfaces::Texel self = surfaces != nullptr ? surfaces->At(row, col) : CTexelSurfaces::Texel{};
    for (const KernelTap& tap : kKernel3x3) {
      const int r = ClampIndex(row + tap.dr, m_nHeight);
      const int c = ClampIndex(col + tap.dc, m_nWidth);
      const bool same = surfaces == nullptr || surfaces->Same(self, r, c);
      sum += (same && state(r, c) == LightMapPixel::kDone ? view.At(r, c).Get() : own) * tap.weight;
    }
    results.emplace_back(static_cast<size_t>(row) * m_nWidth + col, PixelFloat_RGBLogLuv(sum));
  }
  for (const auto& [index, colour] : results) view.Data()[index] = colour;
  return S_OK;
}

// ---- Averages ---------------------------------------------------------------------------

PixelFloat CLMDataSetColor::GetAverage() {
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  const CTexelView<signed char> states = LockStates(m_pPixelState);
  if (!view) return PixelFloat();
  // Partial sums per row, added up in row order after the region: the
  // mean is the same on any number of threads.
  struct Partial {
    double sum[4] = {0, 0, 0, 0};
    size_t count = 0;
  };
  std::vector<Partial> partials(static_cast<size_t>(std::max(m_nHeight, 0)));
  ForEachRow(m_nHeight, m_nWidth, [&](int row) {
    Partial line;
    const signed char* state = StateRow(states, row, m_nWidth, m_nHeight);
    for (int col = 0; state != nullptr && col < m_nWidth; ++col) {
      if (state[col] == LightMapPixel::kUncovered) continue;
      const PixelFloat p = view.At(row, col).Get();
      line.sum[0] += p.r;
      line.sum[1] += p.g;
      line.sum[2] += p.b;
      line.sum[3] += p.a;
      ++line.count;
    }
    partials[static_cast<size_t>(row)] = line;
  });
  Partial total;
  for (const Partial& p : partials) {
    for (int i = 0; i < 4; ++i) total.sum[i] += p.sum[i];
    total.count += p.count;
  }
  if (total.count == 0) return PixelFloat();
  const double scale = 1.0 / static_cast<double>(total.count);
  return PixelFloat(static_cast<float>(total.sum[0] * scale), static_cast<float>(total.sum[1] * scale),
                    static_cast<float>(total.sum[2] * scale), static_cast<float>(total.sum[3] * scale));
}

PixelFloat CLMDataSetColor::GetNeighbourAverage(int row, int col) {
  PixelFloat sum;
  int count = 0;
  for (const TexelOffset& n : kNeighbours8) {
    const int r = row + n.dr, c = col + n.dc;
    if (r < 0 || c < 0 || r >= m_nHeight || c >= m_nWidth || m_pPixelState == nullptr) continue;
    const signed char* state = m_pPixelState->GetPixel(r, c);
    const PixelFloat_RGBLogLuv* texel = GetPixel(r, c);
    if (state == nullptr || *state == 0 || texel == nullptr) continue;
    sum += texel->Get();
    ++count;
  }
  return count > 0 ? sum * (1.0f / static_cast<float>(count)) : PixelFloat();
}

// ---- Output to a texture -------------------------------------------------------------------

namespace {

// A view of the texture's pixels (pinned for its life), made only when the
// texture is of the set's size, so that a refused texture is not marked
// modified; null when the texture is missing, of another size, without
// pixels or of a layout the conversions do not know.
std::unique_ptr<TextureMap::TexelView> TextureOfSize(TextureMap* texture, int width, int height, bool forWriting) {
  if (texture == nullptr || texture->Width() != width || texture->Height() != height) return nullptr;
  auto view = std::make_unique<TextureMap::TexelView>(*texture, forWriting);
  if (!view->IsValid()) view.reset();
  return view;
}

// Where each pixel's colour comes from when a dilation keeps charts apart:
// the index (row × width + column) of the covered texel whose surface it
// carries, -1 for none yet.
struct RingSources {
  const CTexelSurfaces* surfaces = nullptr;
  int32_t* origin = nullptr;
  int width = 0;

  bool Same(int32_t a, int32_t b) const {
    return a == b || surfaces->Same(a / width, a % width, b / width, b % width);
  }
};

// One ring of gap filling: every pixel that `states` does not count valid
// gets the mean of its valid eight neighbours (and is marked in `filled`
// when given), or the fallback when none counts. With sources, only the
// neighbours that stem from the surface of the first one count, and the
// pixel takes that surface on. Reads only valid pixels and writes only
// invalid ones, so the pixels may be visited in any order. With visit
// (indices, row × width + column, of pixels that `states` does not count
// valid, each once) only those are visited, and it is left holding the ones
// that got a mean. Returns the number of pixels that got a mean.
int64_t FillRing(const TextureMap::TexelView& texture, const CTexelView<signed char>& states, const PixelFloat* fallback,
                 const CTexelView<signed char>* filled, const RingSources* sources = nullptr,
                 std::vector<int32_t>* visit = nullptr) {
  const int width = texture.Width(), height = texture.Height();
  // Whether the pixel got a mean.
  auto fill = [&](int row, int col, const signed char* const rows[3]) {
    PixelFloat sum;
    int n = 0;
    int32_t seed = -1;
    for (const TexelOffset& o : kNeighbours8) {
      const signed char* s = rows[o.dr + 1];
      const int c = col + o.dc;
      if (s == nullptr || c < 0 || c >= width || s[c] == LightMapPixel::kUncovered) continue;
      if (sources != nullptr) {
        const int32_t from = sources->origin[static_cast<size_t>(row + o.dr) * width + c];
        if (seed < 0) seed = from;
        if (from < 0 || !sources->Same(seed, from)) continue;
      }
      sum += texture.Get(row + o.dr, c);
      ++n;
    }
    if (n > 0) {
      if (sources != nullptr) sources->origin[static_cast<size_t>(row) * width + col] = seed;
      texture.Set(row, col, sum * (1.0f / static_cast<float>(n)));
      if (filled != nullptr) filled->At(row, col) = LightMapPixel::kDone;
      return true;
    }
    if (fallback != nullptr) texture.Set(row, col, *fallback);
    return false;
  };
  auto rowsAround = [&](int row, const signed char* rows[3]) {
    for (int dr = -1; dr <= 1; ++dr) rows[dr + 1] = StateRow(states, row + dr, width, height);
  };
  if (visit != nullptr) {
    const auto count = static_cast<int64_t>(visit->size());
    std::vector<uint8_t> done(visit->size(), 0);
    ForEachIndex(count, count >= kParallelMinTexels / 8, [&](int64_t i) {
      const int32_t at = (*visit)[static_cast<size_t>(i)];
      const int row = at / width, col = at % width;
      const signed char* rows[3];
      rowsAround(row, rows);
      if (fill(row, col, rows)) done[static_cast<size_t>(i)] = 1;
    });
    size_t kept = 0;
    for (size_t i = 0; i < visit->size(); ++i)
      if (done[i]) (*visit)[kept++] = (*visit)[i];
    visit->resize(kept);
    return static_cast<int64_t>(kept);
  }
  std::atomic<int64_t> total{0};
  ForEachRow(height, width, [&](int row) {
    const signed char* rows[3];
    rowsAround(row, rows);
    int64_t count = 0;
    for (int col = 0; col < width; ++col) {
      if (rows[1] != nullptr && rows[1][col] != LightMapPixel::kUncovered) continue;
      if (fill(row, col, rows)) ++count;
    }
    total.fetch_add(count, std::memory_order_relaxed);
  });
  return total.load();
}

}  // namespace

HRESULT CLMDataSetColor::FillInvalidTexels(TextureMap* texture, const PixelFloat* fallback) {
  const CTexelView<signed char> states = LockStates(m_pPixelState);
  const auto pixels = TextureOfSize(texture, m_nWidth, m_nHeight, true);
  if (!pixels) return E_FAIL;
  FillRing(*pixels, states, fallback, nullptr);
  return S_OK;
}

HRESULT CLMDataSetColor::Dilate(TextureMap* texture, const PixelFloat* fallback, int passes,
                                const CTexelSurfaces* surfaces) {
  if (m_pPixelState == nullptr) return E_FAIL;
  const auto pixels = TextureOfSize(texture, m_nWidth, m_nHeight, passes > 0);
  if (!pixels) return E_FAIL;
  if (passes <= 0) return S_OK;
  // Validity of the current pass (before) and after it; the set's own
  // states stay as they are.
  ref_pointer<CLMDataSetSignedChar> before(new CLMDataSetSignedChar(0, 0, nullptr, false));
  ref_pointer<CLMDataSetSignedChar> after(new CLMDataSetSignedChar(0, 0, nullptr, false));
  before->CopyFrom(*m_pPixelState);
  after->CopyFrom(*before);
  // Each covered texel stems from itself; filled pixels take the surface
  // of the texels they average.
  std::vector<int32_t> origin;
  RingSources sources;
  if (surfaces != nullptr && surfaces->Active()) {
    const CTexelView<signed char> states = before->Lock();
    origin.assign(static_cast<size_t>(m_nWidth) * m_nHeight, -1);
    for (int row = 0; states && row < m_nHeight; ++row)
      for (int col = 0; col < m_nWidth; ++col)
        if (states.At(row, col) != LightMapPixel::kUncovered)
          origin[static_cast<size_t>(row) * m_nWidth + col] = row * m_nWidth + col;
    sources = RingSources{surfaces, origin.data(), m_nWidth};
  }
  // A pixel that has a valid neighbour gets a mean (with sources, at least
  // that of the first such neighbour), so after the first pass, which
  // visits every invalid pixel, only the invalid neighbours of the pixels
  // the pass before filled can get one: the later passes visit only those
  // (when the states are of the texture's size; else every pass visits
  // every pixel). The pixels they leave out would get nothing but the
  // fallback, which they hold from the first pass (no pass reads an invalid
  // pixel, and the fallback is written the same each time).
  std::vector<int32_t> visit;
  std::vector<int> listedIn;  // the last pass that listed the pixel
  bool listed = false;
  for (int pass = 0; pass < passes; ++pass) {
    const CTexelView<signed char> states = before->Lock();
    const CTexelView<signed char> filled = after->Lock();
    if (pass == 0 && states && states.Width() == m_nWidth && states.Height() == m_nHeight) {
      for (int row = 0; row < m_nHeight; ++row) {
        const signed char* s = states.Row(row);
        for (int col = 0; col < m_nWidth; ++col)
          if (s[col] == LightMapPixel::kUncovered) visit.push_back(row * m_nWidth + col);
      }
      listedIn.assign(static_cast<size_t>(m_nWidth) * m_nHeight, -1);
      listed = true;
    }
    // A pass that fills nothing leaves the validity as it was: every later
    // pass would write the same fallback pixels again.
    const PixelFloat* unfilled = pass == 0 || !listed ? fallback : nullptr;
    if (FillRing(*pixels, states, unfilled, &filled, origin.empty() ? nullptr : &sources, listed ? &visit : nullptr) ==
        0)
      break;
    before->CopyFrom(*after);
    if (!listed || pass + 1 == passes) continue;
    const CTexelView<signed char> now = before->Lock();
    std::vector<int32_t> next;
    for (const int32_t at : visit) {
      const int row = at / m_nWidth, col = at % m_nWidth;
      for (const TexelOffset& o : kNeighbours8) {
        const int r = row + o.dr, c = col + o.dc;
        if (r < 0 || c < 0 || r >= m_nHeight || c >= m_nWidth || now.At(r, c) != LightMapPixel::kUncovered) continue;
        int& mark = listedIn[static_cast<size_t>(r) * m_nWidth + c];
        if (mark == pass) continue;
        mark = pass;
        next.push_back(r * m_nWidth + c);
      }
    }
    visit = std::move(next);
  }
  return S_OK;
}

HRESULT CLMDataSetColor::WriteToTexture(TextureMap* texture, BakingParam* param, CLMDataSet* alpha) {
  const CTexelView<signed char> states = LockStates(m_pPixelState);
  const CTexelView<PixelFloat_RGBLogLuv> view = Lock();
  CTexelView<FloatByte> alphaView;
  auto* alphaSet = dynamic_cast<CLMDataSetFloat_BYTE*>(alpha);
  if (alphaSet != nullptr && alphaSet->Width() == m_nWidth && alphaSet->Height() == m_nHeight)
    alphaView = alphaSet->Lock();
  if (!view) return E_FAIL;
  const auto pixels = TextureOfSize(texture, m_nWidth, m_nHeight, true);
  if (!pixels) return E_FAIL;
  const BakingParam defaults;
  const BakingParam& settings = param != nullptr ? *param : defaults;
  const bool exposure = settings.ExposureOn != 0;
  const float k = settings.ExposureFactor;
  ForEachRow(m_nHeight, m_nWidth, [&](int row) {
    const signed char* state = StateRow(states, row, m_nWidth, m_nHeight);
    for (int col = 0; state != nullptr && col < m_nWidth; ++col) {
      if (state[col] == LightMapPixel::kUncovered) continue;
      PixelFloat p = view.At(row, col).Get();
      if (exposure) {
        p.r = 1.0f - std::exp(-k * p.r);
        p.g = 1.0f - std::exp(-k * p.g);
        p.b = 1.0f - std::exp(-k * p.b);
      }
      if (alphaView) p.a = alphaView.At(row, col).tofloat();
      pixels->Set(row, col, p);
    }
  });
  return S_OK;
}

}  // namespace LightMapData
