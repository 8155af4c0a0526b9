#pragma once
// The water settings of the "Shadow Water Lightness" category and their
// undo command.
//
// The ribbon's seven water settings stand in the scene's water record (the
// water-surface manager's WaterGenParam, which the renderer regenerates its
// surfaces from and the scene file keeps):
//
//   "Range"        WaterRange   -> base frequency in hundredths (m_Frequency)
//   "Wave"         Wave         -> most octaves of the value noise (m_Octaves)
//   "Power"        WavePower    -> wave amplitude, the normal map's height
//                                  scale (m_Amplitude)
//   "Still Water"  StillWater   -> amplitude ratio between octaves
//                                  (m_Persistence): lower is calmer
//   "Water Detail" WaterDetail  -> the height map's size 2 << detail
//                                  (m_Size; detail 5 is the default 64)
//   water mode     WaterMode    -> 0 "Still Water": value noise,
//                                  1 "Flowing": the wind-driven ocean
//                                  spectrum (m_HeightMode)
//   surface style  SurfaceStyle -> 0 "Water Surface 1": central differences,
//                                  1 "Water Surface 2": forward differences
//                                  (m_NormalMode)
//
// The manager notices a changed record itself at its next update (the view
// redraws the water from it); no change notice is sent for an edit. Undo and
// redo swap the settings back and tell the scene that the rendering
// parameters changed, so that the ribbon shows the values again.
//
// Threads: the UI thread.

#include <cstdint>

#include "api/IScene.h"
#include "foundation/core/Refobj.h"
#include "foundation/params/WaterGenParam.h"
#include "viewer/editing/Commands.h"

// The fields of the water record that the ribbon sets.
struct WaterRibbonFields {
  int32_t frequency = 14;
  int32_t octaves = 4;
  float amplitude = 1.9f;
  float persistence = 1.0f;
  int32_t size = 64;
  int32_t heightMode = WATER_HEIGHT_VALUE_NOISE;
  int32_t normalMode = WATER_NORMAL_CENTRAL;

  static WaterRibbonFields Of(const WaterGenParam& param);
  void WriteTo(WaterGenParam& param) const;
  bool operator==(const WaterRibbonFields& o) const;
  bool operator!=(const WaterRibbonFields& o) const { return !(*this == o); }
};

// The detail level 0..9 that shows a height-map size: the smallest level
// whose size 2 << level holds it (9 for anything larger).
int WaterDetailOfSize(int size);
inline int WaterSizeOfDetail(int detail) { return 2 << (detail < 0 ? 0 : detail > 9 ? 9 : detail); }
// The surface style of a normal mode (0 for central differences) and back.
inline int WaterSurfaceStyleOf(int normalMode) { return normalMode == WATER_NORMAL_CENTRAL ? 0 : 1; }
inline int32_t WaterNormalModeOf(int style) { return style == 0 ? WATER_NORMAL_CENTRAL : WATER_NORMAL_FORWARD; }

// The scene's water record; null for a scene without a water manager.
WaterGenParam* SceneWaterParam(TirvaneEngineAPI::IScene* scene);

// One edit of the water settings: undo and redo swap the settings it kept
// with those of the scene's record.
class CCommandWaterSettings : public CCheckedCommand {
 public:
  CCommandWaterSettings(TirvaneEngineAPI::IScene* scene, const WaterRibbonFields& before, const WaterRibbonFields& after);

  void ReverseCommand() override;
  // While the scene still has its water record.
  bool IsValid() override;

  // True while a further step of the same edit may join this command: it
  // was never undone, it belongs to the scene and the record still holds
  // what it set.
  bool Continues(TirvaneEngineAPI::IScene* scene, const WaterRibbonFields& now) const;
  // The same edit went on to these values.
  void Extend(const WaterRibbonFields& after) { m_After = after; }

 private:
  ref_pointer<TirvaneEngineAPI::IScene> m_Scene;
  WaterRibbonFields m_Kept;   // what an undo or a redo puts back
  WaterRibbonFields m_After;  // what the edit set
  bool m_bReversed = false;
};
