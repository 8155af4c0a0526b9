#include "app/materials/MaterialPresets.h"

#include <algorithm>
#include <cmath>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/IOperaEngine.h"
#include "app/core/AppStrings.h"
#include "app/materials/MaterialActions.h"
#include "app/materials/MaterialEditor.h"
#include "app/materials/PaintTool.h"
#include "platform/MessageBox.h"

namespace {
constexpr unsigned kStrChooseMaterialFirst = 57358, kStrCreateTexCoords = 57359;
}  // namespace

const std::vector<MaterialPreset>& MaterialPresets() {
  static const std::vector<MaterialPreset> presets = {
      {"无高光\r\n平滑", false, 0, 0, 0.0f, false, false, false},
      {"无高光\r\n轻度凹凸", false, 0, 0, 0.2f, false, false, false},
      {"无高光\r\n中度凹凸", false, 0, 0, 0.5f, false, false, false},
      {"无高光\r\n高度凹凸", false, 0, 0, 0.9f, false, false, false},
      {"广泛高光\r\n平滑", true, 0.8f, 0.3f, 0.0f, false, false, false},
      {"广泛高光\r\n轻度凹凸", true, 0.8f, 0.3f, 0.2f, false, false, false},
      {"广泛高光\r\n中度凹凸", true, 0.8f, 0.3f, 0.5f, false, false, false},
      {"广泛高光\r\n高度凹凸", true, 0.8f, 0.3f, 0.9f, false, false, false},
      {"较锐利高光\r\n平滑", true, 5.0f, 0.6f, 0.0f, false, false, false},
      {"较锐利高光\r\n轻度凹凸", true, 5.0f, 0.6f, 0.2f, false, false, false},
      {"较锐利高光\r\n中度凹凸", true, 5.0f, 0.6f, 0.5f, false, false, false},
      {"较锐利高光\r\n高度凹凸", true, 5.0f, 0.6f, 0.9f, false, false, false},
      {"很锐利高光\r\n平滑", true, 20.0f, 0.9f, 0.3f, false, false, false},
      {"很锐利高光\r\n轻度凹凸", true, 20.0f, 0.9f, 0.3f, false, false, false},
      {"很锐利高光\r\n中度凹凸", true, 20.0f, 0.9f, 0.5f, false, false, false},
      {"很锐利高光\r\n高度凹凸", true, 20.0f, 0.9f, 0.9f, false, false, false},
      {"镜面反射\r\n反射体\r\n平滑", true, 20.0f, 0.7f, 0.0f, true, false, false},
      {"镜面反射\r\n反射体\r\n轻度凹凸", true, 20.0f, 0.7f, 0.3f, true, false, false},
      {"镜面反射\r\n反射体\r\n中度凹凸", true, 20.0f, 0.7f, 0.5f, true, false, false},
      {"镜面反射\r\n反射体\r\n高度凹凸", true, 20.0f, 0.7f, 0.9f, true, false, false},
      {"镜面反射\r\n反射面\r\n平滑", true, 20.0f, 0.7f, 0.0f, false, true, false},
      {"镜面反射\r\n反射面\r\n轻度凹凸", true, 20.0f, 0.7f, 0.3f, false, true, false},
      {"镜面反射\r\n反射面\r\n中度凹凸", true, 20.0f, 0.7f, 0.5f, false, true, false},
      {"镜面反射\r\n反射面\r\n高度凹凸", true, 20.0f, 0.7f, 0.8f, false, true, false},
      {"水面\r\n(使用反射面)", true, 2.0f, 0.7f, 0.0f, false, true, true},
  };
  return presets;
}

