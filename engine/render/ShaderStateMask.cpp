#include "render/ShaderStateMask.h"

#include "objects/AttachmentIndex.h"
#include "render/IShaderState.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using namespace ShaderStateBit;

namespace {

// 0.27 R + 0.67 G + 0.06 B, summed in double and stored as float: the
// comparisons below depend on that rounding (0.05 as a float lies above 0.05).
float Luminance(float r, float g, float b) { return static_cast<float>(0.27 * r + 0.67 * g + 0.06 * b); }

bool SameAnimation(CIncData* a, CIncData* b) {
  if (a == b) return true;
  auto* wa = dynamic_cast<CIncAniDatas*>(a);
  auto* wb = dynamic_cast<CIncAniDatas*>(b);
  if (wa == nullptr || wb == nullptr) return false;
  return wa->m_fScale == wb->m_fScale && wa->m_Center[0] == wb->m_Center[0] && wa->m_Center[1] == wb->m_Center[1] &&
         wa->m_Center[2] == wb->m_Center[2] && wa->m_fRadius == wb->m_fRadius;
}

}  // namespace

uint32_t StateFromMaterial(SGAdvanceMaterial* m) {
  if (m == nullptr) return 0;
  const uint32_t features = m->m_FeatureMask;
  const unsigned long bands = m->m_TexListDriver ? m->m_TexListDriver->QueryActivedBands() : 0;
  uint32_t mask = 0;
  if ((features & MaterialFeature::kDiffuseTexture) || (bands & CM_DIFFUSE_TEXTURE)) mask |= kDiffuseMap;
  const float* si = m->m_SelfIllumColor;
  if (m->m_SelfIllumIntensity * Luminance(si[0], si[1], si[2]) > 0.0f) mask |= kSelfIllumColor;
  if ((features & MaterialFeature::kSelfIllumTexture) || (bands & CM_SELFILLUM_TEXTURE)) mask |= kSelfIllumMap;
  const PixelFloat& sp = m->m_SpecularColor;
  if (static_cast<double>(Luminance(sp.r, sp.g, sp.b)) > 0.05) mask |= kSpecular;
  const int bump = static_cast<int>(m->m_BumpMode);
  if ((features & MaterialFeature::kNormalMap) && bump >= 0 && bump <= 2) mask |= kNormalMap;
  if (features & MaterialFeature::kEnvReflection) mask |= kEnvMap;
  if (features & MaterialFeature::kPlaneReflection) mask |= kReflectPlane;
  if (features & MaterialFeature::kWater) mask |= kWaterWave;
  return mask;
}

uint32_t AllMaterialState() {
  return kDiffuseMap | kSelfIllumMap | kNormalMap | kEnvMap | kSpecular | kReflectPlane | kWaterWave |
         kSelfIllumColor;
}

uint32_t StateFromGStateLState(const TirvaneEngineAPI::IShaderState& state, uint32_t local) {
  const TirvaneEngineAPI::RenderSwitchBlock& s = state.m_Switches;
  auto keepIf = [&local](uint32_t bit, bool on) { local = (local & bit) && on ? (local | bit) : (local & ~bit); };
  if (s.m_Sun) local |= kSunLight;
  if (s.m_ParallelProjection) local |= kParallelProj;
  keepIf(kWindAnimated, s.m_Wind != 0);
  keepIf(kLightMap, s.m_LightMap != 0);
  keepIf(kVertexColor, s.m_LightMap != 0);
  if (local & kVertexColor) local |= kBakedVertexColor;
  if (s.m_ShadowMap) local |= kShadowMap;
  if (s.m_SoftShadow) local |= kVertexColor;
  if (s.m_FogDensity > 0.0f) local |= kFog;
  if (s.m_CloudShadow) local |= kCloudShadow;
  if (state.m_PassMode == 2) local |= kGBufferAANMDe;
  return local;
}

// ---- SGLocalState ---------------------------------------------------------------

SGLocalState::SGLocalState(SGAdvanceMaterial* material, SGGeometry* geometry, Refobj* reflectProbe, ClipList& clips,
                           CIncData* animation, bool dynamic, bool fadeOut, BakeInfo* bakeInfo, bool faceCamera,
                           bool normalFlip, bool texList, float depthOffset, bool multiInstance)
    : m_Material(material),
      m_ReflectProbe(reflectProbe),
      m_Geometry(geometry),
      m_BakeInfo(bakeInfo),
      m_DepthOffset(depthOffset),
      m_bNormalFlip(normalFlip),
      m_bDynamic(dynamic),
      m_bFadeOut(fadeOut),
      m_bFaceCamera(faceCamera),
      m_bTexList(texList),
      m_Animation(animation),
      m_bMultiInstance(multiInstance) {
  m_Clips.swap(clips);
  clips.clear();
  if (!material) return;
  if (faceCamera) m_Mask |= kFaceCamera;
  if (animation) m_Mask |= kWindAnimated;
  if (bakeInfo) {
    if (bakeInfo->m_Lightmap) m_Mask |= kLightMap;
    if (bakeInfo->VertexColorCount() > 0) m_Mask |= kVertexColor;
  }
  if ((material->m_FeatureMask & MaterialFeature::kTransparent) && material->m_Color[3] < 1.0f) m_bOpaque = 0;
  m_Mask |= StateFromMaterial(material);
}

bool SGLocalState::operator==(const SGLocalState& o) const {
  return IsSameAttIncList(m_Clips, o.m_Clips) && m_Material == o.m_Material && m_ReflectProbe == o.m_ReflectProbe &&
         m_Geometry == o.m_Geometry && m_bNormalFlip == o.m_bNormalFlip &&
         SameAnimation(m_Animation.get(), o.m_Animation.get());
}

