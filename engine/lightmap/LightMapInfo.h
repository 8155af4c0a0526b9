#pragma once
// One lightmap while it is baked: its size, a GUID, the pixel-state set that
// says which texels a chart covers and which are computed, and one texel data
// set per band. Every lightmap bake group owns one.
//
//   bands          TirvaneEngineAPI::DataBand (lightmap/data/DataRef.h): 1, 2
//                  and 128 light (LogLuv colours), 4 positions, 8 normals,
//                  32 occlusion and 64 alpha (FloatByte)
//   pixel states   0 not covered, 1 covered and waiting, 2 computed
//   reserved corner  the m_nReserved × m_nReserved texels at row 0, column
//                  0, where degenerate charts land; never computed
//   DataRef        pointers into one texel's band values (GetDataRef)
//
// Lightmap coordinates: u selects the column and v the row.
//
// Threads: FillCoveredTexels, ResetPixelState and MarkAllDone run parallel
// loops of their own; everything else runs on the calling thread. Texel
// arrays that cannot be allocated throw LightMapData::COutOfTexelMemory.

#include <map>
#include <string>
#include <vector>

#include "foundation/core/MemManager.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"
#include "lightmap/data/DataRef.h"
#include "lightmap/data/LMDataSet.h"
#include "lightmap/data/TexelSurfaces.h"
#include "platform/Guid.h"

class BakeInfo;
class SGGeometry;
class TextureMap;

class CLightMapInfo {
 public:
  using LockerList = std::vector<ref_pointer<CMemObjLocker>>;

  CLightMapInfo() = default;
  ~CLightMapInfo() { Clear(); }
  CLightMapInfo(const CLightMapInfo&) = delete;
  CLightMapInfo& operator=(const CLightMapInfo&) = delete;

  // ---- life cycle ---------------------------------------------------------
  // A new GUID and size, every pixel state 0, a new set for each band bit
  // of the mask (other bits ignored), reserved side 0. Returns 0. When the
  // texels cannot be allocated the record is left uninitialised and
  // COutOfTexelMemory is thrown.
  int Init(int mask, int width, int height);
  // Uninitialised, no bands, pixel-state set released.
  void Clear();

  // ---- bands -------------------------------------------------------------------
  // Inserts or replaces the band's set; a null set is ignored. Returns 0.
  int SetBand(int band, LightMapData::CLMDataSet* set);
  LightMapData::CLMDataSet* GetBand(int band) const;
  // The band's set, made (of the band's type, the map's size, on the pixel
  // states) when missing; null for a number that is no band.
  LightMapData::CLMDataSet* GetOrCreateBand(int band);
  void RemoveBand(int band);
  // With bit 32 band 32 is removed; colour bands sharing a bit with the mask
  // are emptied (they read as black on their next use).
  void ClearBands(int mask);
  // Empties the one-byte bands (32, 64) sharing a bit with the mask.
  void ClearByteBands(int mask);
  // Pins the bands sharing a bit with the mask, then the pixel-state set.
  void LockBands(LockerList& lockers, int mask);
  // The colour texel of band 1, 2 or 128; null otherwise.
  PixelFloat_RGBLogLuv* GetColorTexel(int band, int row, int col);

  // ---- pixel states ------------------------------------------------------------
  // Every covered texel back to 1 (resp. to 2).
  void ResetPixelState();
  void MarkAllDone();
  // 0 outside the map or without pixel states.
  signed char GetPixelState(int row, int col);
  // Stores the state and marks the set modified; nothing outside the map.
  void SetPixelState(int row, int col, int state);
  bool IsInReservedCorner(int row, int col) const {
    return row >= 0 && col >= 0 && row < m_nReserved && col < m_nReserved;
  }
  void UseReservedCorner() { m_nReserved = kReservedSide; }