ThumbnailPicture PresetPicture(const MaterialPreset& preset, int size) {
  ThumbnailPicture out;
  out.width = out.height = size;
  out.rgba.assign(size_t(size) * size * 4, 0);
  const float base[3] = {preset.water ? 0.15f : 0.62f, preset.water ? 0.3f : 0.6f, preset.water ? 0.45f : 0.56f};
  const float exponent = preset.highlight ? 4.0f + preset.shininess * 4.0f : 1.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &out.rgba[(size_t(y) * size + x) * 4];
      const float u = (x + 0.5f) / size * 2.0f - 1.0f, v = (y + 0.5f) / size * 2.0f - 1.0f;
      const float r2 = u * u + v * v;
      float colour[3];
      if (r2 > 0.85f) {
        // The background: a checker, seen in the mirror presets.
        const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
        for (float& c : colour) c = dark ? 0.25f : 0.4f;
      } else {
        float nx = u / 0.92f, ny = v / 0.92f;
        // Bumps: a ripple over the normal.
        nx += preset.bump * 0.15f * std::sin(x * 1.7f) * std::cos(y * 1.3f);
        ny += preset.bump * 0.15f * std::cos(x * 1.1f) * std::sin(y * 1.9f);
        const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
        const float light[3] = {-0.45f, -0.55f, 0.7f};
        const float diffuse = std::max(0.0f, -0.45f * nx - 0.55f * ny + 0.7f * nz);
        const float h = std::max(0.0f, (light[0] * nx + light[1] * ny + (light[2] + 1.0f) * nz) / 1.84f);
        const float shine = preset.highlight ? preset.specular * std::pow(h, exponent) : 0.0f;
        const bool mirror = preset.boxProbe || preset.planeProbe;
        const float sky = mirror ? 0.35f * (0.5f - 0.5f * ny) : 0.0f;
        for (int c = 0; c < 3; ++c) colour[c] = base[c] * (0.2f + 0.8f * diffuse) * (mirror ? 0.6f : 1.0f) + shine + sky;
      }
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(colour[c], 0.0f, 1.0f) * 255.0f);
      p[3] = 255;
    }
  return out;
}

ref_pointer<TirvaneEngineAPI::MaterialTemplate> MakePresetTemplate(TirvaneEngineAPI::IScene* scene,
                                                                   const MaterialPreset& preset) {
  if (!scene) return nullptr;
  if (!preset.highlight) return scene->NewMaterialTemplateDiffBump(preset.bump);
  return scene->NewMaterialTemplateHLBump(preset.shininess, PixelFloat(preset.specular, preset.specular, preset.specular, 1.0f),
                                          preset.bump, preset.boxProbe, preset.planeProbe, preset.water, -1.0f,
                                          VERTEX3D(-1.0f, 1.0f, 1.0f));
}

bool StartPresetPainter(const MaterialContext& context, unsigned index) {
  if (index >= MaterialPresets().size() || !context.scene || !context.viewer || !context.opera) return false;
  const MaterialPreset& preset = MaterialPresets()[index];
  ref_pointer<TirvaneEngineAPI::MaterialTemplate> made = MakePresetTemplate(context.scene, preset);
  if (!made) return false;
  context.scene->GetRenderingParam().EditMode = 1;
  context.opera->SetState(new OperaStateSetMaterial(*context.viewer, made, preset.water, preset.boxProbe, preset.planeProbe));
  return true;
}

CMaterialTemplates::CMaterialTemplates(wxWindow* parent, MaterialContextSource context, CMaterialEdit* editor)
    : CDlgResources(parent), m_Context(std::move(context)), m_pEditor(editor) {
  SetName("Material presets");
  std::vector<std::pair<std::string, ThumbnailPicture>> entries;
  for (const MaterialPreset& preset : MaterialPresets()) entries.emplace_back(preset.name, PresetPicture(preset, 32));
  SetClientSize(260, 300);
  SetTemplateItems(32, 32, entries);
}

void CMaterialTemplates::OnItemClicked(unsigned index) { ApplyPreset(index); }

bool CMaterialTemplates::ApplyPreset(unsigned index) {
  if (index >= MaterialPresets().size()) return false;
  const MaterialPreset& preset = MaterialPresets()[index];
  const MaterialContext context = m_Context();
  ref_pointer<SGAdvanceMaterial> material = CurrentMaterial();
  if (!material) {
    m_Message = AppString(kStrChooseMaterialFirst);
    MessageBoxA(nullptr, m_Message.c_str(), NoticeCaption().c_str(), MB_OK);
    return false;
  }
  if (!context.scene) return false;
  ref_pointer<TirvaneEngineAPI::MaterialTemplate> made = MakePresetTemplate(context.scene, preset);
  if (made && context.opera) made->DoModifyForMaterial(*material, context.scene, context.opera);
  if (preset.water) {
    if (MaterialActions::AskUser(AppString(kStrCreateTexCoords))) {
      MaterialActions::Remap(context);
    }
    if (m_pEditor) m_pEditor->OnPlaneProbe();
  } else if (preset.boxProbe) {
    if (m_pEditor) m_pEditor->OnBoxProbe();
  } else if (preset.planeProbe) {
    if (m_pEditor) m_pEditor->OnPlaneProbe();
  }
  return true;
}
