// Sections: the interpolating fetcher; the vertex and edge fetchers; the
// schedule's walk over input stages and groups; group start and finish.

#include "lightmap/fetch/FetchSchedule.h"

#include <omp.h>

#include <algorithm>
#include <exception>
#include <new>

#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/LightMapPipeline.h"
#include "lightmap/input/InputStageVertexCo.h"
#include "lightmap/input/RadLMGroup.h"
#include "lightmap/data/TexelKernels.h"
#include "lightmap/data/TexelLoops.h"
#include "lightmap/rays/SGIntersectorKD.h"
#include "platform/Clock.h"
#include "scenegraph/geometry/Similarity.h"
#include "scenegraph/materials/SGTextureImage.h"

using TirvaneEngineAPI::DataBand;
using TirvaneEngineAPI::IBakeGroup;

namespace {
constexpr float kEdgeRefineThreshold = 0.6f;
}  // namespace

RavelPipeline::RadLMGroup* AsLightMapGroup(IBakeGroup* group) {
  return dynamic_cast<RavelPipeline::RadLMGroup*>(group);
}

// ---- the interpolating fetcher ------------------------------------------------------------

// The records of a map's texels from pointers to its pinned bands, found
// once: what CLightMapInfo::GetDataRef gives, without its look-ups and
// casts at every texel. A band that is not in memory or not of the map's
// size leaves every record to GetDataRef.
class CPixelFetcherInterp::TexelRefs {
 public:
  TexelRefs(CLightMapInfo& info, int mask) : m_Info(info), m_nMask(mask) {
    m_pStates = Texels<LightMapData::CLMDataSetSignedChar>(info.m_pPixelState.get());
    if (!m_pStates) m_bDirect = false;
    using Colour = LightMapData::CLMDataSetColor;
    using Byte = LightMapData::CLMDataSetFloat_BYTE;
    m_pDirect = Band<Colour>(TirvaneEngineAPI::DB_DIRECT);
    m_pIndirect = Band<Colour>(TirvaneEngineAPI::DB_INDIRECT);
    m_pDirectGI = Band<Colour>(TirvaneEngineAPI::DB_DIRECT_GI);
    m_pNormal = Band<LightMapData::CLMDataSetNormal>(TirvaneEngineAPI::DB_NORMAL);
    m_pPosition = Band<LightMapData::CLMDataSetPosition>(TirvaneEngineAPI::DB_POSITION);
    m_pAO = Band<Byte>(TirvaneEngineAPI::DB_AO);
    m_pAlpha = Band<Byte>(TirvaneEngineAPI::DB_ALPHA);
  }

  DataRef At(int row, int col) const {
    if (!m_bDirect || row < 0 || col < 0 || row >= m_Info.m_nHeight || col >= m_Info.m_nWidth)
      return m_Info.GetDataRef(row, col, nullptr, m_nMask);
    DataRef ref;
    ref.m_nRow = row;
    ref.m_nCol = col;
    ref.m_pInfo = &m_Info;
    const size_t i = static_cast<size_t>(row) * m_Info.m_nWidth + col;
    ref.m_pState = m_pStates + i;
    if (*ref.m_pState == LightMapPixel::kUncovered) return ref;
    auto at = [i](auto* texels) { return texels ? texels + i : nullptr; };
    ref.m_pDirect = at(m_pDirect);
    ref.m_pIndirect = at(m_pIndirect);
    ref.m_pDirectGI = at(m_pDirectGI);
    ref.m_pNormal = at(m_pNormal);
    ref.m_pPosition = at(m_pPosition);
    ref.m_pAO = at(m_pAO);
    ref.m_pAlpha = at(m_pAlpha);
    ref.m_bInReserved = m_Info.IsInReservedCorner(row, col);
    return ref;
  }

 private:
  // The texels of a set of the map's size in memory; null (and no direct
  // records) when it is not.
  template <class Set>
  typename Set::Element* Texels(LightMapData::CLMDataSet* set) {
    if (!set) return nullptr;
    auto* typed = dynamic_cast<Set*>(set);
    if (!typed) return nullptr;  // GetDataRef leaves such a band out too
    if (!typed->IsResident() || typed->Width() != m_Info.m_nWidth || typed->Height() != m_Info.m_nHeight ||
        !typed->GetMemData()) {
      m_bDirect = false;
      return nullptr;
    }
    return static_cast<typename Set::Element*>(typed->GetMemData());
  }
  template <class Set>
  typename Set::Element* Band(int band) {
    return (m_nMask & band) ? Texels<Set>(m_Info.GetBand(band)) : nullptr;
  }

  CLightMapInfo& m_Info;
  int m_nMask;
  bool m_bDirect = true;
  signed char* m_pStates = nullptr;
  PixelFloat_RGBLogLuv *m_pDirect = nullptr, *m_pIndirect = nullptr, *m_pDirectGI = nullptr;
  VERTEX3D_SignedChar* m_pNormal = nullptr;
  VERTEX3D* m_pPosition = nullptr;
  FloatByte *m_pAO = nullptr, *m_pAlpha = nullptr;
};

CPixelFetcherInterp::~CPixelFetcherInterp() = default;

DataRef CPixelFetcherInterp::Ref(int row, int col) {
  return m_pRefs ? m_pRefs->At(row, col) : m_pInfo->GetDataRef(row, col, nullptr, m_nMask);
}

