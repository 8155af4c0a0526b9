#pragma once
// Water surfaces: each turns a height map (value noise or the FFT ocean)
// into a tiling normal-map texture; the scene's manager keeps the water
// settings, regenerates the surfaces when they change and advances them
// once per time step. Water materials sample the nearest surface's map.

#include <vector>

#include "api/IWaterSurfaceMan.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "render/water/Heightmap.h"
#include "foundation/params/WaterGenParam.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace WATER_ENGINE {

class iNormalmap : public Refobj {
 public:
  ~iNormalmap() override = default;
  virtual int Update() = 0;
  virtual SGTextureImage* GetTexture() = 0;
  virtual int GetSize() = 0;
  virtual void SetScale(float scale) = 0;
};

// Normals of a height map by finite differences (wrapping at the edges),
// packed into an RGB8 texture without mipmaps and re-uploaded on every
// Update.
class cNormalmapFDRaw : public iNormalmap {
 public:
  // The texture is made at once, named as a generated water map.
  cNormalmapFDRaw();
  ~cNormalmapFDRaw() override = default;

  // Keeps the map (not counted: the surface owns it) and sizes the texture
  // to it; 0 for a null map or one of size -1.
  int Bind(iHeightmap* map);
  // 1 central differences; any other value forward differences (0).
  void SetMode(int mode) { m_nMode = mode == 1 ? 1 : 0; }
  int GetMode() const { return m_nMode; }

  // Rebuilds the pixels from the heights and the GL texture from them; 0
  // without a height map or heights.
  int Update() override;
  SGTextureImage* GetTexture() override { return m_Texture.get(); }
  int GetSize() override { return m_nSize; }
  void SetScale(float scale) override { m_fScale = scale; }

 private:
  iHeightmap* m_pHeightmap = nullptr;
  ref_pointer<SGTextureImage> m_Texture;
  int m_nSize = -1;
  int m_nMode = 0;
  float m_fScale = 1.0f;
};

class CWaterSurface : public Refobj {
 public:
  CWaterSurface() = default;
  ~CWaterSurface() override = default;

  // Copies the record and rebuilds the height map (by its height mode; an
  // unknown mode keeps the old one) and a new normal map bound to it.
  void Generate(const WaterGenParam& param);
  // The height map's Update, then the normal map's.
  void Update(float time);

  iHeightmap* GetHeightmap() const { return m_Heightmap.get(); }
  iNormalmap* GetNormalmap() const { return m_Normalmap.get(); }
  const WaterGenParam& GetParam() const { return m_Param; }
  const VERTEX3D& GetPosition() const { return m_Position; }

 private:
  ref_pointer<iHeightmap> m_Heightmap;
  ref_pointer<iNormalmap> m_Normalmap;
  WaterGenParam m_Param;
  VERTEX3D m_Position;
};

class CWaterSurfaceMan : public Refobj, public TirvaneEngineAPI::IWaterSurfaceMan {
 public:
  explicit CWaterSurfaceMan(const WaterGenParam& param) : m_Param(param) {}
  ~CWaterSurfaceMan() override = default;

  // Adds the surface unless it is present already; null is ignored.
  void AddSurface(CWaterSurface* surface);
  // Stores the wind normalised in the ground plane, regenerates every
  // surface whose record differs from the manager's and advances them all
  // to the time (surfaces without maps are skipped).
  void Update(float time, const VERTEX3D& wind) override;
  // The surface nearest to the point (the first on ties); null when empty.
  CWaterSurface* FindNearestSurface(const VERTEX3D& point) const;
  // The normal map of the surface nearest to the origin; with no surface,
  // one is made from the manager's record first.
  SGTextureImage* GetWaterTexture() override;

  WaterGenParam& Param() { return m_Param; }
  WaterGenParam& GetGenParam() override { return m_Param; }
  const std::vector<ref_pointer<CWaterSurface>>& Surfaces() const { return m_Surfaces; }

 private:
  WaterGenParam m_Param;
  std::vector<ref_pointer<CWaterSurface>> m_Surfaces;
};

}  // namespace WATER_ENGINE
