// CDaeLoader: images, materials with their texture slots and kinds.

#include <cstdio>
#include <filesystem>

#include "exchange/DaeLoaderInternal.h"
#include "api/IScene.h"
#include "api/MaterialTemplate.h"
#include "api/iTirvaneEngine.h"
#include "foundation/system/UICallBack.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

// The exporters' grey that stands for "no colour given" (each channel
// 0x3E0C8C8C); it becomes a light grey.
constexpr float kNoColourGrey = 0.1372549f;

struct MaterialKind {
  const char* profile;
  float shininess;
  PixelFloat specular;
  float bump;
  bool boxProbe;
  bool planeProbe;
  bool water;
  float opacity;
  VERTEX3D fresnel;
};

// Looked for in this order; the first one present wins.
const MaterialKind kMaterialKinds[] = {
    {"Plastic", 0.5f, {0.05f, 0.05f, 0.05f, 1.0f}, 0.0f, false, false, false, 1.0f, {-1, 1, 1}},
    {"Stone", 15.0f, {0.3f, 0.3f, 0.3f, 1.0f}, 0.8f, false, false, false, 1.0f, {-1, 1, 1}},
    {"Water", 256.0f, {0.7f, 0.7f, 0.7f, 1.0f}, 0.0f, false, true, true, 0.3f, {3, 5, 1}},
    {"GlassWindow", 80.0f, {1, 1, 1, 1}, 0.0f, false, true, false, 0.2f, {4, 5, 1}},
    {"China", 20.0f, {0.4f, 0.4f, 0.4f, 0.4f}, 0.0f, true, false, false, 1.0f, {1, 5, 1}},
    {"Marble", 40.0f, {0.2f, 0.2f, 0.2f, 0.2f}, 0.0f, false, true, false, 1.0f, {2, 5, 1}},
    {"GlassSolid", 80.0f, {1, 1, 1, 1}, 0.0f, true, false, false, 0.2f, {4, 5, 1}},
    {"Metal", 20.0f, {1, 1, 1, 1}, 0.0f, true, false, false, 1.0f, {2.5f, 5, 0.8f}},
};

bool FileOpens(const std::string& file) {
  // Only plain files: a pipe or a device named by a document would block
  // the import or never end.
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Luminance as the renderer weighs it, in double, compared as float.
float Luminance(float r, float g, float b) { return static_cast<float>(0.27 * r + 0.67 * g + 0.06 * b); }

std::array<float, 4> ColourOf(const Collada::ColorOrTexture& channel, std::array<float, 4> fallback) {
  return channel.color ? *channel.color : fallback;
}

}  // namespace

void CDaeLoader::LoadImages(const Collada::Document& doc) {
  const size_t count = doc.images.size();
  for (const Collada::Image& image : doc.images) {
    const std::string file = ResolveDaeImageFile(m_path, image.initFrom);
    m_imageFiles.emplace(image.id, file);
    const std::string name = m_path + ":" + file;
    // One texture per file, however many images name it.
    if (m_engine && !FindImageByName(name) && FileOpens(file)) {
      ref_pointer<SGTextureImage> texture = m_engine->LoadTextureImage(file, true);
      if (texture) {
        texture->BuildGLTextureObj(false, false, true);
        texture->SetName(name);
        m_images.push_back(texture);
        m_imageByName.emplace(name, texture.get());
      }
    }
    if (m_progress) m_progress->StepProgress(static_cast<float>(0.6 / static_cast<double>(count)));
  }
}

