#pragma once
// Geometry in GL buffer objects. CVertexBufferObjects uploads one triangle
// geometry once (positions, normals, tangents, diffuse coordinates, indices,
// and per bake record the lightmap coordinates and vertex colours);
// CAniBufferObject uploads the per-vertex wind values of a list of instances.
//
// GL contract: every call needs the GL context current. The buffers belong
// to the context current at construction; once it is torn down they are
// forgotten, not deleted (holders make new objects in the next context). Bind leaves no array
// buffer bound (only the element buffer stays bound for the draw) and leaves
// the client texture unit at 0.

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/core/Refobj.h"
#include "render/GLContextGeneration.h"
#include "foundation/math/SGBoundingBox.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

class SGGeometry;
class SGGeometryTri;
class BakeInfo;

// Attribute keys; the same bits name the attribute sets that Bind binds.
namespace VBOAttr {
constexpr uint32_t kPosition = 0x1;      // vertex array, 3 floats
constexpr uint32_t kNormal = 0x2;        // normal array, 3 floats
constexpr uint32_t kTangent = 0x8;       // texture unit 2, 3 floats
constexpr uint32_t kDiffuseCoord = 0x10; // texture unit 0, 2 floats
constexpr uint32_t kIndex = 0x100;       // element buffer, uint32
}  // namespace VBOAttr

class CVertexBufferObjects : public Refobj {
 public:
  // Uploads the geometry (an SGGeometryTri; anything else uploads nothing).
  // Plain arrays are converted to indexed form first (the geometry changes
  // for every holder; its bake records follow their vertices). An attribute
  // whose length differs from the vertex count, or indices past the
  // vertices, are left out with a printed line.
  explicit CVertexBufferObjects(SGGeometry* geometry);
  ~CVertexBufferObjects() override;
  CVertexBufferObjects(const CVertexBufferObjects&) = delete;
  CVertexBufferObjects& operator=(const CVertexBufferObjects&) = delete;

  // Points and enables the listed sets; disables the others and any listed
  // set the geometry lacks.
  void Bind(uint32_t attributes);
  void Unbind(uint32_t attributes);
  // The record's lightmap coordinates on texture unit 1 (the first record's
  // when the record has none); the unit's array disabled without any.
  void BindLightmapCoords(BakeInfo* record);
  // The record's vertex colours as the secondary colour (rgb of each
  // four-float colour), with the same fallback.
  void BindVertexColours(BakeInfo* record);
  // Draws the triangles with the arrays bound; an indexed geometry binds its
  // element buffer for the draw (it stays bound, as after Bind).
  void Draw() const;

  uint32_t GetBuffer(uint32_t key) const;
  uint32_t GetLightmapCoordBuffer(BakeInfo* record) const;
  bool HasLightmapCoords() const { return !m_LightmapCoords.empty(); }
  uint32_t GetVertexColourBuffer(BakeInfo* record) const;

  int32_t m_Count = 0;
  bool m_bIndexed = false;
  bool m_bCulled = false;
  SGBoundingBox m_Bounds;

 private:
  using RecordBuffers = std::map<BakeInfo*, uint32_t>;
  static uint32_t RecordBuffer(const RecordBuffers& map, BakeInfo* record);

  std::map<uint32_t, uint32_t> m_Buffers;
  RecordBuffers m_LightmapCoords;
  RecordBuffers m_VertexColours;
  CGLNameGeneration m_Names;
};

class CAniBufferObject : public Refobj {
 public:
  // Three floats per vertex (random phase, rigidity, power), in instance and
  // vertex order; no buffer when an instance has no wind data.
  explicit CAniBufferObject(const RenIncVector& instances);
  ~CAniBufferObject() override;
  CAniBufferObject(const CAniBufferObject&) = delete;
  CAniBufferObject& operator=(const CAniBufferObject&) = delete;

  // The values as texture coordinates of the unit (3 components); the
  // unit's array disabled without a buffer.
  void Bind(int unit);
  uint32_t GetID() const { return m_Buffer; }

  // The wind power of a vertex at distance d from the anchor; 0 (no motion)
  // for a radius or rigidity that is not above 0.
  static float WindPower(float distance, float radius, float rigidity);

 private:
  uint32_t m_Buffer = 0;
  CGLNameGeneration m_Names;
};

// Makes plain arrays indexed; the bake records' lightmap coordinates and vertex
// colours follow their vertices. Indexed geometry is left as it is.
void PrepareGeometryForUpload(SGGeometryTri& geometry);

// Disables the texture-coordinate array of a unit and makes client unit 0
// active again.
void DisableTexCoordArray(int unit);
void DisableSecondaryColorArray();
