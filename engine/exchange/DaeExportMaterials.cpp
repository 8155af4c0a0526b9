// COLLADA export: effects and materials, lightmaps turned into ambient
// textures, colour textures, and the PNG files of every texture.

#include <GL/glew.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "DaeExporter.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

// The texture-coordinate symbol of a COLLADA channel.
std::string ChannelSymbol(int channel) { return "CHANNEL" + std::to_string(channel); }

// A new in-memory 8-bit RGB store, zero-filled.
ref_pointer<TextureMap> NewRgb8Map(int width, int height) {
  ref_pointer<TextureMap> map = new TextureMap(false);
  if (map->Alloc(width, height, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, nullptr) != 0) return nullptr;
  return map;
}

// The lightmap's texels into the 8-bit target: with blend the occlusion
// (alpha) and the light average, without it the occlusion as grey.
void ConvertLightmap(TextureMap& lightmap, TextureMap& target, bool blend) {
  TextureMap::TexelView in(lightmap, false);
  TextureMap::TexelView out(target, true);
  if (!in.IsValid() || !out.IsValid()) return;
  for (int row = 0; row < in.Height(); ++row) {
    for (int col = 0; col < in.Width(); ++col) {
      const PixelFloat p = in.Get(row, col);
      const float a = p.a;
      out.Set(row, col, blend ? PixelFloat(0.5f * a + 0.5f * p.r, 0.5f * a + 0.5f * p.g, 0.5f * a + 0.5f * p.b,
                                           0.5f * a + 0.5f)
                              : PixelFloat(a, a, a, a));
    }
  }
}

// The texture's pixels as a PNG file in the staging folder. The folder is
// the export's own and its files are moved into place only when all are
// written, so each file is written plainly: the image writer's own guard (a
// file beside each target, a search of the folder for stale ones, a flush to
// disk) would cost a search of the whole folder per picture.
bool WritePng(const std::string& path, TextureMap& store, std::string& error) {
  std::vector<uint8_t> bytes;
  if (image_codec::EncodeToMemory(store.ToRgbaImage(), IMAGE_TYPE_PNG, bytes, &error) != S_OK) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

// Textures share one image by name; a texture without a name has its own.
std::string TextureKey(SGTextureImage* texture) {
  if (!texture->GetName().empty()) return "n:" + texture->GetName();
  char key[32];
  std::snprintf(key, sizeof key, "p:%p", static_cast<void*>(texture));
  return key;
}

void SetSamplerParams(Collada::CommonProfile& profile, const std::string& imageId) {
  const std::string surface = imageId + "-surface";
  for (const Collada::NewParam& p : profile.newParams) {
    if (p.sid == surface) return;
  }
  Collada::NewParam s;
  s.sid = surface;
  s.kind = Collada::NewParam::Kind::kSurface;
  s.reference = imageId;
  Collada::NewParam sampler;
  sampler.sid = imageId + "-sampler";
  sampler.kind = Collada::NewParam::Kind::kSampler2D;
  sampler.reference = surface;
  profile.newParams.push_back(s);
  profile.newParams.push_back(sampler);
}

Collada::ColorOrTexture* Channel(Collada::CommonProfile& profile, int channel) {
  switch (channel) {
    case 0: return &profile.ambient;
    case 2: return &profile.diffuse;
    case 4: return &profile.emission;
    default: return nullptr;
  }
}

}  // namespace

void MaterialExporter::ExportBakedMaterial(SGNode* node, BakeInfo* bakeInfo) {
  SGTextureImage* lightmap = bakeInfo ? bakeInfo->Lightmap().get() : nullptr;
  TextureMap* store = lightmap ? lightmap->GetTextureMap() : nullptr;
  if (!store) return;
  auto known = m_LightmapConversions.find(store);
  if (known == m_LightmapConversions.end()) {
    ++m_AmbientCounter;
    Conversion c;
    switch (store->m_nFormat) {
      case GL_ALPHA: c = {NewRgb8Map(store->Width(), store->Height()), false}; break;
      case GL_RGB:
      case GL_LUMINANCE: break;
      case GL_RGBA:
      case GL_LUMINANCE_ALPHA: c = {NewRgb8Map(store->Width(), store->Height()), true}; break;
      default: return;  // no conversion known: the node gets no material
    }
    if ((store->m_nFormat == GL_ALPHA || store->m_nFormat == GL_RGBA || store->m_nFormat == GL_LUMINANCE_ALPHA) &&
        !c.target) {
      m_Owner.Fail("the lightmap \"" + lightmap->GetName() + "\" could not be converted");
      return;
    }
    known = m_LightmapConversions.emplace(store, c).first;
  }
  MakeLightmapMaterial(known->second, store, node);
}

