// Sections: life cycle; bands; pixel states; texel references; colours;
// edge tests; textures.

#include "lightmap/LightMapInfo.h"

#include <atomic>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lightmap/data/TexelKernels.h"
#include "lightmap/data/TexelLoops.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/geometry/Similarity.h"
#include "scenegraph/materials/TexelFormat.h"
#include "scenegraph/materials/TextureMap.h"

using namespace LightMapData;

namespace {

bool IsColorBand(int band) { return band == 1 || band == 2 || band == 128; }
bool IsByteBand(int band) { return band == 32 || band == 64; }

ref_pointer<CMemObjLocker> PinSet(CMemObject* set) {
  return set != nullptr ? new CMemObjLocker(set, set->GetMemManager()) : nullptr;
}

// The pins of an edge test, which reads the pixel states and one band: none
// when both are in memory (reading them pages nothing, and the test may run
// on many threads at once over sets its caller pinned), else both.
struct EdgeTestPins {
  EdgeTestPins(CLMDataSet* states, CLMDataSet* band) {
    const bool resident = (!states || states->IsResident()) && (!band || band->IsResident());
    if (resident) return;
    statePin = PinSet(states);
    bandPin = PinSet(band);
  }
  ref_pointer<CMemObjLocker> statePin, bandPin;
};

void ReportUnsupportedTexture() { std::printf("this texture's data type is not supported\n"); }

}  // namespace

CLMDataSet* NewBandSet(int band, int width, int height, CLMDataSetSignedChar* pixelState) {
  switch (band) {
    case 1:
    case 2:
    case 128: return new CLMDataSetColor(width, height, pixelState, true);
    case 4: return new CLMDataSetPosition(width, height, pixelState);
    case 8: return new CLMDataSetNormal(width, height, pixelState);
    case 32:
    case 64: return new CLMDataSetFloat_BYTE(width, height, pixelState, true);
    default: return nullptr;
  }
}

// ---- Life cycle -------------------------------------------------------------------

int CLightMapInfo::Init(int mask, int width, int height) {
  Clear();
  try {
    m_guid = NewGuid();
    m_nWidth = width > 0 ? width : 0;
    m_nHeight = height > 0 ? height : 0;
    m_nReserved = 0;
    m_bInited = true;
    m_pPixelState = new CLMDataSetSignedChar(m_nWidth, m_nHeight, nullptr, true);
    m_pPixelState->SetPixelStateSet(m_pPixelState.get());
    {
      const CTexelView<signed char> states = m_pPixelState->Lock();
      if (states) std::memset(states.Data(), LightMapPixel::kUncovered, states.Count());
      m_pPixelState->SetModify(true);
    }
    int result = 0;
    for (int band : kLightMapBandOrder) {
      if (mask & band) result = SetBand(band, NewBandSet(band, m_nWidth, m_nHeight, m_pPixelState.get()));
    }
    return result;
  } catch (...) {
    Clear();
    throw;
  }
}

void CLightMapInfo::Clear() {
  m_bInited = false;
  m_Bands.clear();
  m_pPixelState = nullptr;
}

// ---- Bands --------------------------------------------------------------------------

int CLightMapInfo::SetBand(int band, CLMDataSet* set) {
  if (set != nullptr) m_Bands[band] = set;
  return 0;
}

CLMDataSet* CLightMapInfo::GetBand(int band) const {
  const auto it = m_Bands.find(band);
  return it == m_Bands.end() ? nullptr : it->second.get();
}

CLMDataSet* CLightMapInfo::GetOrCreateBand(int band) {
  if (CLMDataSet* set = GetBand(band)) return set;
  CLMDataSet* set = NewBandSet(band, m_nWidth, m_nHeight, m_pPixelState.get());
  SetBand(band, set);
  return set;
}

void CLightMapInfo::RemoveBand(int band) { m_Bands.erase(band); }

void CLightMapInfo::ClearBands(int mask) {
  if (mask & 32) RemoveBand(32);
  for (auto& [band, set] : m_Bands) {
    if (IsColorBand(band) && (band & mask) && set) set->Clear();
  }
}

