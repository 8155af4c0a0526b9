// The composition of a lightmap group's bands into its lightmap texture and
// the texture's hand-over to the instances; the material fills of all models.

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <new>

#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/text/ResourceStrings.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/data/TexelLoops.h"
#include "lightmap/input/BakedLightSwitch.h"
#include "lightmap/input/RadLMGroup.h"
#include "platform/GLPlatformContext.h"
#include "platform/MessageBox.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureHelpers.h"
#include "scenegraph/materials/TextureMap.h"

namespace RavelPipeline {

using LightMapData::CLMDataSetColor;
using LightMapData::CLMDataSetFloat_BYTE;

namespace {
constexpr unsigned kStrGenerateFailed = 124;
constexpr unsigned kStrFailed = 125;

CLMDataSetColor* ColourBand(CLightMapInfo* record, int band) {
  return dynamic_cast<CLMDataSetColor*>(record->GetBand(band));
}

// The composition's temporary sets live in memory only: the memory manager
// neither registers nor pages them, so a composition may run beside the
// threads of a parallel region.
constexpr bool kTemporaryPageable = false;

// A copy of the band (its texels, size and pixel states) for the composition.
template <class Set>
ref_pointer<Set> TemporaryCopy(Set& band) {
  ref_pointer<Set> copy = new Set(band.Width(), band.Height(), band.GetPixelStateSet(), kTemporaryPageable);
  copy->CopyFrom(band);
  return copy;
}

// acc += band x power on a temporary copy.
void AddScaled(CLMDataSetColor& acc, CLMDataSetColor& band, float power) {
  ref_pointer<CLMDataSetColor> copy = TemporaryCopy(band);
  *copy *= power;
  acc += *copy;
}
}  // namespace

namespace {
// The first part of a composition: the texture allocated and its light
// black; false without settings or record. The bands are summed by
// SumNextBand.
bool BeginComposition(RadLMGroup::Composition& pending, int width, int height, BakingParam* settings,
                      CLightMapInfo* record, CLMDataSetColor* bandA, CLMDataSetColor* bandB, float powerA, float powerB,
                      CLMDataSetFloat_BYTE* ao, bool final) {
  pending = RadLMGroup::Composition();
  if (!settings || !record || !record->m_pPixelState) return false;
  ref_pointer<SGTextureImage> image = new SGTextureImage(true, GL_TEXTURE_2D);
  TextureMap* map = image->GetTextureMap();
  if (!map || map->AllocByInternalFormat(settings->GenOutTextureFormatByMask(), width, height) != 0) return false;
  UpdateLockers(&pending.lockers, map);
  // Black, as a fresh pageable colour set starts.
  ref_pointer<CLMDataSetColor> acc = new CLMDataSetColor(width, height, record->m_pPixelState.get(), kTemporaryPageable);
  {
    const LightMapData::CTexelView<PixelFloat_RGBLogLuv> texels = acc->Lock();
    LightMapData::ForEachTexel(texels, [](PixelFloat_RGBLogLuv& c) { c = g_LogLuvBlack; });
  }
  pending.image = image;
  pending.light = acc;
  pending.bandA = bandA;
  pending.bandB = bandB;
  pending.powerA = powerA;
  pending.powerB = powerB;
  pending.ao = ao;
  pending.settings = settings;
  pending.record = record;
  pending.final = final;
  return true;
}
}  // namespace

bool RadLMGroup::SumNextBand(Composition& pending) {
  if (!pending.light) return false;
  // Parts: band 128 added to band B, band A, band B, the alpha.
  for (;;) {
    switch (pending.summed++) {
      case 0:
        if (!pending.second) continue;
        pending.sum = TemporaryCopy(*pending.second);
        *pending.sum += *pending.bandB;
        pending.bandB = pending.sum.get();
        return true;
      case 1:
        if (!pending.bandA) continue;
        AddScaled(*pending.light, *pending.bandA, pending.powerA);
        return true;
      case 2:
        if (!pending.bandB) continue;
        AddScaled(*pending.light, *pending.bandB, pending.powerB);
        return true;
      case 3:
        if (!pending.ao) continue;
        pending.alpha = TemporaryCopy(*pending.ao);
        if (pending.settings->ShadowThickness < 1.0f) *pending.alpha *= pending.settings->ShadowThickness;
        pending.alpha->Invert();
        return true;
      default:
        pending.summed = 4;
        pending.sum = nullptr;
        return false;
    }
  }
}

ref_pointer<SGTextureImage> RadLMGroup::EndComposition(Composition& pending) {
  if (!pending.image || !pending.light) return nullptr;
  while (SumNextBand(pending)) {
  }
  TextureMap* map = pending.image->GetTextureMap();
  BakingParam* settings = pending.settings;
  CLightMapInfo* record = pending.record;
  CLMDataSetColor* acc = pending.light.get();
  acc->WriteToTexture(map, settings, pending.alpha.get());
  const PixelFloat average = acc->GetAverage();
  if (pending.final) {
    // Gaps between charts take the light of one chart, not a mix of both.
    const LightMapData::CTexelSurfaces surfaces = record->Surfaces();
    acc->Dilate(map, &average, settings->DilatePasses, &surfaces);
  } else {
    acc->FillInvalidTexels(map, &average);
  }
  if (record->m_bInited) record->FillReservedCorner(*map, average);
  map->SetModify(true);
  ref_pointer<SGTextureImage> image = pending.image;
  pending = Composition();
  return image;
}

ref_pointer<SGTextureImage> RadLMGroup::ComposeLightMap(BakingParam* settings, CLightMapInfo* record, CLMDataSetColor* bandA,
                                            CLMDataSetColor* bandB, float powerA, float powerB,
                                            CLMDataSetFloat_BYTE* ao, bool final) {
  Composition pending;
  if (!BeginComposition(pending, GetWidth(), GetHeight(), settings, record, bandA, bandB, powerA, powerB, ao, final))
    return nullptr;
  return EndComposition(pending);
}

void RadLMGroup::FailComposition() {
  MessageBoxA(nullptr, EngineString(kStrGenerateFailed).c_str(), EngineString(kStrFailed).c_str(), MB_OK);
  m_bDisabled = true;
  throw this;
}

bool RadLMGroup::StartComposition(Composition& pending, BakingParam* settings, CLightMapInfo* record, bool final,
                                  int mask) {
  pending = Composition();
  if (m_Instances.empty() || !settings || !record) return false;
  CLMDataSetColor* bandA = (mask & 1) ? ColourBand(record, 1) : nullptr;
  float powerA = bandA ? settings->DIPower : 1.0f;
  CLMDataSetColor* bandB = (mask & 2) ? ColourBand(record, 2) : nullptr;
  float powerB = bandB ? settings->GIPower : 1.0f;
  // Band 128 is added to band 2 (summed by SumNextBand), or stands in for
  // it, or alone for band 1.
  CLMDataSetColor* second = nullptr;
  if (CLMDataSetColor* gi = (mask & 128) ? ColourBand(record, 128) : nullptr) {
    if (bandA) {
      if (bandB) {
        second = gi;
      } else {
        bandB = gi;
      }
      powerB = settings->GIPower;
    } else {
      bandA = gi;
      powerA = settings->GIPower;
    }
  }
  auto* ao = (mask & 32) ? dynamic_cast<CLMDataSetFloat_BYTE*>(record->GetBand(32)) : nullptr;
  if (!BeginComposition(pending, GetWidth(), GetHeight(), settings, record, bandA, bandB, powerA, powerB, ao, final))
    return false;
  pending.second = second;
  return true;
}

ref_pointer<SGTextureImage> RadLMGroup::ComposeBands(BakingParam* settings, CLightMapInfo* record, bool final, int mask) {
  Composition pending;
  if (!StartComposition(pending, settings, record, final, mask)) return nullptr;
  return EndComposition(pending);
}

void RadLMGroup::AttachComposed(SGTextureImage* image) {
  if (!image) return;
  GenLightMapTextureName(image);
  AttachLightMap(image);
}

long RadLMGroup::UpdateLightMap(BakingParam* settings, CLightMapInfo* record, bool final, int mask) {
  ref_pointer<SGTextureImage> image;
  try {
    image = ComposeBands(settings, record, final, mask);
  } catch (const std::bad_alloc&) {
    FailComposition();
  }
  if (!image) return E_FAIL;
  AttachComposed(image.get());
  return 0;
}

long RadLMGroup::RebuildLightMap(BakingParam* settings, CLightMapInfo* record, CLMDataSetColor* bandA,
                                 CLMDataSetColor* bandB, CLMDataSetFloat_BYTE* ao) {
  if (m_Instances.empty() || !settings) return E_FAIL;
  ref_pointer<SGTextureImage> image;
  try {
    image = ComposeLightMap(settings, record, bandA, bandB, settings->DIPower, settings->GIPower, ao, true);
  } catch (const std::bad_alloc&) {
    FailComposition();
  }
  if (!image) return E_FAIL;
  AttachComposed(image.get());
  return 0;
}

void RadLMGroup::AttachLightMap(SGTextureImage* image) {
  if (!image) return;
  bool attached = false, missing = false;
  for (auto& instance : m_Instances) {
    ref_pointer<SGRenderable> renderable = instance->OriRen();
    if (renderable && !renderable->Material()) renderable->Material() = new SGAdvanceMaterial();
    BakeInfo* info = instance->GetBakInfo();
    if (!info) {
      missing = true;
      continue;
    }
    if (info->Lightmap() && info->Lightmap().get() != image) {
      info->Lightmap()->ModifyTextureImg(image);
    } else if (!info->Lightmap()) {
      info->Lightmap() = image;
      // Uploads belong to the thread that owns the GL context; without one
      // the texture is uploaded at its first draw.
      if (HasCurrentGLContext()) image->BuildGLTextureObj();
      attached = true;
    }
  }
  if (!m_pScene) return;
  const DWORD flags = (attached ? SceneChange::kRenderables : 0u) | (missing ? SceneChange::kMaterial : 0u) |
                      SwitchOnBakedLight(*m_pScene);
  if (flags) m_pScene->Notify(flags);
  if (attached) m_pScene->AddRenIncs(GetRenderableInstances());
}

SGTextureImage* RadLMGroup::GetLightMapTexture() const {
  for (const auto& instance : m_Instances) {
    BakeInfo* info = instance ? instance->GetBakInfo() : nullptr;
    if (info && info->Lightmap()) return info->Lightmap().get();
  }
  return m_LoadedLightMap.get();
}

void RadLMGroup::SetLoadedLightMap(SGTextureImage* image) { m_LoadedLightMap = image; }

// ---- the material fills of all models ---------------------------------------------------------

void RadLMGroup::FillAlphaAll() {
  std::vector<LightMapedModel*> models;
  for (auto& model : m_Models) models.push_back(model.get());
  LightMapedModel::FillAlphaAll(models, m_Record);
}

void RadLMGroup::FillSelfIllumAll() {
  std::vector<LightMapedModel*> models;
  for (auto& model : m_Models) models.push_back(model.get());
  LightMapedModel::FillSelfIllumAll(models, m_Record);
}

void RadLMGroup::RefillPositions() {
  std::printf("filling lightmap positions and normals\n");
  // The record's own size: a large object's group has a map larger than
  // the scene's (and a group read from a file the size it was saved with).
  RefillRecord(m_Record.m_bInited ? m_Record.m_nWidth : m_Param.LightmapSize);
}

}  // namespace RavelPipeline