void MaterialExporter::MakeLightmapMaterial(const Conversion& conversion, TextureMap* lightmap, SGNode* node) {
  auto made = m_LightmapMaterials.find(lightmap);
  if (made != m_LightmapMaterials.end()) {
    ApplyLightmap(node, made->second.get());
    return;
  }
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m_LightmapMaterials.emplace(lightmap, m);
  ref_pointer<SGTextureImage> texture = new SGTextureImage(true);
  if (conversion.target) {
    ConvertLightmap(*lightmap, *conversion.target, conversion.blend);
    texture->SetTextureMap(conversion.target.get());
  } else {
    texture->SetTextureMap(lightmap);
  }
  char name[32];
  std::snprintf(name, sizeof name, "Ambientmap%d", m_AmbientCounter);
  texture->SetName(name);
  m_MadeTextures.push_back(texture);
  m->m_NormalMapTex = texture;
  m->m_FeatureMask |= MaterialFeature::kNormalMap;
  ApplyLightmap(node, m.get());
}

void MaterialExporter::ApplyLightmap(SGNode* node, SGAdvanceMaterial* lightmapMaterial) {
  SGAdvanceMaterial* own = node->Material().get();
  if (!own) return;
  ref_pointer<SGAdvanceMaterial> copy = new SGAdvanceMaterial(*own);
  MaterialBinding binding;
  binding.diffuseBound = (copy->m_FeatureMask & MaterialFeature::kDiffuseTexture) != 0;
  // Whatever the node's material held in this slot is not exported.
  copy->m_NormalMapTex = lightmapMaterial->m_NormalMapTex;
  copy->m_FeatureMask |= MaterialFeature::kNormalMap;
  binding.lightmapBound = true;
  ExportMaterial(node, copy.get(), binding, true);
}

void MaterialExporter::ExportMaterial(SGNode* node, SGAdvanceMaterial* material, MaterialBinding binding,
                                      bool colourTexture) {
  if (!material) return;
  SGAdvanceMaterial* own = node->Material().get();
  if (own && (own->m_FeatureMask & MaterialFeature::kDiffuseTexture)) binding.diffuseBound = true;
  Collada::Document& doc = m_Owner.Document();
  Collada::Material out;
  out.id = m_Owner.MakeId();
  Collada::Effect effect;
  effect.id = m_Owner.MakeId();
  out.effect = effect.id;
  effect.common.emplace();
  WriteEffect(*effect.common, *material, binding, colourTexture);
  binding.material = out.id;
  doc.materials.push_back(std::move(out));
  doc.effects.push_back(std::move(effect));
  m_Bindings[node] = binding;
}

const MaterialBinding* MaterialExporter::FindBinding(SGNode* node) const {
  auto it = m_Bindings.find(node);
  return it == m_Bindings.end() ? nullptr : &it->second;
}