void CLightMapInfo::ClearByteBands(int mask) {
  for (auto& [band, set] : m_Bands) {
    if (IsByteBand(band) && (band & mask) && set) set->Clear();
  }
}

void CLightMapInfo::LockBands(LockerList& lockers, int mask) {
  for (auto& [band, set] : m_Bands) {
    if (band & mask) UpdateLockers(&lockers, set.get());
  }
  UpdateLockers(&lockers, m_pPixelState.get());
}

PixelFloat_RGBLogLuv* CLightMapInfo::GetColorTexel(int band, int row, int col) {
  auto* set = IsColorBand(band) ? dynamic_cast<CLMDataSetColor*>(GetBand(band)) : nullptr;
  return set != nullptr ? set->GetPixel(row, col) : nullptr;
}

// ---- Pixel states -----------------------------------------------------------------

void CLightMapInfo::SetEveryCoveredState(signed char state) {
  if (!m_bInited || !m_pPixelState) return;
  const CTexelView<signed char> states = m_pPixelState->Lock();
  m_pPixelState->SetModify(true);
  ForEachTexel(states, [state](signed char& s) {
    if (s != LightMapPixel::kUncovered) s = state;
  });
}

void CLightMapInfo::ResetPixelState() { SetEveryCoveredState(LightMapPixel::kWaiting); }
void CLightMapInfo::MarkAllDone() { SetEveryCoveredState(LightMapPixel::kDone); }

signed char CLightMapInfo::GetPixelState(int row, int col) {
  if (!m_pPixelState || !InsideMap(row, col)) return 0;
  const signed char* state = m_pPixelState->GetPixel(row, col);
  return state != nullptr ? *state : 0;
}

void CLightMapInfo::SetPixelState(int row, int col, int state) {
  if (m_pPixelState && InsideMap(row, col)) m_pPixelState->SetPixel(row, col, state);
}

bool CLightMapInfo::Covered(int row, int col) { return GetPixelState(row, col) != LightMapPixel::kUncovered; }

// ---- Texel references ---------------------------------------------------------------

DataRef CLightMapInfo::GetDataRef(int row, int col, LockerList* lockers, int mask) {
  DataRef ref;
  ref.m_nRow = row;
  ref.m_nCol = col;
  ref.m_pInfo = this;
  if (!m_pPixelState || !InsideMap(row, col)) return ref;
  UpdateLockers(lockers, m_pPixelState.get());
  ref.m_pState = m_pPixelState->GetPixel(row, col);
  if (ref.m_pState == nullptr || *ref.m_pState == LightMapPixel::kUncovered) return ref;
  for (int band : kLightMapBandOrder) {
    CLMDataSet* set = (mask & band) ? GetBand(band) : nullptr;
    if (set == nullptr) continue;
    // Pinned before the pointer is taken, so that no later page-in moves it.
    UpdateLockers(lockers, set);
    switch (band) {
      case 1: if (auto* s = dynamic_cast<CLMDataSetColor*>(set)) ref.m_pDirect = s->GetPixel(row, col); break;
      case 2: if (auto* s = dynamic_cast<CLMDataSetColor*>(set)) ref.m_pIndirect = s->GetPixel(row, col); break;
      case 128: if (auto* s = dynamic_cast<CLMDataSetColor*>(set)) ref.m_pDirectGI = s->GetPixel(row, col); break;
      case 8: if (auto* s = dynamic_cast<CLMDataSetNormal*>(set)) ref.m_pNormal = s->GetPixel(row, col); break;
      case 4: if (auto* s = dynamic_cast<CLMDataSetPosition*>(set)) ref.m_pPosition = s->GetPixel(row, col); break;
      case 32: if (auto* s = dynamic_cast<CLMDataSetFloat_BYTE*>(set)) ref.m_pAO = s->GetPixel(row, col); break;
      case 64: if (auto* s = dynamic_cast<CLMDataSetFloat_BYTE*>(set)) ref.m_pAlpha = s->GetPixel(row, col); break;
      default: break;
    }
  }
  ref.m_bInReserved = IsInReservedCorner(row, col);
  return ref;
}

