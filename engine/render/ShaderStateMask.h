#pragma once
// The shader-state mask: the 32-bit word that picks an effect variant.
//
// It is assembled from three parts: the material part (StateFromMaterial),
// the local part of one instance (SGLocalState: the material part plus
// instance bits; the key of the state graph's effect level), and the global
// part added at draw time from the frame's render state
// (StateFromGStateLState; the full mask keys the variant cache).

#include <cstdint>
#include <vector>

#include "foundation/core/Refobj.h"

class SGAdvanceMaterial;
class SGGeometry;
class BakeInfo;
class IAttatchInc;
class CIncData;

namespace TirvaneEngineAPI {
class IShaderState;
}

// The mask bits, with the effect defines that the geometry effects write.
namespace ShaderStateBit {
constexpr uint32_t kDiffuseMap = 0x1;           // bUseDiffuseMap
constexpr uint32_t kLightMap = 0x2;             // bUseLightMap
constexpr uint32_t kSelfIllumMap = 0x4;         // bUSeSelfilluminMap
constexpr uint32_t kNormalMap = 0x8;            // bUseNMMap
constexpr uint32_t kEnvMap = 0x10;              // bUseEnvMap
constexpr uint32_t kSpecular = 0x20;            // bComputeSpecular
constexpr uint32_t kReflectPlane = 0x40;        // bUseReflectPlane
constexpr uint32_t kWaterWave = 0x80;           // bUseWaterWave
constexpr uint32_t kWindAnimated = 0x100;       // bWindAnimated
constexpr uint32_t kSelfIllumColor = 0x200;     // (no define)
constexpr uint32_t kMatChannel = 0x400;         // bMatChannel
constexpr uint32_t kCloudShadow = 0x1000;       // (no define)
constexpr uint32_t kFog = 0x20000;              // (no define)
constexpr uint32_t kSkeletalAni = 0x40000;      // bUseSkeletalAni
constexpr uint32_t kGBufferAANMDe = 0x800000;   // GBufferModeAANMDe
// Vertex colours in the local part; in the full mask also the soft-shadow
// (PCF) switch, which shares the value.
constexpr uint32_t kVertexColor = 0x1000000;    // bUseVertexColor (see kBakedVertexColor)
constexpr uint32_t kFaceCamera = 0x2000000;     // bFaceCamera
// Full mask only: the instance's baked vertex colours survived the light-map
// switch. The geometry effects read vertex colours (write bUseVertexColor)
// only with this bit, so the soft-shadow switch never makes geometry without
// baked colours read a colour stream that is not there.
constexpr uint32_t kBakedVertexColor = 0x4000000;
constexpr uint32_t kSunLight = 0x10000000;      // bUseSunLight
constexpr uint32_t kParallelProj = 0x20000000;  // bParallelProj
constexpr uint32_t kShadowMap = 0x80000000;     // (no define)
// What the shadow-map variant of an effect keeps.
constexpr uint32_t kShadowMapVariant = kDiffuseMap | kWindAnimated | kSkeletalAni;
}  // namespace ShaderStateBit

// The material part; 0 for a null material.
uint32_t StateFromMaterial(SGAdvanceMaterial* material);
// Every bit the material part can set (0x2FD).
uint32_t AllMaterialState();
// The full mask of a local part under the frame's render state.
uint32_t StateFromGStateLState(const TirvaneEngineAPI::IShaderState& state, uint32_t local);
// True when a variant of the full mask reads the baked vertex-colour stream.
inline bool MaskReadsVertexColors(uint32_t fullMask) { return (fullMask & ShaderStateBit::kBakedVertexColor) != 0; }

// The render state of one instance as the state graph files it; built on the
// stack for one filing. Holds a reference on every object it names.
class SGLocalState {
 public:
  using ClipList = std::vector<ref_pointer<IAttatchInc>>;

  // Takes over the clip planes (clips is left empty) and computes the opaque
  // flag and the local part of the mask.
  SGLocalState(SGAdvanceMaterial* material, SGGeometry* geometry, Refobj* reflectProbe, ClipList& clips,
               CIncData* animation, bool dynamic, bool fadeOut, BakeInfo* bakeInfo, bool faceCamera,
               bool normalFlip, bool texList, float depthOffset, bool multiInstance);
  virtual ~SGLocalState() = default;

  // Same clip planes, material, probe and geometry, same normal flip, and
  // animation data of equal scale, centre and radius (or the same object,
  // both none included).
  virtual bool operator==(const SGLocalState& other) const;

  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<Refobj> m_ReflectProbe;
  ref_pointer<SGGeometry> m_Geometry;
  ref_pointer<BakeInfo> m_BakeInfo;
  float m_DepthOffset;
  uint8_t m_bOpaque = 1;
  ClipList m_Clips;
  uint8_t m_bNormalFlip;
  uint8_t m_bDynamic;
  uint8_t m_bFadeOut;
  uint8_t m_bFaceCamera;
  uint8_t m_bTexList;
  ref_pointer<CIncData> m_Animation;
  uint8_t m_bMultiInstance;
  uint32_t m_Mask = 0;
};
