#pragma once
// What the material panels and the paint tool share: the material being
// edited, the program's named materials, and the editing steps every control
// of the material editor goes through. Each change of a material is one
// undoable command on the operation engine's history.
//
// Threads: the UI thread.

#include <functional>
#include <map>
#include <string>

#include "app/core/AppAccess.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/PixelTypes.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
class IOperaEngine;
}  // namespace TirvaneEngineAPI

// The material the material editor edits (null when none).
ref_pointer<SGAdvanceMaterial>& CurrentMaterial();
// The program's named materials; its entry "Empty" is the default material.
std::map<std::string, ref_pointer<SGAdvanceMaterial>>& LocalMaterialLib();
// Adds the "Empty" entry unless there is one already.
void SeedLocalMaterialLib();

// Where a material change goes.
using MaterialContext = EditTargets;
using MaterialContextSource = std::function<MaterialContext()>;

// (r + g + b) / 3.
float Brightness(const float rgb[3]);
// Scales r, g, b so that the brightness becomes target (a factor that is not
// finite becomes 1, one below 0.001 becomes 0.001), then clamps all four
// components to [0, 1]. A black colour stays black.
void ScaleColorBrightness(float colour[4], float target);
// Transparent (0x20) when the opacity is below 1, self-illumination (0x10)
// when the luminance of its colour times the intensity is above 0, specular
// (0x40) when the specular colour's luminance is above 0.
void RecomputeFeatureBits(SGAdvanceMaterial& material);

// One undoable change: the material's values before the edit are kept in a
// command on the operation engine's history, the edit runs, the feature bits
// follow, the scene re-files the material and is told (flag 4). False (and
// nothing changed) without a material or scene; without an operation engine
// the change is made but not recorded.
bool ModifyMaterial(const MaterialContext& context, SGAdvanceMaterial* material,
                    const std::function<void(SGAdvanceMaterial&)>& edit);

// The instances that use the material are filed again in the render state
// graph.
void RefreshMaterialInstances(const MaterialContext& context, SGAdvanceMaterial* material);

// A name from its last ':' on (the colon included), or the whole name.
std::string ToolTipOfName(const std::string& name);
// The text between the last '/' or '\' and the last '.' after it (empty
// when there is no such dot).
std::string LabelOfPath(const std::string& path);

// The grid of a thumbnail list.
struct GridLayout {
  int columns = 1;
  int rows = 0;
  int gap = 0;            // horizontal gap
  int contentHeight = 5;  // pixels
};
constexpr int kGridVerticalGap = 5;
// Columns = width / itemWidth - 1, fewer while the gaps would be narrower
// than 5 pixels, at least 1 (a list narrower than two items shows one column).
GridLayout LayoutGrid(int clientWidth, int itemWidth, int itemHeight, int count);
// The top left corner of item i.
void GridCell(const GridLayout& grid, int i, int itemWidth, int itemHeight, int topOffset, int* x, int* y);

// 2 while the paint tool is active (the 3D view then shows the paint
// cursor), else 0.
int& MaterialToolMode();