void CLightMapInfo::TexelAtUV(VERTEX2D uv, int& row, int& col) const {
  auto wrap = [](float t) {
    if (!std::isfinite(t)) return 0.0f;
    t = std::fabs(t);
    return t > 1.0f ? t - std::floor(t) : t;
  };
  // The texel whose square contains the point (its centre lies at
  // (index + 0.5) / size).
  auto index = [](float t, int size) {
    const int i = static_cast<int>(std::floor(t * static_cast<float>(size)));
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
  };
  row = index(wrap(uv.y), m_nHeight);
  col = index(wrap(uv.x), m_nWidth);
}

DataRef CLightMapInfo::GetDataRefAtUV(VERTEX2D uv) {
  int row = 0, col = 0;
  TexelAtUV(uv, row, col);
  return GetDataRef(row, col, nullptr, -1);
}

// ---- Colours ----------------------------------------------------------------------------

PixelFloat CLightMapInfo::GetTexelColor(int row, int col, int mask) {
  PixelFloat sum;
  if (!m_bInited) return sum;
  for (int band : {1, 2, 128}) {
    auto* set = (mask & band) ? dynamic_cast<CLMDataSetColor*>(GetBand(band)) : nullptr;
    CLMDataSetSignedChar* states = set != nullptr ? set->GetPixelStateSet() : nullptr;
    if (states == nullptr) continue;
    signed char* state = states->GetPixel(row, col);
    // Bake threads mark texels done in the same state set while rays read
    // it: the state is read and marked as a relaxed atomic (plain moves).
    if (state == nullptr ||
        std::atomic_ref<signed char>(*state).load(std::memory_order_relaxed) == LightMapPixel::kUncovered)
      continue;
    if (const PixelFloat_RGBLogLuv* texel = set->GetPixel(row, col)) sum += texel->Get();
  }
  return sum;
}

PixelFloat CLightMapInfo::SampleColor(VERTEX2D uv, int mask) {
  int row = 0, col = 0;
  TexelAtUV(uv, row, col);
  return GetTexelColor(row, col, mask);
}

long CLightMapInfo::SampleColorAtBary(BakeInfo* info, SGGeometry* geometry, int mask, PixelFloat& out,
                                      int triangle, const VERTEX3D& bary) {
  out = SampleColor(ComputeBkUVByBaryCoord(bary, info, geometry, triangle), mask);
  return 0;
}

// ---- Edge tests -------------------------------------------------------------------------

bool CLightMapInfo::EdgeNeighbourUsable(int row, int col) {
  return Covered(row, col) && !IsInReservedCorner(row, col);
}

bool CLightMapInfo::IsColorEdge(int row, int col, float threshold, int band) {
  if (!InsideMap(row, col) || !EdgeNeighbourUsable(row, col)) return false;
  auto* set = IsColorBand(band) ? dynamic_cast<CLMDataSetColor*>(GetBand(band)) : nullptr;
  if (set == nullptr) return false;
  const EdgeTestPins pins(m_pPixelState.get(), set);
  const PixelFloat_RGBLogLuv* texel = set->GetPixel(row, col);
  if (texel == nullptr) return false;
  const PixelFloat colour = texel->Get();
  for (const TexelOffset& n : kNeighbours8) {
    const int r = ClampIndex(row + n.dr, m_nHeight), c = ClampIndex(col + n.dc, m_nWidth);
    if (!EdgeNeighbourUsable(r, c)) continue;
    const PixelFloat_RGBLogLuv* other = set->GetPixel(r, c);
    if (other != nullptr && !IsSimilar(colour, other->Get(), threshold)) return true;
  }
  return false;
}