CPixelFetcherInterp::CPixelFetcherInterp(int firstStride, float threshold, CLightMapInfo* info, int outBand,
                                         int mask)
    : m_pInfo(info), m_nMask(mask), m_nStride(std::max(1, firstStride)), m_nFirstStride(std::max(1, firstStride)),
      m_fThreshold(threshold) {
  m_pOut = info->GetBand(outBand);
  m_pColor = dynamic_cast<LightMapData::CLMDataSetColor*>(m_pOut.get());
  m_pByte = dynamic_cast<LightMapData::CLMDataSetFloat_BYTE*>(m_pOut.get());
  m_pChar = dynamic_cast<LightMapData::CLMDataSetSignedChar*>(m_pOut.get());
}

bool CPixelFetcherInterp::Eligible(int row, int col) {
  if (row < 0 || col < 0 || row >= m_pInfo->m_nHeight || col >= m_pInfo->m_nWidth) return false;
  if (m_pInfo->GetPixelState(row, col) == LightMapPixel::kUncovered) return false;
  return !m_pInfo->IsInReservedCorner(row, col);
}

PixelFloat CPixelFetcherInterp::Value(int row, int col) {
  if (m_pColor) {
    const PixelFloat_RGBLogLuv* p = m_pColor->GetPixel(row, col);
    return p ? p->Get() : PixelFloat();
  }
  float v = 0.0f;
  if (m_pByte) {
    const FloatByte* p = m_pByte->GetPixel(row, col);
    v = p ? p->tofloat() : 0.0f;
  } else if (m_pChar) {
    const signed char* p = m_pChar->GetPixel(row, col);
    v = p ? static_cast<float>(*p) : 0.0f;
  }
  return PixelFloat(v, v, v, v);
}

void CPixelFetcherInterp::Store(int row, int col, const PixelFloat& value) {
  if (m_pColor) {
    if (PixelFloat_RGBLogLuv* p = m_pColor->GetPixel(row, col)) p->Set(value);
  } else if (m_pByte) {
    if (FloatByte* p = m_pByte->GetPixel(row, col)) *p = value.r;
  } else if (m_pChar) {
    if (signed char* p = m_pChar->GetPixel(row, col)) *p = static_cast<signed char>(static_cast<int>(value.r));
  }
}

void CPixelFetcherInterp::Settle(int row, int col, const PixelFloat& value) {
  Store(row, col, value);
  if (!m_pInfo->m_pPixelState) return;
  if (signed char* state = m_pInfo->m_pPixelState->GetPixel(row, col)) *state = LightMapPixel::kDone;
  // Settling happens inside the passes, which mark the sets once after it.
}

void CPixelFetcherInterp::MarkSettled() {
  if (m_pOut) m_pOut->SetModify(true);
  if (m_pInfo->m_pPixelState) m_pInfo->m_pPixelState->SetModify(true);
}

template <class Visit>
void CPixelFetcherInterp::EachRow(int first, int step, std::vector<DataRef>& out, Visit&& visit) {
  const int height = m_pInfo->m_nHeight;
  const int rows = first < height ? (height - 1 - first) / step + 1 : 0;
  std::vector<std::vector<DataRef>> found(static_cast<size_t>(std::max(rows, 0)));
  int settled = 0;
  // Resident for the threads: the records' bands, the output band and the
  // pixel states.
  CLightMapInfo::LockerList pins;
  m_pInfo->LockBands(pins, m_nMask);
  UpdateLockers(&pins, m_pOut.get());
  {
    const TexelRefs refs(*m_pInfo, m_nMask);
    m_pRefs = &refs;
    ParallelRegionScope parallel;
#pragma omp parallel for schedule(dynamic, 4) reduction(+ : settled)
    for (int i = 0; i < rows; ++i) settled += visit(first + i * step, found[static_cast<size_t>(i)]);
    m_pRefs = nullptr;
  }
  for (auto& records : found) out.insert(out.end(), records.begin(), records.end());
  m_nSkipped += settled;
  if (settled) MarkSettled();
}

bool CPixelFetcherInterp::IsUniform2(const DataRef& a, const DataRef& b) {
  if (!m_pColor && !m_pByte && !m_pChar) return false;
  if (a.m_pState == nullptr || b.m_pState == nullptr || *a.m_pState == 0 || *b.m_pState == 0) return false;
  const PixelFloat va = Value(a.m_nRow, a.m_nCol), vb = Value(b.m_nRow, b.m_nCol);
  if (m_pColor) return IsSimilar(va, vb, m_fThreshold);
  if (m_pByte) return IsSimilar(va.r, vb.r, m_fThreshold);
  return IsSimilar(static_cast<int16_t>(va.r), static_cast<int16_t>(vb.r), m_fThreshold);
}

