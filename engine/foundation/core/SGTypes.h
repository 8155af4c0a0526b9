#pragma once
// Enumerations, flag words and reserved names shared by the scene graph and
// everything built on it.

#include <cstdint>

// Kind of an object hung on a scene-graph node.
enum Attatch_Type : int {
  ATT_LIGHT = 1,
  ATT_CLIP_PLANE = 2,
  ATT_REFLECT_PROBE = 3,
  ATT_SHADER_ANI_STATE = 4,
  ATT_HOT_SPOT = 5,
  ATT_SOUND = 6,
  ATT_CHARACTER = 7,
};

// Material components and texture slots.
enum ComponentMask : uint32_t {
  CM_DIFFUSE_COLOR = 0x1,
  CM_DIFFUSE_TEXTURE = 0x2,
  CM_SELFILLUM_TEXTURE = 0x8,
  CM_SELFILLUM_COLOR = 0x10,
  CM_NORMAL_MAP = 0x100,
};

// Material feature mask bits (a new material holds 64).
namespace MaterialFeature {
constexpr uint32_t kDiffuseTexture = 0x2;
constexpr uint32_t kSelfIllumTexture = 0x8;
constexpr uint32_t kSelfIllumColor = 0x10;
constexpr uint32_t kTransparent = 0x20;
constexpr uint32_t kSpecular = 0x40;
constexpr uint32_t kShininess = 0x80;
constexpr uint32_t kNormalMap = 0x100;
constexpr uint32_t kEnvReflection = 0x200;
constexpr uint32_t kPlaneReflection = 0x400;
constexpr uint32_t kWater = 0x800;
constexpr uint32_t kTexListDriver = 0x1000;
constexpr uint32_t kDefault = 64;
}  // namespace MaterialFeature

// Node flag word (a new node holds kLightmap).
namespace NodeFlag {
constexpr uint32_t kLightmap = 0x1;          // baked into a lightmap
constexpr uint32_t kAtlas = 0x2;             // smooth lightmap / atlas mark
constexpr uint32_t kVertexColor = 0x4;       // baked into vertex colours
constexpr uint32_t kHidden = 0x10;
constexpr uint32_t kNoClip = 0x20;           // not cut by clip planes
constexpr uint32_t kLocked = 0x40;
constexpr uint32_t kFaceCamera = 0x80;       // billboard turned toward the camera
constexpr uint32_t kFaceCameraReverse = 0x100;
constexpr uint32_t kImposter = 0x400;
constexpr uint32_t kNotCompFlipNM = 0x800;   // moving node; normals not compensated for mirroring
constexpr uint32_t kNoKD = 0x1000;           // left out of the kd tree and ray queries
constexpr uint32_t kFollowModel = 0x2000;    // track editor's "follow model" switch
constexpr uint32_t kDefault = kLightmap;
}  // namespace NodeFlag

// State bits of a renderable instance.
namespace RenIncStateMask {
constexpr uint32_t kDynamic = 0x1;
constexpr uint32_t kFadeOut = 0x2;
constexpr uint32_t kFaceCamera = 0x4;
constexpr uint32_t kFaceCameraReverse = 0x8;
constexpr uint32_t kNormalFlip = 0x10;
constexpr uint32_t kCulled = 0x20;
constexpr uint32_t kTexList = 0x40;
constexpr uint32_t kHidden = 0x100;
// Instances with any of these bits are never lightmapped.
constexpr uint32_t kNoLightmap = kDynamic | kFaceCamera | kFaceCameraReverse;
}  // namespace RenIncStateMask

// What a bake record stores (GetBakeInfoMode answers 0 for no record).
enum BakeInfoMode : int {
  BAKE_INFO_NONE = 0,
  BAKE_INFO_LIGHTMAP = 1,
  BAKE_INFO_VERTEX_COLOR = 2,
};

// Bake-mode word of a node path (SGNode::BakeMode).
namespace BakeModeBit {
constexpr int kLightmap = 0x1;
constexpr int kAtlas = 0x2;
constexpr int kVertexColor = 0x4;
constexpr int kNoKD = 0x1000;  // carried from the leaf's kNoKD flag
}  // namespace BakeModeBit

// Enumerations stored as int32; members numbered from 0 in listed order.
enum BumpMapMode : int32_t { BUMP_NONE = 0, BUMP_NORMAL_MAP, BUMP_HEIGHT_MAP };
enum REF_TEX_DETAIL : int32_t { REF_TEX_LOW = 0, REF_TEX_MEDIUM, REF_TEX_HIGH, REF_TEX_HIGHEST };
// How an area light lays its radiance samples: "Square" (divisions x
// divisions over the rectangle), "Horizontal" (a row along the width),
// "Vertical" (a row along the height).
enum SubDivMode : int32_t { SUBDIV_SQUARE = 0, SUBDIV_HORIZONTAL, SUBDIV_VERTICAL };

// Keys of the per-instance data map.
enum IncDataIndex : int {
  INC_DATA_ANI = 2,      // wind-animation data
  INC_DATA_REFLECT = 3,  // reflection probe link and cached normal
};

// Geometry attribute bits of SGGeometryTri::InitBuffer and friends.
namespace GeoAttr {
constexpr unsigned long kPosition = 0x1;
constexpr unsigned long kNormal = 0x2;
constexpr unsigned long kTangent = 0x8;
constexpr unsigned long kDiffuseCoord = 0x10;
constexpr unsigned long kIndex = 0x100;
}  // namespace GeoAttr

// Reserved names.
namespace SGNames {
inline constexpr const char* kUnnamed = "unnamed";
inline constexpr const char* kFlippedSuffix = "_bk";
inline constexpr const char* kAlwaysActiveAnimation = "AlwaysActivedAniName";
inline constexpr const char* kLeafMapPrefix = "LEAFMAP_TEXTURE{967420EA-A669-4cc9-8363-9AF374F8E666}";
inline constexpr const char* kWaterTexturePrefix = "WATER_TEXTURE{73F82BA1-4E9E-46d4-A556-6C386A9AEFCA}";
}  // namespace SGNames
