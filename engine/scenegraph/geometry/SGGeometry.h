#pragma once
// Geometry and its bake records.
//
//   BakeInfo       the bake record of one occurrence (node path) of a geometry
//   SGGeometry     name, box and the registry of bake records
//   SGGeometryTri  triangle geometry in plain or indexed arrays
//   helpers        flipped clones, normal alignment, lightmap UV lookup

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "platform/Guid.h"
#include "foundation/math/SGBoundingBox.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "foundation/core/SGTypes.h"

class SGNode;
class SGAdvanceMaterial;
class CVertexBufferObjects;

class BakeInfo : public Refobj {
 public:
  // Sizes the lightmap coordinates (mode 1) or the vertex colours (mode 2)
  // for vertexCount vertices.
  BakeInfo(const std::vector<SGNode*>& path, int vertexCount, int mode);

  // Sets the node path after loading (from a visitor's path).
  void BuildPath(const std::vector<SGNode*>& path) { m_NodePath = path; }
  void SetLightMapInfo(SGTextureImage* lightmap, const std::vector<VERTEX2D>& uv);
  VERTEX2D* LMUVPointer() { return m_LMUV.empty() ? nullptr : m_LMUV.data(); }
  std::vector<VERTEX2D>& LMUV() { return m_LMUV; }
  int LightMapUVSize() const { return static_cast<int>(m_LMUV.size()); }
  ref_pointer<SGTextureImage>& Lightmap() { return m_Lightmap; }
  PixelFloat* VtCoPointer() { return m_VertexColors.empty() ? nullptr : m_VertexColors.data(); }
  int VertexColorCount() const { return static_cast<int>(m_VertexColors.size() * sizeof(PixelFloat) / 16); }
  // Sum of the low 32 bits of the path's node pointers (identity hash,
  // never stored).
  uint32_t PathHash() const;

  int32_t m_Mode;                        // BakeInfoMode
  std::vector<SGNode*> m_NodePath;       // root first, renderable last
  std::vector<_GUID> m_NodePathGUIDs;    // filled by the scene file
  std::vector<VERTEX2D> m_LMUV;          // one per vertex of the plain-array geometry
  std::vector<PixelFloat> m_VertexColors;
  ref_pointer<SGTextureImage> m_Lightmap;
  void* m_pBakeGroup = nullptr;          // owning lightmap group, not owned
};

// Identity hash of a node path: the sum of the low 32 bits of its pointers.
uint32_t NodePathHash(const std::vector<SGNode*>& path);

class SGGeometry : public Refobj {
 public:
  using BakeInfoMap = std::multimap<uint32_t, ref_pointer<BakeInfo>>;

  SGGeometry() = default;
  ~SGGeometry() override = default;

  virtual int VertexCount() const = 0;
  virtual int PrimitiveCount() const = 0;
  // Recomputes the box from every vertex position.
  virtual void ReBuildBoundBox() = 0;
  virtual ref_pointer<SGGeometry> clone() const = 0;

  SGBoundingBox& BoundBox() { return m_BoundBox; }
  bool IsBoxValid() const { return m_BoundBox.IsValidate(); }

  // ---- bake records -------------------------------------------------------
  // Registers the record under the hash of its node path. A record that is
  // registered already moves to its new key; a record of the same non-empty
  // path is replaced. Records without a path (read from a file) are kept
  // side by side until they get one.
  void AddBakeInfo(ref_pointer<BakeInfo> info);
  // After a renumbering of the vertices (new vertex v was old vertex
  // sourceOf[v]): the lightmap UVs and vertex colours of every record follow.
  void RemapBakeRecords(const std::vector<uint32_t>& sourceOf, size_t oldVertexCount);
  BakeInfo* GetBakInfo(const std::vector<SGNode*>& path);
  BakeInfo* GetOrCreateBakInfo(const std::vector<SGNode*>& path, int mode);
  void RemoveBakInfo(const std::vector<SGNode*>& path);
  void ClearBakeInfo() {
    m_BakeInfos.clear();
    m_BakeEntries.clear();
  }
  // Changed only through the calls above.
  const BakeInfoMap& BakeInfos() const { return m_BakeInfos; }