bool CPixelFetcherInterp::IsUniform4(const DataRef& a, const DataRef& b, const DataRef& c, const DataRef& d) {
  if (!m_pColor && !m_pByte && !m_pChar) return false;
  for (const DataRef* r : {&a, &b, &c, &d})
    if (m_pInfo->GetPixelState(r->m_nRow, r->m_nCol) == LightMapPixel::kUncovered) return false;
  const PixelFloat va = Value(a.m_nRow, a.m_nCol), vb = Value(b.m_nRow, b.m_nCol);
  const PixelFloat vc = Value(c.m_nRow, c.m_nCol), vd = Value(d.m_nRow, d.m_nCol);
  if (m_pColor) return IsSimilar4(va, vb, vc, vd, m_fThreshold);
  if (m_pByte) return IsSimilar4(va.r, vb.r, vc.r, vd.r, m_fThreshold);
  auto i16 = [](const PixelFloat& v) { return static_cast<int16_t>(v.r); };
  return IsSimilar4(i16(va), i16(vb), i16(vc), i16(vd), m_fThreshold);
}

void CPixelFetcherInterp::Interpolate2(const DataRef& a, const DataRef& b, const DataRef& t) {
  Settle(t.m_nRow, t.m_nCol, (Value(a.m_nRow, a.m_nCol) + Value(b.m_nRow, b.m_nCol)) * 0.5f);
}

void CPixelFetcherInterp::Interpolate4(const DataRef& a, const DataRef& b, const DataRef& c, const DataRef& d,
                                       const DataRef& t) {
  const PixelFloat sum = Value(a.m_nRow, a.m_nCol) + Value(b.m_nRow, b.m_nCol) + Value(c.m_nRow, c.m_nCol) +
                         Value(d.m_nRow, d.m_nCol);
  Settle(t.m_nRow, t.m_nCol, sum * 0.25f);
}

void CPixelFetcherInterp::PassCoarse(std::vector<DataRef>& out) {
  // It settles nothing: the rows are counted first and then written in
  // place, on all threads, over the list (the queue, whose storage and
  // records serve group after group) instead of through a list per row. The
  // records are those of Eligible texels, in row order.
  const int s = m_nStride, width = m_pInfo->m_nWidth, height = m_pInfo->m_nHeight;
  const int rows = height > 0 ? (height - 1) / s + 1 : 0;
  std::vector<size_t> start(static_cast<size_t>(rows) + 1, 0);
  CLightMapInfo::LockerList pins;
  m_pInfo->LockBands(pins, m_nMask);
  // The count reads the pinned pixel states directly, on this thread (a
  // region would cost more than the bytes).
  const LightMapData::CTexelView<signed char> states =
      m_pInfo->m_pPixelState ? m_pInfo->m_pPixelState->Lock() : LightMapData::CTexelView<signed char>();
  const bool direct = states && states.Width() == width && states.Height() == height;
  for (int i = 0; i < rows; ++i) {
    size_t count = 0;
    const int row = i * s;
    if (direct) {
      const signed char* state = states.Row(row);
      for (int col = 0; col < width; col += s)
        if (state[col] != LightMapPixel::kUncovered && !m_pInfo->IsInReservedCorner(row, col)) ++count;
    } else {
      for (int col = 0; col < width; col += s)
        if (Eligible(row, col)) ++count;
    }
    start[static_cast<size_t>(i) + 1] = count;
  }
  for (size_t i = 0; i < static_cast<size_t>(rows); ++i) start[i + 1] += start[i];
  out.resize(start.back());
  const TexelRefs refs(*m_pInfo, m_nMask);
  m_pRefs = &refs;
  {
    ParallelRegionScope parallel;
#pragma omp parallel for schedule(dynamic, 4)
    for (int i = 0; i < rows; ++i) {
      DataRef* next = out.data() + start[static_cast<size_t>(i)];
      for (int col = 0; col < width; col += s)
        if (Eligible(i * s, col)) *next++ = Ref(i * s, col);
    }
  }
  m_pRefs = nullptr;
}

void CPixelFetcherInterp::PassPairs(std::vector<DataRef>& out, bool horizontal) {
  const int s = m_nStride, h = s / 2;
  const int rowStart = horizontal ? 0 : h, colStart = horizontal ? h : 0;
  EachRow(rowStart, s, out, [&](int row, std::vector<DataRef>& records) {
    int settled = 0;
    for (int col = colStart; col < m_pInfo->m_nWidth; col += s) {
      if (!Eligible(row, col)) continue;
      const bool inside = horizontal ? col + h < m_pInfo->m_nWidth : row + h < m_pInfo->m_nHeight;
      if (inside) {
        const DataRef one = horizontal ? Ref(row, col + h) : Ref(row - h, col);
        const DataRef two = horizontal ? Ref(row, col - h) : Ref(row + h, col);
        if (IsUniform2(one, two)) {
          Interpolate2(one, two, Ref(row, col));
          ++settled;
          continue;
        }
      }
      records.push_back(Ref(row, col));
    }
    return settled;
  });
}

void CPixelFetcherInterp::PassCentres(std::vector<DataRef>& out) {
  const int s = m_nStride, h = s / 2;
  EachRow(h, s, out, [&](int row, std::vector<DataRef>& records) {
    int settled = 0;
    for (int col = h; col < m_pInfo->m_nWidth; col += s) {
      if (!Eligible(row, col)) continue;
      if (row + h < m_pInfo->m_nHeight && col + h < m_pInfo->m_nWidth) {
        const DataRef u = Ref(row - h, col), d = Ref(row + h, col), l = Ref(row, col - h), r = Ref(row, col + h);
        if (IsUniform4(u, d, l, r)) {
          Interpolate4(u, d, l, r, Ref(row, col));
          ++settled;
          continue;
        }
      }
      records.push_back(Ref(row, col));
    }
    return settled;
  });
}

