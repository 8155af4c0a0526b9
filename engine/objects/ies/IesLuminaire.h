#pragma once
// The luminaire distribution of an IES light: the candela table of an IES
// file spread over the whole sphere, normalised by its peak, with its lookup
// towards any direction (the bake's light evaluation), its cube map (the
// renderer's IES lighting) and its candela web (drawn around the selected
// light).
//
// Frame: the luminaire's own, Z up. The vertical angle is measured from
// straight down (0) to straight up (180); the horizontal angle turns from +X
// towards +Y over the full circle.
//
// Symmetric layouts of the file's horizontal angles are completed to the
// full circle: a single angle (rotational symmetry, 24 slots of 15 degrees),
// 0-90 (quadrants), 0-180 (symmetric about the 0-180 plane), 90-270
// (symmetric about the 90-270 plane) and 0-360 (no symmetry). Other ranges
// are reported on the error stream and give a dark light, as does a peak of
// 0. Lookups interpolate between the real neighbouring angles, so the angles
// need not be evenly spaced.
//
// Threads: lookups are read-only and may run on the bake's worker threads;
// loading, building and drawing run on the UI thread (drawing and the cube
// map need the GL context).

#include <string>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class CCubeMap;

class IesLuminaire : public Refobj {
 public:
  using Row = std::vector<float>;

  IesLuminaire() = default;

  // Keeps the path, reads the file and builds the distribution. False when
  // the file cannot be read (the message is in GetLastError); the
  // distribution is then empty and every lookup gives 0.
  bool LoadFromFile(const std::string& path);
  // Spreads the file's angles and raw candela rows (one per horizontal
  // angle) over the circle and normalises them by their peak.
  void BuildDistribution(const std::vector<float>& vertical, int verticalCount, const std::vector<float>& horizontal,
                         int horizontalCount, const std::vector<Row>& rows);

  // Takes a distribution as GetVerticalAngles, GetSlotAngles, GetPeakCandela
  // and GetRows gave it (a scene file keeps it so). It must hold together:
  // finite ascending vertical angles, finite ascending slot angles in
  // [0, 360), the counts equal to the lists' lengths, one row of one value
  // per vertical angle for each slot. Otherwise the distribution is left
  // empty (a dark light) and the reason is in GetLastError; false.
  bool SetStoredDistribution(const std::string& path, const std::vector<float>& vertical, int verticalCount,
                             const std::vector<float>& slotAngles, int slotCount, float peak,
                             const std::vector<Row>& rows);

  // Twice the bilinear blend of the normalised values around the direction
  // (the brightest direction gives 2). Jitter > 0 moves each angle by up to
  // jitter x 180 degrees at random (NextRand).
  float GetIntensity(VERTEX3D direction, float verticalJitter, float horizontalJitter) const;
  // The same at a vertical and a horizontal angle in degrees: 0 below the
  // first and beyond the last vertical angle of the file.
  float GetIntensityAt(float vertical, float horizontal) const;

  // A cube map of 256 x 256 float luminance faces holding GetIntensity
  // towards every texel corner; null for an empty distribution. Needs the GL
  // context.
  ref_pointer<CCubeMap> BuildCubeMap() const;

  // The candela web: one quad strip between each pair of neighbouring slots
  // (and one closing the circle), two vertices per vertical angle at
  // distance size x the normalised value.
  std::vector<std::vector<VERTEX3D>> WebStrips(float size) const;
  // Draws the web (immediate mode, current model-view matrix and colour).
  void DrawWeb(float size) const;
  // The web as red lines; the polygon mode and colour are left as found.
  void DrawWebWire(float size) const;
  // Three arrows along the local axes (red X, green Y, blue Z) of GLU
  // cylinders; the material, colour-material state and matrix are left as
  // found.
  void DrawAxesIcon(float length) const;

  const std::string& GetPath() const { return m_Path; }
  const std::string& GetLastError() const { return m_LastError; }
  int GetVerticalCount() const { return m_nVertical; }
  int GetHorizontalCount() const { return m_nSlots; }
  float GetPeakCandela() const { return m_fPeak; }
  const std::vector<float>& GetVerticalAngles() const { return m_Vertical; }
  const std::vector<float>& GetSlotAngles() const { return m_SlotAngles; }
  const std::vector<Row>& GetRows() const { return m_Rows; }

 private:
  void Clear();
  // Adds each file row once more at the angles the layout mirrors it to;
  // false for a layout that is not read.
  bool PlaceSlots(const std::vector<float>& horizontal, const std::vector<Row>& rows);

  std::string m_Path;
  std::vector<float> m_Vertical;    // degrees, ascending
  int m_nVertical = 0;
  std::vector<float> m_SlotAngles;  // degrees, ascending within [0, 360)
  int m_nSlots = 0;
  std::vector<Row> m_Rows;          // one per slot, normalised to [0, 1]
  float m_fPeak = 0.0f;             // file units, before the multiplier
  std::string m_LastError;
};