bool CLightMapInfo::IsColorEdgeEx(int row, int col, float threshold, int band, bool darkSide) {
  if (!InsideMap(row, col) || !EdgeNeighbourUsable(row, col)) return false;
  CLMDataSet* set = GetBand(band);
  const EdgeTestPins pins(m_pPixelState.get(), set);
  auto* colours = IsColorBand(band) ? dynamic_cast<CLMDataSetColor*>(set) : nullptr;
  auto* bytes = IsByteBand(band) ? dynamic_cast<CLMDataSetFloat_BYTE*>(set) : nullptr;
  if (colours != nullptr) {
    auto decode = [colours](int r, int c) {
      const PixelFloat_RGBLogLuv* texel = colours->GetPixel(r, c);
      return texel != nullptr ? texel->Get() : PixelFloat();
    };
    const PixelFloat c = decode(row, col);
    for (const TexelOffset& n : kNeighbours8) {
      const int r = ClampIndex(row + n.dr, m_nHeight), cc = ClampIndex(col + n.dc, m_nWidth);
      const PixelFloat o = decode(r, cc);
      if (IsSimilar(c, o, threshold)) continue;
      const float own = c.r + c.g + c.b, other = o.r + o.g + o.b;
      if (darkSide ? other > own : own > other) return true;
    }
    return false;
  }
  if (bytes != nullptr) {
    auto value = [bytes](int r, int c) {
      const FloatByte* texel = bytes->GetPixel(r, c);
      return texel != nullptr ? texel->tofloat() : 0.0f;
    };
    const float c = value(row, col);
    for (const TexelOffset& n : kNeighbours8) {
      const int r = ClampIndex(row + n.dr, m_nHeight), cc = ClampIndex(col + n.dc, m_nWidth);
      if (!EdgeNeighbourUsable(r, cc)) return false;
      const float o = value(r, cc);
      if (!IsSimilar(c, o, threshold) && (darkSide ? c > o : o > c)) return true;
    }
  }
  return false;
}

// ---- Textures -------------------------------------------------------------------------------

void CLightMapInfo::FillCoveredTexels(TextureMap& texture, const PixelFloat& colour) {
  if (!m_bInited || !m_pPixelState) return;
  if (!texel_format::IsSupported(texture.m_nFormat, texture.m_nDataType, texture.m_nBpp)) {
    if (texture.GetData() != nullptr) ReportUnsupportedTexture();
    return;
  }
  const TextureMap::TexelView pixels(texture, true);
  if (!pixels.IsValid()) return;
  const CTexelView<signed char> states = m_pPixelState->Lock();
  ForEachRow(pixels.Height(), pixels.Width(), [&](int row) {
    for (int col = 0; col < pixels.Width(); ++col) {
      if (states.Inside(row, col) && states.At(row, col) != LightMapPixel::kUncovered)
        pixels.Set(row, col, colour);
    }
  });
}

void CLightMapInfo::FillReservedCorner(TextureMap& texture, const PixelFloat& colour) {
  if (m_nReserved <= 0 || texture.GetData() == nullptr) return;
  const bool known = (texture.m_nDataType == GL_FLOAT || texture.m_nDataType == GL_UNSIGNED_BYTE) &&
                     texel_format::IsSupported(texture.m_nFormat, texture.m_nDataType, texture.m_nBpp);
  const TextureMap::TexelView pixels(texture, known);
  for (int row = 0; row < m_nReserved && row < texture.Height(); ++row) {
    for (int col = 0; col < m_nReserved && col < texture.Width(); ++col) {
      if (known) {
        pixels.Set(row, col, colour);
      } else {
        ReportUnsupportedTexture();
      }
    }
  }
}

long CLightMapInfo::DumpCoverageBitmap(const char* path) {
  if (!m_bInited || path == nullptr) return E_FAIL;
  ref_pointer<TextureMap> picture(new TextureMap(true));
  long result = picture->AllocByInternalFormat(GL_RGBA8, m_nWidth, m_nHeight);
  if (result == S_OK) {
    FillCoveredTexels(*picture, PixelFloat(1.0f, 0.0f, 0.0f, 1.0f));
    result = picture->SaveToBitmapFile(path, 1.0f);
  }
  picture->ClearDataInMemAndDisk();
  return result;
}

LightMapData::CTexelSurfaces CLightMapInfo::Surfaces() {
  using namespace LightMapData;
  auto* positions = dynamic_cast<CLMDataSetPosition*>(GetBand(TirvaneEngineAPI::DB_POSITION));
  auto* normals = dynamic_cast<CLMDataSetNormal*>(GetBand(TirvaneEngineAPI::DB_NORMAL));
  // The packer's texel area is the world area of one texel.
  const float spacing = m_fPackScale > 0.0f ? std::sqrt(m_fPackScale) : 0.0f;
  return CTexelSurfaces(positions, normals, spacing);
}