long CPixelFetcherInterp::Fetch(std::vector<DataRef>& out) {
  m_nSkipped = 0;
  if (m_nStride <= 1 && m_nPhase != 0) return kFetcherExhausted;
  // The coarse pass writes over the list's old records (of the group
  // before) instead of making new ones first.
  if (m_nPhase != 0) out.clear();
  switch (m_nPhase) {
    case 0: PassCoarse(out); m_nPhase = 1; break;
    case 1: PassPairs(out, true); m_nPhase = 2; break;
    case 2: PassPairs(out, false); m_nPhase = 3; break;
    default: PassCentres(out); m_nPhase = 1; m_nStride /= 2; break;
  }
  return 0;
}

// ---- the vertex and edge fetchers -------------------------------------------------------------

long CVertexCoFetcher::Fetch(std::vector<DataRef>& out) {
  if (m_bDone) return kFetcherExhausted;
  m_bDone = true;
  out.clear();
  for (auto& entry : m_pGroup->Entries()) {
    for (RavelPipeline::VertexSample& s : entry.samples) {
      DataRef ref;
      if (m_nMask & TirvaneEngineAPI::DB_POSITION) ref.m_pPosition = &s.position;
      if (m_nMask & TirvaneEngineAPI::DB_NORMAL) ref.m_pNormal = &s.normal;
      if (m_nMask & TirvaneEngineAPI::DB_DIRECT) ref.m_pDirect = &s.direct;
      if (m_nMask & TirvaneEngineAPI::DB_INDIRECT) ref.m_pIndirect = &s.indirect;
      if (m_nMask & TirvaneEngineAPI::DB_DIRECT_GI) ref.m_pDirectGI = &s.directGI;
      if (m_nMask & TirvaneEngineAPI::DB_ALPHA) ref.m_pAlpha = &s.alpha;
      if (m_nMask & TirvaneEngineAPI::DB_AO) ref.m_pAO = &s.ao;
      ref.m_pState = &s.state;
      ref.m_nRow = -1;
      ref.m_nCol = -1;
      out.push_back(ref);
    }
  }
  return 0;
}

namespace {

// The rows [first, end) of the map, clamped to its height.
struct RowRange {
  int first = 0, end = 0;
  RowRange(const CLightMapInfo& info, int from, int to)
      : first(std::clamp(from, 0, std::max(info.m_nHeight, 0))), end(std::clamp(to, first, std::max(info.m_nHeight, 0))) {}
};

// Appends the records (the band only, no pins) of the texels of the rows
// for which edge(row, col) holds, row by row; the rows run on all threads
// and join in row order.
template <class Edge>
void CollectRows(CLightMapInfo& info, int band, RowRange range, int width, std::vector<DataRef>& out, Edge&& edge) {
  std::vector<std::vector<DataRef>> rows(static_cast<size_t>(range.end - range.first));
  LightMapData::ForEachRow(range.end - range.first, width, [&](int i) {
    const int row = range.first + i;
    for (int col = 0; col < width; ++col)
      if (edge(row, col)) rows[static_cast<size_t>(i)].push_back(info.GetDataRef(row, col, nullptr, band));
  });
  for (auto& records : rows) out.insert(out.end(), records.begin(), records.end());
}

// CollectRows of every row with the band and the pixel states pinned for
// the walk.
template <class Edge>
void CollectEdges(CLightMapInfo& info, int band, std::vector<DataRef>& out, Edge&& edge, RowRange range) {
  CLightMapInfo::LockerList pins;
  info.LockBands(pins, band);
  CollectRows(info, band, range, info.m_nWidth, out, edge);
}

}  // namespace

long CPixelFetcherMS::Fetch(std::vector<DataRef>& out) {
  if (m_bDone) return kFetcherExhausted;
  out.clear();
  const float threshold = m_pSettings ? m_pSettings->EdgeThreshold : 0.0f;
  CollectEdges(
      *m_pInfo, m_nOutBand, out, [&](int row, int col) { return m_pInfo->IsColorEdge(row, col, threshold, m_nOutBand); },
      RowRange(*m_pInfo, 0, m_pInfo->m_nHeight));
  m_bDone = true;
  return 0;
}

