#pragma once
// What the unwrapper, the chart packer and the per-texel builders see of a
// lightmapped object: triangles and vertices in object space, the world
// transform, vertex normals, lightmap UVs (read and write) and the colours
// of its material at a point of a triangle.
//
//   LightMapedModel           the interface (plain arrays: triangle t owns
//                             vertices 3t, 3t + 1, 3t + 2)
//   LightMapedModel_RavelSG   over one renderable instance of the scene
//                             graph; its UV array is the instance's bake
//                             record (BakeInfo) or, without one, the
//                             geometry's diffuse texture coordinates
//
// Results are 0 or E_FAIL. Threads: localToWorld, localToWorldDir,
// getTriangleVertex, getTriangleUV, getVertexNormal and the three samplers
// only read and may run on many threads at once once lockTextures has
// pinned the textures; everything else runs on one thread.

#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/MemManager.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

namespace LightMapData {
class CLMDataSetColor;
class CLMDataSetFloat;
}  // namespace LightMapData

class BakeInfo;
class CLightMapInfo;
class SGAdvanceMaterial;
class SGGeometryTri;
class SGRenderableInstance;

class LightMapedModel : public Refobj {
 public:
  using LockerList = std::vector<ref_pointer<CMemObjLocker>>;

  ~LightMapedModel() override = default;

  virtual int getTriangleCount() = 0;
  virtual int getVertexCount() = 0;
  virtual HRESULT getVertex(int index, VERTEX3D* out) = 0;
  virtual HRESULT getVertexUV(int index, VERTEX2D* out) = 0;
  virtual HRESULT getTriangleVertex(int tri, VERTEX3D* a, VERTEX3D* b, VERTEX3D* c) = 0;
  virtual HRESULT getTriangleUV(int tri, VERTEX2D* a, VERTEX2D* b, VERTEX2D* c) = 0;
  virtual HRESULT setTriangleUV(int tri, VERTEX2D a, VERTEX2D b, VERTEX2D c) = 0;
  virtual HRESULT setVertexUV(int index, VERTEX2D uv) = 0;
  virtual HRESULT setVertex(int index, const VERTEX3D* p) = 0;
  virtual HRESULT reservedA() = 0;
  virtual HRESULT reservedB() = 0;
  virtual HRESULT localToWorld(const VERTEX3D* in, VERTEX3D* out) = 0;
  virtual HRESULT worldToLocal(const VERTEX3D* in, VERTEX3D* out) = 0;
  // A direction: the translation is left out (the divide by w is kept).
  virtual HRESULT localToWorldDir(const VERTEX3D* in, VERTEX3D* out) = 0;
  // The object-space normal; with the flip state set, turned to the side its
  // triangle faces in the world (the world-space winding, turned round where
  // the world matrix mirrors).
  virtual HRESULT getVertexNormal(int index, VERTEX3D* out) = 0;
  virtual HRESULT setVertexNormal(int index, const VERTEX3D* n) = 0;
  virtual HRESULT initNormalBuffer(int count) = 0;
  // Material colours at barycentric weights (corners 0, 1, 2 in x, y, z).
  virtual HRESULT sampleSelfIllum(int tri, const VERTEX3D* bary, PixelFloat* out) = 0;
  virtual HRESULT sampleDiffuse(int tri, const VERTEX3D* bary, PixelFloat* out) = 0;
  virtual HRESULT sampleAlpha(int tri, const VERTEX3D* bary, unsigned char* out) = 0;
  // Pins the textures the samplers read (componentMask: 8 self-illumination,
  // 2 diffuse, 0x100 normal map) and the lightmap of the instance's bake
  // record, appending a locker for each to the list.
  virtual HRESULT lockTextures(int componentMask, LockerList* lockers) = 0;

  // ---- per-texel bake input (lightmap/input/TexelFill.cpp) ----------------
  // The model's triangles rasterised into a lightmap record by their UVs,
  // in triangle order (a later triangle's write wins). A texel is covered
  // when its centre lies strictly inside a triangle. Each returns 0; a
  // record that is not initialised gets nothing.
  //
  // Covered texels: state 1, world position (band 4), unit normal (8),
  // opacity (64) and, with withSelfIllum, emission (1); m_nTexelCount
  // counts every (texel, triangle) hit. Runs on all OpenMP threads.
  long FillPosNM(CLightMapInfo& info, bool withSelfIllum);
  // FillPosNM of every model in order, in one parallel pass (the same
  // result, without a pass per model).
  static long FillPosNMAll(const std::vector<LightMapedModel*>& models, CLightMapInfo& info, bool withSelfIllum);
  // World area per covered texel: each triangle's area divided among the
  // texels it covers, into texelArea; *totalArea sums the triangle areas.
  // A triangle whose UVs cannot be read is skipped; the first such failure
  // is returned (the other triangles are written).
  long buildPerPixelData(CLightMapInfo& info, LightMapData::CLMDataSetFloat& texelArea, double* totalArea);
  // The same for the triangles [firstTriangle, endTriangle) only (clamped
  // to the model's), their areas added to *totalArea: consecutive ranges
  // give what the whole call gives.
  long buildPerPixelDataPart(CLightMapInfo& info, LightMapData::CLMDataSetFloat& texelArea, int firstTriangle,
                             int endTriangle, double* totalArea);
  // The following three write only covered texels (state not 0) whose
  // centre lies inside the triangle; a UV failure as above.
  // Diffuse reflectance into colour; state back to 1.
  long FillDiffuseCo(CLightMapInfo& info, LightMapData::CLMDataSetColor& colour);
  // The same for the triangles [firstTriangle, endTriangle) only, as above.
  long FillDiffuseCoPart(CLightMapInfo& info, LightMapData::CLMDataSetColor& colour, int firstTriangle,
                         int endTriangle);
  // Opacity into band 64 (made when missing); states unchanged.
  long FillAlpha(CLightMapInfo& info);
  // Emission into band 1; state back to 1.
  long FillSelfIllum(CLightMapInfo& info);
  // The two of every model, the textures pinned once per geometry and
  // material.
  static long FillAlphaAll(const std::vector<LightMapedModel*>& models, CLightMapInfo& info);
  static long FillSelfIllumAll(const std::vector<LightMapedModel*>& models, CLightMapInfo& info);