void MaterialExporter::WriteEffect(Collada::CommonProfile& profile, SGAdvanceMaterial& material,
                                   MaterialBinding& binding, bool colourTexture) {
  const uint32_t bits = material.m_FeatureMask;
  profile.shading = Collada::Shading::kBlinn;
  const float* c = material.m_Color;
  profile.diffuse.color = std::array<float, 4>{c[0], c[1], c[2], c[3]};
  const float clear = 1.0f - c[3];
  profile.transparent.color = std::array<float, 4>{clear, clear, clear, clear};
  profile.transparent.opaque = "RGB_ZERO";
  if (bits & MaterialFeature::kSelfIllumColor) {
    const float* e = material.m_SelfIllumColor;
    profile.emission.color = std::array<float, 4>{e[0], e[1], e[2], e[3]};
  }
  if (bits & MaterialFeature::kSpecular) {
    const PixelFloat& s = material.m_SpecularColor;
    profile.specular.color = std::array<float, 4>{s.r, s.g, s.b, s.a};
  }
  if (bits & MaterialFeature::kShininess) profile.shininess = material.m_Shininess;
  const bool diffuseAdded =
      (bits & MaterialFeature::kDiffuseTexture) && AddTexture(2, material.m_DiffuseTex.get(), profile);
  if (bits & MaterialFeature::kSelfIllumTexture) AddTexture(4, material.m_SelfIllumTex.get(), profile);
  if (bits & MaterialFeature::kNormalMap) AddTexture(0, material.m_NormalMapTex.get(), profile);
  if (!diffuseAdded && colourTexture) {
    AddColorTexture(profile, c);
    binding.diffuseBound = true;
  }
}

bool MaterialExporter::AddTexture(int channel, SGTextureImage* texture, Collada::CommonProfile& profile) {
  Collada::ColorOrTexture* target = Channel(profile, channel);
  if (!texture || !target) return false;
  const std::string image = ExportImage(texture);
  if (image.empty()) return false;
  SetSamplerParams(profile, image);
  Collada::TextureRef ref;
  ref.texture = image + "-sampler";
  ref.texcoord = ChannelSymbol(channel);
  target->texture = ref;
  return true;
}

void MaterialExporter::AddColorTexture(Collada::CommonProfile& profile, const float colour[4]) {
  const std::array<float, 4> key{colour[0], colour[1], colour[2], colour[3]};
  auto known = m_Colors.find(key);
  if (known == m_Colors.end()) known = m_Colors.emplace(key, ++m_ColorCounter).first;
  ref_pointer<TextureMap> map = NewRgb8Map(2, 2);
  if (!map) return;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) map->SetFloatData(row, col, PixelFloat(colour[0], colour[1], colour[2], 1.0f));
  ref_pointer<SGTextureImage> texture = new SGTextureImage(true);
  texture->SetTextureMap(map.get());
  char name[32];
  std::snprintf(name, sizeof name, "Colormap%d", known->second);
  texture->SetName(name);
  m_MadeTextures.push_back(texture);
  AddTexture(2, texture.get(), profile);
}

std::string MaterialExporter::ExportImage(SGTextureImage* texture) {
  if (!texture) return {};
  const std::string key = TextureKey(texture);
  auto known = m_Images.find(key);
  if (known != m_Images.end()) return known->second;
  // A texture without pixels (its picture was never loaded) is left out of
  // its effect, as one without a store.
  TextureMap* store = texture->GetTextureMap();
  if (!store || store->GetSizeInByte() == 0) return {};
  const std::string& folder = m_Owner.StagingFolder();
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  const std::string file = std::to_string(++m_ImageCounter) + ".png";
  std::string error;
  if (!WritePng(folder + "/" + file, *store, error)) {
    m_Owner.Fail(m_Owner.ImageFolder() + "/" + file + ": cannot be written" + (error.empty() ? "" : " (" + error + ")"));
    return {};
  }
  m_Owner.Staged(file);
  Collada::Image image;
  image.id = m_Owner.MakeId();
  image.name = m_Owner.DocumentFileName();
  image.initFrom = EscapeUriPath(m_Owner.ImageFolderName() + "/" + file);
  m_Owner.Document().images.push_back(image);
  m_Images.emplace(key, image.id);
  return image.id;
}

void MaterialExporter::BindVertexInputs(Collada::InstanceMaterial& instance, const MaterialBinding& binding) {
  if (binding.lightmapBound) instance.bindVertexInputs.push_back({ChannelSymbol(0), "TEXCOORD", 1});
  if (binding.diffuseBound) instance.bindVertexInputs.push_back({ChannelSymbol(2), "TEXCOORD", 0});
}