namespace {

// The texels of a one-byte band on either side of an edge, as
// IsColorEdgeEx finds them on the dark side or the bright one, read from
// pinned rows instead of texel by texel. Each of those tests walks the eight
// neighbours in order and stops at the first that is not usable (false) or
// dissimilar on its side (true); a dissimilar neighbour is darker or
// brighter, so the pair of tests stops at the first neighbour that is not
// usable (false) or dissimilar and unequal (true). False when the band is not such a
// band of the map's size, which the texel-by-texel tests then handle.
bool CollectByteEdges(CLightMapInfo& info, int band, float threshold, RowRange range, std::vector<DataRef>& out) {
  if (band != TirvaneEngineAPI::DB_AO && band != TirvaneEngineAPI::DB_ALPHA) return false;
  auto* bytes = dynamic_cast<LightMapData::CLMDataSetFloat_BYTE*>(info.GetBand(band));
  if (!bytes || !info.m_pPixelState) return false;
  const int width = info.m_nWidth, height = info.m_nHeight;
  const LightMapData::CTexelView<FloatByte> values = bytes->Lock();
  const LightMapData::CTexelView<signed char> states = info.m_pPixelState->Lock();
  if (!values || !states || values.Width() != width || values.Height() != height || states.Width() != width ||
      states.Height() != height)
    return false;
  auto usable = [&](int row, int col) {
    return states.At(row, col) != LightMapPixel::kUncovered && !info.IsInReservedCorner(row, col);
  };
  auto edge = [&](int row, int col) {
    if (!usable(row, col)) return false;
    const uint8_t own = values.At(row, col).b;
    const float c = values.At(row, col).tofloat();
    for (const LightMapData::TexelOffset& n : LightMapData::kNeighbours8) {
      const int r = LightMapData::ClampIndex(row + n.dr, height), cc = LightMapData::ClampIndex(col + n.dc, width);
      if (!usable(r, cc)) return false;
      const FloatByte other = values.At(r, cc);
      if (other.b == own) continue;  // on neither side
      if (!IsSimilar(c, other.tofloat(), threshold)) return true;
    }
    return false;
  };
  CollectRows(info, band, range, width, out, edge);
  return true;
}

}  // namespace

long RefineEdges(int band, float threshold, std::vector<DataRef>& out, CLightMapInfo& info) {
  out.clear();
  return RefineEdgeRows(band, threshold, 0, info.m_nHeight, out, info);
}

long RefineEdgeRows(int band, float threshold, int firstRow, int endRow, std::vector<DataRef>& out,
                    CLightMapInfo& info) {
  const RowRange range(info, firstRow, endRow);
  if (CollectByteEdges(info, band, threshold, range, out)) return 0;
  // Both sides of an edge: smoothing only its dark side would move a
  // shadow or cone edge a texel outward.
  CollectEdges(
      info, band, out,
      [&](int row, int col) {
        return info.IsColorEdgeEx(row, col, threshold, band, true) || info.IsColorEdgeEx(row, col, threshold, band, false);
      },
      range);
  return 0;
}

// ---- the schedule's walk ------------------------------------------------------------------------

CFetcherSchedule::CFetcherSchedule(TirvaneEngineAPI::IBakeEngine& engine, FetchParam param)
    : m_Engine(engine), m_Param(param) {
  if (auto* pipeline = dynamic_cast<RavelPipeline::ILightMapPipeline*>(&engine); pipeline && pipeline->GetSceneData())
    m_pSettings = &pipeline->GetSceneData()->GetBakingParam();
  if (m_pSettings) {
    m_nFirstStride = std::max(1, m_pSettings->FetchStep);
    m_fThreshold = m_pSettings->InterpThreshold;
  }
  long total = 0;
  for (const auto& input : Inputs()) total += input ? static_cast<long>(input->GetWorkCount()) : 0;
  m_nTotalWork = total < 1 ? 1 : static_cast<int>(std::min<long>(total, 0x7FFFFFFF));
}

// A finished lightmap group whose edge filter and composition wait for
// threads of the next groups' steps, with its bands pinned; the texture they
// made waits for its hand-over on the driving thread.
struct CFetcherSchedule::Finishing {
  RavelPipeline::RadLMGroup* group = nullptr;
  CLightMapInfo::LockerList pins;
  bool filtered = false;  // the edge filter has run
  bool composed = false;  // the composition has run (or a failure ended the group's finish)
  std::exception_ptr failure;  // what stopped the filter or the composition
  bool outOfMemory = false;    // the composition ran out of memory
  ref_pointer<SGTextureImage> image;
  // Finished on the driving thread before the next group starts (its rays
  // may read the group's bands), in parts of about kFinishPartTexels: the
  // edges of bands of rows (the last with the filter of all), then the
  // composition in its parts into the group's texture.
  bool direct = false;
  int edgeRows = 0;  // rows whose edges are found
  std::vector<DataRef> edges;
  bool composing = false;  // the composition has started
  RavelPipeline::RadLMGroup::Composition composition;
};

namespace {
// The process's monotonic clock in seconds.
double SteadySeconds() { return ProcessTimeMs() * 0.001; }
}  // namespace

CFetcherSchedule::~CFetcherSchedule() {
  // A stopped bake's groups that had not finished are dropped.
  m_Finishing.clear();
  FreeIntersector();
  m_GroupLockers.clear();
  m_GlobalLockers.clear();
}

const std::vector<ref_pointer<TirvaneEngineAPI::CInputStage>>& CFetcherSchedule::Inputs() const {
  static const std::vector<ref_pointer<TirvaneEngineAPI::CInputStage>> none;
  auto* pipeline = dynamic_cast<RavelPipeline::ILightMapPipeline*>(&m_Engine);
  return pipeline ? pipeline->InputStages() : none;
}

TirvaneEngineAPI::CInputStage* CFetcherSchedule::GetCurrInputStage() const {
  const auto& inputs = Inputs();
  return m_nInput >= 0 && m_nInput < static_cast<int>(inputs.size()) ? inputs[m_nInput].get() : nullptr;
}

IBakeGroup* CFetcherSchedule::GetCurrGroup() const {
  TirvaneEngineAPI::CInputStage* input = GetCurrInputStage();
  if (!input || m_nGroup < 0 || m_nGroup >= static_cast<int>(input->GetGroupCount())) return nullptr;
  return input->GetGroup(m_nGroup);
}