  float m_fEstArea = 0.0f;  // estimated world surface area
  int m_nMapHeight = 0;     // rows of the lightmap being filled
  int m_nMapWidth = 0;      // columns of that lightmap
};

class LightMapedModel_RavelSG : public LightMapedModel {
 public:
  // Counted references to the non-null objects. The geometry is turned
  // into plain arrays; a bake record's UV array is sized to the vertex count
  // (entries (0, 0)) when it holds another number; without a record the
  // geometry gets diffuse coordinates when it has none.
  LightMapedModel_RavelSG(SGGeometryTri* geometry, BakeInfo* info, const MATH_LIB::Matrixd& world,
                          SGAdvanceMaterial* material, bool normalFlip);
  // Drops the bake record's owning-group link.
  ~LightMapedModel_RavelSG() override;

  // The adapter a lightmap group makes for an instance: its triangle
  // geometry, its bake record in lightmap mode (created when missing) when
  // withBakeInfo is set, its world matrix, its renderable's material and
  // its normal-flip state. Null when the instance has no triangle geometry.
  static ref_pointer<LightMapedModel_RavelSG> ForInstance(SGRenderableInstance& instance, bool withBakeInfo);

  int getTriangleCount() override;
  int getVertexCount() override;
  HRESULT getVertex(int index, VERTEX3D* out) override;
  HRESULT getVertexUV(int index, VERTEX2D* out) override;
  HRESULT getTriangleVertex(int tri, VERTEX3D* a, VERTEX3D* b, VERTEX3D* c) override;
  HRESULT getTriangleUV(int tri, VERTEX2D* a, VERTEX2D* b, VERTEX2D* c) override;
  HRESULT setTriangleUV(int tri, VERTEX2D a, VERTEX2D b, VERTEX2D c) override;
  HRESULT setVertexUV(int index, VERTEX2D uv) override;
  HRESULT setVertex(int index, const VERTEX3D* p) override;
  HRESULT reservedA() override { return 0; }
  HRESULT reservedB() override { return 0; }
  HRESULT localToWorld(const VERTEX3D* in, VERTEX3D* out) override;
  HRESULT worldToLocal(const VERTEX3D* in, VERTEX3D* out) override;
  HRESULT localToWorldDir(const VERTEX3D* in, VERTEX3D* out) override;
  HRESULT getVertexNormal(int index, VERTEX3D* out) override;
  HRESULT setVertexNormal(int index, const VERTEX3D* n) override;
  HRESULT initNormalBuffer(int count) override;
  HRESULT sampleSelfIllum(int tri, const VERTEX3D* bary, PixelFloat* out) override;
  HRESULT sampleDiffuse(int tri, const VERTEX3D* bary, PixelFloat* out) override;
  HRESULT sampleAlpha(int tri, const VERTEX3D* bary, unsigned char* out) override;
  HRESULT lockTextures(int componentMask, LockerList* lockers) override;

  SGGeometryTri* GetGeometry() const { return m_pGeometry.get(); }
  BakeInfo* GetBakeInfo() const { return m_pBakeInfo.get(); }
  SGAdvanceMaterial* GetMaterial() const { return m_pMaterial.get(); }
  const MATH_LIB::Matrixd& GetWorldMatrix() const { return m_matWorld; }
  bool bNormalFlip() const { return m_bNormalFlip; }

 private:
  // The UV array (the record's or the diffuse coordinates) and its length.
  VERTEX2D* UVs(int& count);

  ref_pointer<SGAdvanceMaterial> m_pMaterial;
  ref_pointer<BakeInfo> m_pBakeInfo;
  ref_pointer<SGGeometryTri> m_pGeometry;
  MATH_LIB::Matrixd m_matWorld;
  bool m_bNormalFlip;
  MATH_LIB::Matrixd m_matWorldInverse;
};