void CDaeLoader::LoadMaterials(const Collada::Document& doc) {
  for (const Collada::Material& source : doc.materials) {
    const Collada::Effect* effect = doc.FindEffect(source.effect);
    if (!effect || !effect->common) continue;
    const Collada::CommonProfile& profile = *effect->common;
    ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
    m->m_Name = source.id;

    // A channel the document leaves out is white for the diffuse colour (so
    // that a texture shows as it is) and black for the others.
    std::array<float, 4> diffuse = ColourOf(profile.diffuse, {1, 1, 1, 1});
    if (diffuse[0] == kNoColourGrey && diffuse[1] == kNoColourGrey && diffuse[2] == kNoColourGrey &&
        diffuse[3] == 1.0f) {
      diffuse = {0.7f, 0.7f, 0.7f, 1.0f};
    }
    std::copy(diffuse.begin(), diffuse.end(), m->m_Color);
    if (m->m_Color[3] < 1.0f) m->m_FeatureMask |= MaterialFeature::kTransparent;

    const std::array<float, 4> specular = ColourOf(profile.specular, {0, 0, 0, 1});
    m->m_SpecularColor = PixelFloat(specular[0], specular[1], specular[2], specular[3]);
    if (profile.shininess) m->m_Shininess = *profile.shininess;
    if (Luminance(specular[0], specular[1], specular[2]) > 0.0f) m->m_FeatureMask |= MaterialFeature::kSpecular;

    const std::array<float, 4> emission = ColourOf(profile.emission, {0, 0, 0, 1});
    std::copy(emission.begin(), emission.end(), m->m_SelfIllumColor);
    m->m_SelfIllumIntensity = 1.0f;  // COLLADA's common profile has no emission factor
    if (m->m_SelfIllumIntensity * Luminance(emission[0], emission[1], emission[2]) > 0.0f) {
      m->m_FeatureMask |= MaterialFeature::kSelfIllumColor;
    }

    AssignTextures(profile, *m);
    if (m_own && m->m_DiffuseTex && profile.transparent.color) {
      m->m_Color[3] = 1.0f - (*profile.transparent.color)[0];
      if (m->m_Color[3] < 1.0f) m->m_FeatureMask |= MaterialFeature::kTransparent;
    }
    ApplyMaterialKind(doc, source.id, *m);
    m_materialByName.emplace(m->m_Name, m.get());
    m_materials.push_back(m);
  }
  ref_pointer<SGAdvanceMaterial> fallback = new SGAdvanceMaterial();
  fallback->m_Name = "DEFAULT_MATERIAL";
  m_materialByName.emplace(fallback->m_Name, fallback.get());
  m_materials.push_back(fallback);
}

void CDaeLoader::AssignTextures(const Collada::CommonProfile& profile, SGAdvanceMaterial& material) {
  auto image = [&](const Collada::ColorOrTexture& channel) -> SGTextureImage* {
    if (!channel.texture) return nullptr;
    auto file = m_imageFiles.find(profile.ImageOfTexture(*channel.texture));
    return file == m_imageFiles.end() ? nullptr : FindImageByName(m_path + ":" + file->second);
  };
  if (SGTextureImage* t = image(profile.diffuse)) {
    material.SetComponentTex(t, CM_DIFFUSE_TEXTURE);
    if (t->GetTextureMap() && t->GetTextureMap()->m_bHasAlpha) {
      material.m_FeatureMask |= MaterialFeature::kTransparent;
      material.m_Color[3] *= 0.99f;
    }
  }
  if (SGTextureImage* t = image(profile.emission)) material.SetComponentTex(t, CM_SELFILLUM_TEXTURE);
  if (SGTextureImage* t = image(profile.ambient)) {
    if (m_own) {
      // The light map of the instance, not a normal map.
      m_lightmapTextures.insert(t);
      material.m_NormalMapTex = t;
    } else {
      material.SetComponentTex(t, CM_NORMAL_MAP);
    }
  }
}

void CDaeLoader::ApplyMaterialKind(const Collada::Document& doc, const std::string& materialId,
                                   SGAdvanceMaterial& material) {
  const Collada::Material* source = doc.FindMaterial(materialId);
  if (!source) return;
  for (const MaterialKind& kind : kMaterialKinds) {
    if (!Collada::FindTechnique(source->extras, kind.profile)) continue;
    ref_pointer<TirvaneEngineAPI::MaterialTemplate> t =
        m_scene ? m_scene->NewMaterialTemplateHLBump(kind.shininess, kind.specular, kind.bump, kind.boxProbe,
                                                      kind.planeProbe, kind.water, kind.opacity, kind.fresnel)
                : nullptr;
    if (t) {
      t->ApplyToMaterial(material);
    } else {
      m_warnings.push_back("material \"" + materialId + "\": its kind \"" + kind.profile +
                           "\" needs the scene's material templates");
    }
    return;
  }
}