long CFetcherSchedule::PrepareFetch() {
  // Only the step's first call may start a part of a finish whatever the
  // time left.
  m_bStepStarting = m_bStepFresh;
  m_bStepFresh = false;
  if (m_nQueued > 0) return 0;
  if (m_bGroupEnding) return AdvanceGroup();
  if (m_bInputEnding) return AdvanceInput();
  // The drained queue's records stay for the fetcher to write over.
  m_GroupLockers.clear();
  TirvaneEngineAPI::CInputStage* input = GetCurrInputStage();
  if (!input) return kScheduleDone;
  if ((input->GetType() & m_Param.m_nInputMask) == 0) return AdvanceInput();
  IBakeGroup* group = GetCurrGroup();
  if (group && !group->Disabled()) {
    InitMFetcher();
    if (m_nQueued > 0) return 0;
    // The records of the batch stay pinned until the queue is drained,
    // across slices, while the memory manager may page between them.
    if (RavelPipeline::RadLMGroup* lm = AsLightMapGroup(group))
      lm->GetRecord().LockBands(m_GroupLockers, m_Param.m_nNeedBands);
    if (m_pFetcher && m_pFetcher->Fetch(m_Queue) != kFetcherExhausted) {
      m_nQueued = m_Queue.size();
      m_nFetched += m_pFetcher->GetLastSkipedCount();
      InitIntersector();
      return 0;
    }
  }
  return AdvanceGroup();
}

long CFetcherSchedule::AdvanceGroup() {
  TirvaneEngineAPI::CInputStage* input = GetCurrInputStage();
  if (!input) return kScheduleDone;
  if (!m_bGroupEnding) {
    OnGroupFinish(GetCurrGroup());
    m_bGroupEnding = true;
  }
  // A group finished before the next one starts: one part per call.
  if (m_bHoldNextGroup && FinishOnePart()) return kScheduleNextGroup;
  m_bHoldNextGroup = false;
  m_bGroupEnding = false;
  ++m_nGroup;
  if (m_nGroup >= static_cast<int>(input->GetGroupCount())) return AdvanceInput();
  OnGroupStart(GetCurrGroup());
  return kScheduleNextGroup;
}

long CFetcherSchedule::AdvanceInput() {
  // The waiting groups' filters and compositions, one part per call, so
  // that the step compares its clock between them (a group's part can take
  // a good part of a second on a large map).
  if (FinishOnePart()) {
    m_bInputEnding = true;
    return kScheduleNextGroup;
  }
  m_bInputEnding = false;
  ++m_nInput;
  m_nGroup = -1;
  if (GetCurrInputStage()) return kScheduleNextInput;
  FreeIntersector();
  m_nFetched = 0;
  return kScheduleDone;
}

DataRef CFetcherSchedule::FetchAndPop() {
  if (m_nQueued == 0) return DataRef();
  ++m_nFetched;
  return m_Queue[--m_nQueued];
}

std::span<DataRef> CFetcherSchedule::TakeRecords(size_t most) {
  const size_t count = std::min(most, m_nQueued);
  m_nQueued -= count;
  m_nFetched += static_cast<int>(count);
  return std::span<DataRef>(m_Queue.data() + m_nQueued, count);
}

SGIntersectorKDImp* CFetcherSchedule::GetThreadIntector() const {
  if (!m_Param.m_bThreadIntersector) return nullptr;
  const size_t t = static_cast<size_t>(omp_get_thread_num());
  return t < m_Intersectors.size() ? m_Intersectors[t] : nullptr;
}

void CFetcherSchedule::InitIntersector() {
  if (!m_Intersectors.empty() || !m_Param.m_bThreadIntersector || m_bIntersectorsFreed) return;
  auto* pipeline = dynamic_cast<RavelPipeline::ILightMapPipeline*>(&m_Engine);
  SceneData* scene = pipeline ? pipeline->GetSceneData() : nullptr;
  SGIntersectorKDImp* shared = scene ? scene->GetSceneIntersecter() : nullptr;
  if (!shared) return;
  const int count = std::max(omp_get_num_procs(), omp_get_max_threads());
  for (int i = 0; i < count; ++i) m_Intersectors.push_back(new SGIntersectorKDImp(*shared));
}

void CFetcherSchedule::FreeIntersector() {
  for (SGIntersectorKDImp* i : m_Intersectors) delete i;
  m_Intersectors.clear();
  m_bIntersectorsFreed = true;
}

void CFetcherSchedule::InitMFetcher() {
  if (m_pFetcher) return;
  IBakeGroup* group = GetCurrGroup();
  if (RavelPipeline::RadLMGroup* lm = AsLightMapGroup(group)) {
    if (m_Param.m_bEdgeFetch)
      m_pFetcher = new CPixelFetcherMS(m_Param.m_nOutBand, m_pSettings, &lm->GetRecord());
    else
      m_pFetcher = new CPixelFetcherInterp(m_nFirstStride, m_fThreshold, &lm->GetRecord(), m_Param.m_nOutBand,
                                           m_Param.m_nNeedBands);
  } else if (auto* vertex = dynamic_cast<RavelPipeline::CVertexBakeData*>(group)) {
    m_pFetcher = new CVertexCoFetcher(m_Param.m_nNeedBands, vertex);
  }
}

