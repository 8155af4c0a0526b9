#pragma once
// What the Objects tab's pages read and write in the scene, without windows:
// the light pages (point, spot and IES, area), the model parameter page and
// the add-objects page. Every change a control makes to an object goes onto
// the operation engine's undo list as one command, and every control looks
// the selected object up again, so a page never writes into an object that
// has left the scene (deleted, or its creation undone).
//
// Threads: the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class Local_LightSource;
class LightSource_Point;
class LightSource_Spot;
class LightSource_Area;
namespace TirvaneEngineAPI {
class IScene;
class IOperaEngine;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

// The engine objects a page works on; members are null when missing.
struct ObjectPageContext {
  TirvaneEngineAPI::IScene* scene = nullptr;
  TirvaneEngineAPI::IOperaEngine* opera = nullptr;
  TirvaneEngineAPI::ISceneViewer* viewer = nullptr;
  // The program's sound library (WAV paths), or null.
  const std::vector<std::string>* soundLibrary = nullptr;
};

// What the pages ask of the windows around them; tests record it.
class IObjectPageHost {
 public:
  virtual ~IObjectPageHost() = default;
  // The status bar's tips are replaced by these, one shown at random.
  virtual void ShowTips(const std::vector<unsigned>& tips) = 0;
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // An IES file to open; false when the user cancels.
  virtual bool ChooseIesFile(std::string& path) = 0;
  virtual void ImportComponent() = 0;
  virtual void ImportScene() = 0;
};

// The running program's context and host (defined with the application
// object, so that this logic includes none of its windows).
ObjectPageContext CurrentObjectContext();
IObjectPageHost& ProgramObjectHost();

// Every field that a light page edits, of any kind of light (the fields a
// kind lacks stay at their defaults).
struct LightFields {
  PixelFloat colour;
  float range = 0.0f, attenuation = 0.0f, power = 0.0f;
  float falloff = 0.0f, outer = 0.0f, inner = 0.0f;  // spot and IES
  float width = 0.0f, height = 0.0f;                 // area
  int divisions = 0, layout = 0;                     // area
  bool bake = false;
  bool operator==(const LightFields& other) const;
};
LightFields ReadLightFields(Local_LightSource& light);
void WriteLightFields(Local_LightSource& light, const LightFields& fields);

namespace ObjectPages {

// The kinds of selection the Objects tab shows pages for.
enum SelectionKind { kNothing = 0, kPointLight = 1, kSpotLight = 2, kDirectional = 3, kBackgroundSound = 8,
                     k3DSound = 9, kAreaLight = 10, kModels = 11 };
// The selection's kind. A light that is no longer listed in the scene's
// light manager (deleted, or its creation undone) counts as nothing.
int ClassifySelection(const ObjectPageContext& context);

// The selected light of the kind (IES lights are spot lights), when it is
// still listed in the scene's light manager; else null.
Local_LightSource* SelectedLight(const ObjectPageContext& context);
LightSource_Point* SelectedPointLight(const ObjectPageContext& context);
LightSource_Spot* SelectedSpotLight(const ObjectPageContext& context);
LightSource_Area* SelectedAreaLight(const ObjectPageContext& context);

// Changes the light's page fields by edit and records the change as one
// undoable command (nothing is recorded when nothing changed). Returns false
// without a selected light. With since, the command leads back to those
// fields rather than to the light's present ones (the end of a trackbar's
// drag, whose steps were only previewed).
bool EditLight(const ObjectPageContext& context, const std::function<void(LightFields&)>& edit,
               const LightFields* since = nullptr);
// Changes the selected light's fields by edit without recording anything
// (a trackbar's drag under way); the light, or null without one.
Local_LightSource* PreviewLight(const ObjectPageContext& context, const std::function<void(LightFields&)>& edit);

// Trackbar scales: value = position x scale, position = value / scale
// truncated toward zero and kept within the trackbar's range.
struct SliderScale {
  int low, high;
  float scale;
  int Position(float value) const;
  float Value(int position) const { return float(position) * scale; }
};
constexpr SliderScale kAttenuation{0, 1000, 0.0001f};
constexpr SliderScale kPower{0, 1000, 0.01f};
constexpr SliderScale kFalloff{10, 100000, 0.0001f};
constexpr SliderScale kAngle{0, 628, 0.01f};
// The range trackbar: 0 .. (int)(4 x the scene's radius), whole numbers.
SliderScale RangeScale(TirvaneEngineAPI::IScene* scene);

// Area light buttons.
void StepDivisions(LightFields& fields, int step);  // 1 .. 32

// New lights (placing starts at once); false without a scene or engine.
bool CreatePointLight(const ObjectPageContext& context);
bool CreateSpotLight(const ObjectPageContext& context);
// False when the user cancels the file choice: nothing is made.
bool CreateIesLight(const ObjectPageContext& context, IObjectPageHost& host);
bool CreateAreaLight(const ObjectPageContext& context);
// Puts the light into the scene's light manager and starts placing it
// (a running placement is cancelled first); the helpers are shown.
bool AddLight(const ObjectPageContext& context, ref_pointer<Local_LightSource> light);
// The range of a new point or spot light (0.1 x the editing group's or
// else the scene's diagonal, at least 1) and its distance to the model.
void NewLightRange(const ObjectPageContext& context, float& range, float& distanceToModel);

// Sounds, probes and clip planes of the add-objects page.
// False when no sound file exists anywhere (the message is shown).
bool AddSound(const ObjectPageContext& context, IObjectPageHost& host, int background);
bool AddProbe(const ObjectPageContext& context, int kind);  // 1 plane, 2 box
bool AddClipPlane(const ObjectPageContext& context, IObjectPageHost& host);
// The tips shown after an object is added.
void ShowAddTips(IObjectPageHost& host);

// Model parameter page: the mean depth offset of the selected instances
// (-1 without any) and setting it on all of them, undoable.
float SelectionDepth(const ObjectPageContext& context);
bool SetSelectionDepth(const ObjectPageContext& context, float value);

}  // namespace ObjectPages