  // ---- texel references ----------------------------------------------------------
  // The record of texel (row, col): its pixel state and, when covered, the
  // texels of the mask's bands, adding each band to lockers when a list is
  // given (the band is pinned before its pointer is taken). Outside the map
  // the record has no pointers at all. A pin does not keep its set alive:
  // lockers and records are dropped before the bands they point into are
  // removed, replaced or cleared by Init or Clear.
  DataRef GetDataRef(int row, int col, LockerList* lockers, int mask);
  // GetDataRef of the texel under a lightmap coordinate, every band.
  DataRef GetDataRefAtUV(VERTEX2D uv);
  // The texel that contains the lightmap coordinate: each coordinate taken
  // as its absolute value, wrapped to [0, 1] (1 stays 1), row floor(H v)
  // and column floor(W u), clamped into the map.
  void TexelAtUV(VERTEX2D uv, int& row, int& col) const;

  // ---- colours ---------------------------------------------------------------------
  // Sum of the colour bands of the mask at a covered texel; black (alpha 0)
  // when uninitialised or not covered.
  PixelFloat GetTexelColor(int row, int col, int mask);
  PixelFloat SampleColor(VERTEX2D uv, int mask);
  // out = SampleColor at the lightmap coordinate of a point of a triangle
  // (barycentric weights) from the record's UVs. Returns 0.
  long SampleColorAtBary(BakeInfo* info, SGGeometry* geometry, int mask, PixelFloat& out, int triangle,
                         const VERTEX3D& bary);

  // ---- edge tests ------------------------------------------------------------------
  // True when the colour of a covered texel outside the reserved corner is
  // not similar (threshold) to that of a covered neighbour outside it.
  bool IsColorEdge(int row, int col, float threshold, int band);
  // True when the texel lies on the dark (darkSide) or bright side of an
  // edge of a colour band or of band 32 or 64.
  bool IsColorEdgeEx(int row, int col, float threshold, int band, bool darkSide);

  // ---- surfaces ------------------------------------------------------------------
  // The one-surface test of the neighbourhood filters over bands 4 and 8
  // (pinned while the object lives); without them every pair passes.
  LightMapData::CTexelSurfaces Surfaces();

  // ---- textures ----------------------------------------------------------------------
  // Writes the colour into every covered texel of a texture of the map's
  // size (rows and columns beyond the map are left alone).
  void FillCoveredTexels(TextureMap& texture, const PixelFloat& colour);
  // Writes the colour into the reserved corner of a texture.
  void FillReservedCorner(TextureMap& texture, const PixelFloat& colour);
  // Debugging aid: covered texels red in a BMP at path. Returns 0 or E_FAIL.
  long DumpCoverageBitmap(const char* path);

  static constexpr int kReservedSide = 3;

  // Fields in this order (the scene file's lightmap group reads and writes
  // the flag, the sizes, the pack scale, the texel count and the sets).
  bool m_bInited = false;
  int m_nWidth = 0;
  int m_nHeight = 0;
  float m_fPackScale = 0.0f;  // set by the lightmap group after packing
  ref_pointer<LightMapData::CLMDataSetSignedChar> m_pPixelState;
  int m_nTexelCount = 0;  // covered texels, the group's work count
  std::map<int, ref_pointer<LightMapData::CLMDataSet>> m_Bands;
  _GUID m_guid = GUID_NULL;
  int m_nReserved = 0;

 private:
  bool InsideMap(int row, int col) const { return row >= 0 && col >= 0 && row < m_nHeight && col < m_nWidth; }
  bool Covered(int row, int col);
  bool EdgeNeighbourUsable(int row, int col);
  void SetEveryCoveredState(signed char state);
};

// The band numbers in the order in which Init and GetDataRef visit them.
inline constexpr int kLightMapBandOrder[7] = {1, 2, 8, 4, 32, 64, 128};

// A new data set of a band's type (null for a number that is no band).
LightMapData::CLMDataSet* NewBandSet(int band, int width, int height,
                                     LightMapData::CLMDataSetSignedChar* pixelState);