// ---- group start and finish ----------------------------------------------------------------------

LightMapData::CLMDataSet* CFetcherSchedule::GetOrCreateOutputBand(DataBand band, IBakeGroup* group) {
  RavelPipeline::RadLMGroup* lm = AsLightMapGroup(group);
  if (band == 0 || !lm) return nullptr;
  return lm->GetRecord().GetOrCreateBand(band);
}

void CFetcherSchedule::OnGroupStart(IBakeGroup* group) {
  // A disabled group is passed by: its bands and pixel states stay as
  // they are.
  if (!group || group->Disabled()) return;
  const auto band = static_cast<DataBand>(m_Param.m_nOutBand);
  if (auto* vertex = dynamic_cast<RavelPipeline::CVertexBakeData*>(group)) {
    // Vertex samples start the bake from black as texels do.
    if (m_Param.m_bClearOnStart) vertex->ClearBand(band);
    return;
  }
  RavelPipeline::RadLMGroup* lm = AsLightMapGroup(group);
  if (!lm) return;
  CLightMapInfo& info = lm->GetRecord();
  if (LightMapData::CLMDataSet* out = GetOrCreateOutputBand(band, group)) {
    out->SetModify(true);
    if (m_Param.m_bClearOnStart) out->Clear();
  }
  info.LockBands(m_GroupLockers, m_Param.m_nNeedBands);
  info.ResetPixelState();
}

// A group of this many covered texels or more is finished a part per call
// (the edges of bands of rows of about kFinishPartTexels texels, the last
// band's with their filter, then its composition a band at a time), each part
// taking a few hundredths of a second on a map of 2048 x 2048.
constexpr int kPartedFinishTexels = 1 << 16;
constexpr int kFinishPartTexels = 1 << 17;

void CFetcherSchedule::OnGroupFinish(IBakeGroup* group) {
  if (!group) return;
  // The group before the last one is done with: its composition ran beside
  // the last group's rays.
  SettleFinishing(1);
  m_GroupLockers.clear();
  if (group->Disabled()) {
    m_pFetcher = nullptr;
    return;
  }
  RavelPipeline::RadLMGroup* lm = AsLightMapGroup(group);
  if (lm && m_Param.m_bFinishBeside) {
    // The group's own bands only: the next group's rays do not read them.
    auto job = std::make_unique<Finishing>();
    job->group = lm;
    lm->GetRecord().LockBands(job->pins, -1);
    m_Finishing.push_back(std::move(job));
  } else if (lm && lm->GetRecord().m_nTexelCount < kPartedFinishTexels) {
    FilterEdges(*lm);
    ComposeFinished(*lm);
  } else if (lm) {
    auto job = std::make_unique<Finishing>();
    job->group = lm;
    job->direct = true;
    lm->GetRecord().LockBands(job->pins, -1);
    m_Finishing.push_back(std::move(job));
    m_bHoldNextGroup = true;
  } else {
    ApplyCurrentData(true);
  }
  m_pFetcher = nullptr;
  m_GroupLockers.clear();
}

void CFetcherSchedule::FilterEdges(RavelPipeline::RadLMGroup& group) {
  std::vector<DataRef> edges;
  FindEdges(group, 0, group.GetRecord().m_nHeight, edges);
  FilterFound(group, edges);
}

void CFetcherSchedule::FindEdges(RavelPipeline::RadLMGroup& group, int firstRow, int endRow,
                                 std::vector<DataRef>& edges) {
  if (!m_Param.m_bFilterOnFinish || !GetOrCreateOutputBand(static_cast<DataBand>(m_Param.m_nOutBand), &group)) return;
  RefineEdgeRows(m_Param.m_nOutBand, kEdgeRefineThreshold, firstRow, endRow, edges, group.GetRecord());
}

void CFetcherSchedule::FilterFound(RavelPipeline::RadLMGroup& group, const std::vector<DataRef>& edges) {
  LightMapData::CLMDataSet* out = GetOrCreateOutputBand(static_cast<DataBand>(m_Param.m_nOutBand), &group);
  if (!out) return;
  out->SetModify(true);
  if (!m_Param.m_bFilterOnFinish) return;
  const LightMapData::CTexelSurfaces surfaces = group.GetRecord().Surfaces();
  out->FilterTexels(edges, &surfaces);
}

void CFetcherSchedule::ComposeFinished(RavelPipeline::RadLMGroup& group) {
  if (m_Param.m_nApplyBands != 0) group.UpdateLightMap(m_pSettings, &group.GetRecord(), true, m_Param.m_nApplyBands);
}

int CFetcherSchedule::SideWorkCount() {
  m_SidePieces.clear();
  for (const auto& job : m_Finishing)
    if (!job->composed && !job->direct) m_SidePieces.push_back(job.get());
  return static_cast<int>(m_SidePieces.size());
}

void CFetcherSchedule::RunSideWork(int piece) {
  if (piece < 0 || piece >= static_cast<int>(m_SidePieces.size())) return;
  // Inside a step's region its own loops start no region of their own:
  // they run on this thread, or as tasks that the region's threads take up
  // once the records are handed out.
  if (omp_in_parallel()) omp_set_num_threads(1);
  const LightMapData::SharedLoopsScope shared;
  AdvanceFinishing(*m_SidePieces[static_cast<size_t>(piece)]);
}

