#include "app/materials/MaterialState.h"

#include <algorithm>
#include <cmath>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "foundation/core/SGTypes.h"
#include "foundation/math/MathHelpers.h"
#include "viewer/editing/Commands.h"

ref_pointer<SGAdvanceMaterial>& CurrentMaterial() {
  static ref_pointer<SGAdvanceMaterial> current;
  return current;
}

std::map<std::string, ref_pointer<SGAdvanceMaterial>>& LocalMaterialLib() {
  static std::map<std::string, ref_pointer<SGAdvanceMaterial>> library;
  return library;
}

void SeedLocalMaterialLib() { LocalMaterialLib().emplace("Empty", ref_pointer<SGAdvanceMaterial>(new SGAdvanceMaterial())); }

float Brightness(const float rgb[3]) { return (rgb[0] + rgb[1] + rgb[2]) / 3.0f; }

void ScaleColorBrightness(float colour[4], float target) {
  float factor = target / Brightness(colour);
  if (!std::isfinite(factor)) factor = 1.0f;
  if (factor < 0.001f) factor = 0.001f;
  for (int i = 0; i < 3; ++i) colour[i] *= factor;
  for (int i = 0; i < 4; ++i) colour[i] = std::clamp(colour[i], 0.0f, 1.0f);
}

namespace {
void SetBit(SGAdvanceMaterial& material, uint32_t bit, bool on) {
  if (on) {
    material.m_FeatureMask |= bit;
  } else {
    material.m_FeatureMask &= ~bit;
  }
}
}  // namespace

void RecomputeFeatureBits(SGAdvanceMaterial& material) {
  SetBit(material, MaterialFeature::kTransparent, material.m_Color[3] < 1.0f);
  const float* s = material.m_SelfIllumColor;
  const float k = material.m_SelfIllumIntensity;
  SetBit(material, MaterialFeature::kSelfIllumColor, Illumin(PixelFloat(s[0] * k, s[1] * k, s[2] * k, 1.0f)) > 0.0f);
  SetBit(material, MaterialFeature::kSpecular, Illumin(material.m_SpecularColor) > 0.0f);
}

bool ModifyMaterial(const MaterialContext& context, SGAdvanceMaterial* material,
                    const std::function<void(SGAdvanceMaterial&)>& edit) {
  if (!material || !context.scene) return false;
  ref_pointer<SGAdvanceMaterial> before = material->clone(4);
  edit(*material);
  RecomputeFeatureBits(*material);
  if (context.opera) {
    context.opera->PushCommand(new CCommandModifyMaterial(context.scene, material, before, true));
  }
  context.scene->UpdateMaterial(material);
  context.scene->Notify(4);
  return true;
}

void RefreshMaterialInstances(const MaterialContext& context, SGAdvanceMaterial* material) {
  if (!material || !context.scene) return;
  TirvaneEngineAPI::RenIncList instances;
  context.scene->CollectRenIncsByMaterial(instances, material);
  context.scene->AddRenIncs(instances);
}

std::string ToolTipOfName(const std::string& name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon);
}

std::string LabelOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return std::string();
  return path.substr(start, dot - start);
}

GridLayout LayoutGrid(int clientWidth, int itemWidth, int itemHeight, int count) {
  GridLayout grid;
  if (itemWidth <= 0 || count <= 0) return grid;
  int columns = clientWidth / itemWidth - 1;
  while (columns > 1 && clientWidth - itemWidth * columns < 5 * columns) --columns;
  grid.columns = std::max(1, columns);
  grid.gap = std::max(0, clientWidth / grid.columns - itemWidth);
  grid.rows = (count - 1) / grid.columns + 1;
  grid.contentHeight = (itemHeight + kGridVerticalGap) * grid.rows;
  return grid;
}

void GridCell(const GridLayout& grid, int i, int itemWidth, int itemHeight, int topOffset, int* x, int* y) {
  *x = (i % grid.columns) * (itemWidth + grid.gap) + grid.gap / 2;
  *y = (i / grid.columns) * (itemHeight + kGridVerticalGap) + kGridVerticalGap / 2 + topOffset;
}

int& MaterialToolMode() {
  static int mode = 0;
  return mode;
}
