#pragma once
// The scene's ground plane and sky dome, and three small context utilities
// that live with them: the reader of embedded PNG resources, the random
// normal map "randnormalmap" and the degree conversion.
//
// GL contract: UpdateGround, SetTexScale, the sky dome's cube-map and
// texture operations make no GL calls except LoadSkyTexture (uploads) and
// SkyDomMesh::Draw (immediate mode); both need the GL context current.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/Observer.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/materials/SGTextureImage.h"

class CCubeMap;
class SGAdvanceMaterial;
namespace TirvaneEngineAPI {
class IScene;
}

// ---- ground -----------------------------------------------------------------
// "Ground Node" with the material "GroundMaterial": a quad under the scene,
// refitted by every update, with planar texture coordinates anchored to the
// world.
class CGround : public SGRenderable {
 public:
  static constexpr float kMaxHalfSize = 1000000.0f;

  CGround();

  // Fits the quad (half-size clamped to kMaxHalfSize) at the scene's ground
  // height under the centre of its box and returns the instance to draw;
  // empty for a null scene or a geometry that is not a triangle geometry.
  ref_pointer<SGRenderableInstance> UpdateGround(TirvaneEngineAPI::IScene* scene, float halfSize);
  // uv = scale x (x, y) at every vertex; nothing without a material or a
  // triangle geometry.
  void SetTexScale(float scale);

  float m_fTexScale = 0.001f;     // texture units per world unit
  float m_fAppliedScale = 0.0f;   // the scale of the last update
  // While set, the next update keeps m_fTexScale, then clears it: a new
  // ground, and a ground whose scale was just read from a file.
  bool m_bKeepScale = true;
};

// ---- sky dome -----------------------------------------------------------------
// The ring geometry of a hemisphere (elevations in degrees).
struct SkyDomMesh {
  std::vector<float> m_Rings{-1.0f, 15.0f, 30.0f, 40.0f, 50.0f, 60.0f, 75.0f, 90.0f};
  int m_nSegments = 36;

  // Position and texture coordinate of ring j, segment k.
  void Vertex(int j, int k, const VERTEX3D& centre, float radius, VERTEX3D& position, VERTEX2D& uv) const;
  // One triangle strip over all ring pairs, in immediate mode.
  void Draw(const VERTEX3D& centre, float radius) const;
};

// Holds the sky material (its diffuse slot is the sky texture), the
// environment cube map and the dome mesh; observes its scene.
class CSkyDom : public CObserver, public Refobj {
 public:
  explicit CSkyDom(TirvaneEngineAPI::IScene* scene);
  ~CSkyDom() override;

  // A full reset (-1) replaces the cube map; other flags are ignored.
  void OnChange(DWORD flags) override;
  // Replaces the cube map by a new one of the old face size (32 without
  // one) and returns the size it took.
  int UpdateCubeMap();
  // The scene's texture of that name, or the file loaded, uploaded and
  // added to the scene's textures; empty when it cannot be loaded.
  ref_pointer<SGTextureImage> LoadSkyTexture(const std::string& name);
  CCubeMap* GetCubeMap() const;
  SGAdvanceMaterial* GetMaterial() const { return m_Material.get(); }
  // The sky texture slot (the material's diffuse texture).
  ref_pointer<SGTextureImage>& SkyTexture();
  TirvaneEngineAPI::IScene* GetScene() const { return m_pScene; }
  const SkyDomMesh& GetMesh() const { return m_Mesh; }

 private:
  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<CCubeMap> m_CubeMap;
  SkyDomMesh m_Mesh;
  TirvaneEngineAPI::IScene* m_pScene;
};

// ---- context utilities --------------------------------------------------------
// Copies the engine library's "PNG" resource of the id (low 16 bits) into a
// new array handed out through `buffer` (the caller frees it with delete[],
// also after a failure, when it has length 0) and returns its length, or -1
// when there is no such resource.
int LoadPNGResource(unsigned char** buffer, unsigned id);
// A new 512 x 512 RGB8 "randnormalmap": per texel (a, b, sqrt(1 - a^2 - b^2))
// from two draws of the engine's generator (0 where the root is negative).
// No GL object yet.
ref_pointer<SGTextureImage> BuildRandNormalMap();
float DegToRad(float degrees);