void CFetcherSchedule::AdvanceFinishing(Finishing& job) {
  if (job.composed) return;
  if (job.direct) {
    // On the driving thread: what stops it leaves at once.
    CLightMapInfo& record = job.group->GetRecord();
    if (!job.filtered) {
      if (m_Param.m_bFilterOnFinish) {
        const int rows = std::max(1, kFinishPartTexels / std::max(record.m_nWidth, 1));
        FindEdges(*job.group, job.edgeRows, job.edgeRows + rows, job.edges);
        job.edgeRows += rows;
        // The filter of the edges goes with the last band's.
        if (job.edgeRows < record.m_nHeight) return;
      }
      job.filtered = true;
      FilterFound(*job.group, job.edges);
      job.edges = {};
      return;
    }
    if (m_Param.m_nApplyBands == 0) {
      job.composed = true;
      return;
    }
    try {
      if (!job.composing) {
        job.composing = true;
        // Nothing to compose: the group keeps its texture, as UpdateLightMap leaves it.
        if (!job.group->StartComposition(job.composition, m_pSettings, &record, true, m_Param.m_nApplyBands))
          job.composed = true;
        return;
      }
      if (RavelPipeline::RadLMGroup::SumNextBand(job.composition)) return;
      job.composed = true;
      job.group->AttachComposed(job.group->EndComposition(job.composition).get());
    } catch (const std::bad_alloc&) {
      job.composed = true;
      job.composition = {};
      job.group->FailComposition();
    }
    return;
  }
  if (!job.filtered) {
    job.filtered = true;
    try {
      FilterEdges(*job.group);
    } catch (...) {
      job.failure = std::current_exception();
      job.composed = true;
    }
    return;
  }
  job.composed = true;
  if (m_Param.m_nApplyBands == 0) return;
  // The composition makes no pageable set: it may run inside a region.
  try {
    job.image = job.group->ComposeBands(m_pSettings, &job.group->GetRecord(), true, m_Param.m_nApplyBands);
  } catch (const std::bad_alloc&) {
    job.outOfMemory = true;
  } catch (...) {
    job.failure = std::current_exception();
  }
}

void CFetcherSchedule::SettleFinishing(size_t keep) {
  while (!m_Finishing.empty() && (m_Finishing.front()->composed || m_Finishing.size() > keep)) {
    const std::unique_ptr<Finishing> job = std::move(m_Finishing.front());
    m_Finishing.pop_front();
    while (!job->composed) AdvanceFinishing(*job);
    if (job->outOfMemory) job->group->FailComposition();
    if (job->failure) std::rethrow_exception(job->failure);
    if (job->direct) continue;
    // The hand-over to the scene belongs to the driving thread.
    job->group->AttachComposed(job->image.get());
  }
}

void CFetcherSchedule::CompleteFinishing() { SettleFinishing(0); }

void CFetcherSchedule::StartStep(float seconds) {
  m_fStepSeconds = seconds;
  m_fStepEnd = SteadySeconds() + seconds;
  m_bStepFresh = true;
}

void CFetcherSchedule::EndStep() {
  m_fStepEnd = std::numeric_limits<double>::infinity();
  m_bStepFresh = false;
}

bool CFetcherSchedule::FinishOnePart() {
  if (m_Finishing.empty()) return false;
  // A part that might end well past the step's end waits for the next
  // step, unless the step has just begun (so the finish goes on): one that
  // finds less than the longest part so far left, or less than half the
  // step (the parts differ, and the first of a kind is not known yet).
  const double start = SteadySeconds();
  if (!m_bStepStarting && start + std::max(m_fLongestPart, 0.5 * m_fStepSeconds) > m_fStepEnd) return true;
  AdvanceFinishing(*m_Finishing.front());
  m_fLongestPart = std::max(m_fLongestPart, SteadySeconds() - start);
  // Hands over what is composed, oldest first.
  SettleFinishing(m_Finishing.size());
  return true;
}

long CFetcherSchedule::ApplyCurrentData(bool final) {
  CompleteFinishing();
  // A group whose finish was under way has its final texture now.
  if (m_bGroupEnding) return 0;
  IBakeGroup* group = GetCurrGroup();
  if (m_Param.m_nApplyBands == 0 || !group || group->Disabled()) return 0;
  if (RavelPipeline::RadLMGroup* lm = AsLightMapGroup(group)) {
    lm->UpdateLightMap(m_pSettings, &lm->GetRecord(), final, m_Param.m_nApplyBands);
  } else if (auto* vertex = dynamic_cast<RavelPipeline::CVertexBakeData*>(group); vertex && final) {
    vertex->ApplyData(m_Param.m_nApplyBands, m_pSettings);
  }
  return 0;
}

void CFetcherSchedule::LockGlobalData(unsigned long mask) {
  TirvaneEngineAPI::CInputStage* input = GetCurrInputStage();
  if (!input || input->GetType() != TirvaneEngineAPI::kInputLightMap) return;
  for (size_t i = 0; i < input->GetGroupCount(); ++i)
    if (RavelPipeline::RadLMGroup* lm = AsLightMapGroup(input->GetGroup(static_cast<int>(i))))
      lm->GetRecord().LockBands(m_GlobalLockers, static_cast<int>(mask));
}