  // Vertex index -> the triangles using it, as one flat table: the
  // triangles of vertex v are triangles[offsets[v]] .. triangles[offsets[v + 1] - 1],
  // in ascending order.
  struct VertexTriangles {
    std::vector<uint32_t> offsets;  // VertexCount() + 1 entries once built
    std::vector<uint32_t> triangles;
    size_t Count(uint32_t v) const { return v + 1 < offsets.size() ? offsets[v + 1] - offsets[v] : 0; }
    const uint32_t* Of(uint32_t v) const { return triangles.data() + (v + 1 < offsets.size() ? offsets[v] : 0); }
  };
  // Built on first use.
  const VertexTriangles& GetOrCreateVTMap();
  // Vertex index -> sample position (the vertex position); built on first use.
  const std::vector<VERTEX3D>& GetOrCreateSampleMap();
  void ClearVTMap() { m_VTMap = VertexTriangles(); }
  void ClearSampleMap() { m_SampleMap.clear(); }

  // Makes the geometry fit the material: box-mapped texture coordinates
  // when the material has a texture and the geometry none, tangents when it
  // uses a normal map and the geometry has none. True when something was
  // generated.
  bool VerifyCoords(SGAdvanceMaterial* material);

  std::string m_Name;

 protected:
  virtual unsigned CornerIndex(unsigned corner) const = 0;
  virtual VERTEX3D Position(unsigned vertex) const = 0;

  SGBoundingBox m_BoundBox;
  BakeInfoMap m_BakeInfos;
  // Where each record sits in m_BakeInfos (its key may be an older path's).
  std::unordered_map<BakeInfo*, BakeInfoMap::iterator> m_BakeEntries;
  VertexTriangles m_VTMap;
  std::vector<VERTEX3D> m_SampleMap;

 private:
  void EraseBakeEntry(BakeInfoMap::iterator it);
  void InsertBakeEntry(const ref_pointer<BakeInfo>& info);
};

class SGGeometryTri : public SGGeometry {
 public:
  SGGeometryTri() = default;
  // Copies name, buffers and box; the bake records stay with the original.
  SGGeometryTri(const SGGeometryTri& other);

  VERTEX3D* VertexBuffer() { return m_Vertices.empty() ? nullptr : m_Vertices.data(); }
  VERTEX3D* NormalBuffer() { return m_Normals.empty() ? nullptr : m_Normals.data(); }
  VERTEX3D* TangentBuffer() { return m_Tangents.empty() ? nullptr : m_Tangents.data(); }
  VERTEX2D* DiffuseCoordBuffer() { return m_DiffuseCoords.empty() ? nullptr : m_DiffuseCoords.data(); }
  uint32_t* IndexBuffer() { return m_Indices.empty() ? nullptr : m_Indices.data(); }
  bool bIndexed() const { return !m_Indices.empty(); }
  int IndexCount() const { return static_cast<int>(m_Indices.size()); }
  int VertexCount() const override { return static_cast<int>(m_Vertices.size()); }
  // Triangles: a third of the indices, or of the vertices of plain arrays.
  int PrimitiveCount() const override;
  // The vertex of corner position i (i itself for plain arrays).
  uint32_t Index(unsigned i) const { return bIndexed() ? m_Indices[i] : i; }
  int NormalCount() const { return static_cast<int>(m_Normals.size()); }
  int TangentCount() const { return static_cast<int>(m_Tangents.size()); }
  int DiffuseCoordCount() const { return static_cast<int>(m_DiffuseCoords.size()); }

