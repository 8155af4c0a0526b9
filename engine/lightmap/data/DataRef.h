#pragma once
// Band numbers of a lightmap's per-texel data and the work record that
// points into one texel's band values.

#include <vector>

#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"

class CLightMapInfo;

namespace TirvaneEngineAPI {

// Single bits, so that a set of bands travels as an int mask (-1: all).
enum DataBand : int {
  DB_DIRECT = 1,        // direct light of the light sources (colour)
  DB_INDIRECT = 2,      // indirect light (colour)
  DB_POSITION = 4,      // world position (VERTEX3D)
  DB_NORMAL = 8,        // surface normal (VERTEX3D_SignedChar)
  DB_PIXEL_STATE = 16,  // the pixel states, in a set of their own (files only)
  DB_AO = 32,           // ambient occlusion (FloatByte)
  DB_ALPHA = 64,        // opacity (FloatByte)
  DB_DIRECT_GI = 128,   // direct light that feeds the indirect pass (colour)
  DB_ALL = -1,
};

}  // namespace TirvaneEngineAPI

// Pixel states, one signed byte per texel.
namespace LightMapPixel {
constexpr signed char kUncovered = 0;  // outside every chart
constexpr signed char kWaiting = 1;    // covered, to be computed
constexpr signed char kDone = 2;       // computed for the current stage
}  // namespace LightMapPixel

// Pointers to one texel's (or one vertex sample's) band values. A pointer
// is null when the band was not asked for, is missing, or the texel is not
// covered. The pointers stay valid only while the bands are pinned: whoever
// hands records out keeps CMemObjLockers for as long as they are used. One
// record is used by one thread at a time.
struct DataRef {
  PixelFloat_RGBLogLuv* m_pDirect = nullptr;    // band 1
  PixelFloat_RGBLogLuv* m_pIndirect = nullptr;  // band 2
  PixelFloat_RGBLogLuv* m_pDirectGI = nullptr;  // band 128
  VERTEX3D_SignedChar* m_pNormal = nullptr;     // band 8
  VERTEX3D* m_pPosition = nullptr;              // band 4
  FloatByte* m_pAlpha = nullptr;                // band 64
  bool m_bInReserved = false;                   // inside the reserved corner
  FloatByte* m_pAO = nullptr;                   // band 32
  int m_nRow = 0;                               // -1 for a vertex sample
  int m_nCol = 0;                               // -1 for a vertex sample
  CLightMapInfo* m_pInfo = nullptr;             // owning record; null for a vertex sample
  signed char* m_pState = nullptr;              // the pixel state (set even when it is 0)

  // The colour pointer of band 1, 2 or 128; null for any other band.
  PixelFloat_RGBLogLuv* ColorByBand(TirvaneEngineAPI::DataBand band) const {
    switch (band) {
      case TirvaneEngineAPI::DB_DIRECT: return m_pDirect;
      case TirvaneEngineAPI::DB_INDIRECT: return m_pIndirect;
      case TirvaneEngineAPI::DB_DIRECT_GI: return m_pDirectGI;
      default: return nullptr;
    }
  }
  // The pixel state; m_pState must be set.
  signed char& PixelState() const { return *m_pState; }
};

using DataRefVector = std::vector<DataRef>;