  std::vector<VERTEX3D>& Vertices() { return m_Vertices; }
  std::vector<VERTEX3D>& Normals() { return m_Normals; }
  std::vector<VERTEX3D>& Tangents() { return m_Tangents; }
  std::vector<VERTEX2D>& DiffuseCoords() { return m_DiffuseCoords; }
  std::vector<uint32_t>& Indices() { return m_Indices; }

  // Allocates (zeroed) the arrays selected by the GeoAttr bits for count
  // entries; 0x100 sizes the index array.
  void InitBuffer(unsigned long mask, unsigned count);
  // Replaces a three-component buffer (positions, normals or tangents); an
  // empty list leaves the geometry without that attribute.
  void SetBuffer3D(unsigned long mask, const std::vector<VERTEX3D>& values);

  // Merges vertices equal in every attribute, and in every bake record's
  // lightmap UV and vertex colour, into one indexed geometry.
  void ConvertToIndexed();
  // Expands an indexed geometry into per-corner arrays; no effect on plain
  // arrays. Both renumber the bake records' per-vertex values with the
  // vertices.
  void ConvertToArrays();
  // Tangents from positions, normals and diffuse coordinates (per-triangle
  // UV derivatives summed per vertex, made orthogonal to the normal); false
  // when an input is missing.
  bool UpdateTangent();
  void ScaleUV(float factor);
  // Corner values of a three-component attribute (GeoAttr kPosition,
  // kNormal or kTangent) of triangle tri; false for a missing attribute or a
  // triangle out of range.
  bool Att3DByTri(int tri, unsigned long mask, VERTEX3D& a, VERTEX3D& b, VERTEX3D& c) const;
  // Total triangle area in object space.
  float Area() const;
  ref_pointer<SGGeometry> clone() const override;
  // The geometry uploaded into GL buffer objects (the renderer's; needs the
  // GL context current).
  ref_pointer<CVertexBufferObjects> GenerateVBO();
  // Corners of every triangle lying within tolerance of the plane through
  // triangle tri's first corner with the normalised sum of its vertex normals.
  std::vector<VERTEX3D> GetFacesOnSamePlane(int tri) const;
  void ReBuildBoundBox() override;
  // Diffuse texture coordinates by box mapping: each chart of the lightmap
  // box unwrapper gets its flat world coordinates, measured from the chart's
  // lower corner. The geometry becomes plain arrays; it must be held by a
  // counted reference. E_FAIL while no unwrapper is installed.
  HRESULT BoxMapUV();
  // Moves every position by offset.
  void Translate(const VERTEX3D& offset);

 protected:
  unsigned CornerIndex(unsigned corner) const override { return Index(corner); }
  VERTEX3D Position(unsigned vertex) const override { return m_Vertices[vertex]; }

 private:
  std::vector<VERTEX3D> m_Vertices;
  std::vector<VERTEX3D> m_Normals;
  std::vector<VERTEX3D> m_Tangents;
  std::vector<VERTEX2D> m_DiffuseCoords;
  std::vector<uint32_t> m_Indices;
};

// The triangle geometry of a geometry pointer, or null.
inline SGGeometryTri* AsGeometryTri(SGGeometry* g) { return dynamic_cast<SGGeometryTri*>(g); }

// A clone named with "_bk" appended, with reversed winding (the second and
// third corner of every triangle swapped, with all their attributes) and
// negated normals; null for a null or non-triangle geometry. The caller owns
// the new geometry (count 0).
SGGeometry* BuildFlipTriRenderable(SGGeometry* geometry);

// Carries each triangle by m and negates every vertex normal that points
// away from its face.
void AlignNormalsToFaces(SGGeometryTri* geometry, const MATH_LIB::Matrixd& m);

// Lightmap coordinate at barycentric weights (x, y, z for the three
// corners) of triangle tri, from the record's coordinates; (0, 0) when the
// record does not cover the triangle.
VERTEX2D ComputeBkUVByBaryCoord(const VERTEX3D& bary, BakeInfo* info, SGGeometry* geometry, int tri);
