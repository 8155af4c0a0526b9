#pragma once
// The scene objects a COLLADA document brings besides its tree: the lights
// of its light techniques and its plane reflection probes. The loader reads
// them into these records; the scene-object classes are made through hooks
// that the scene-objects subsystem installs. Without a hook the records stay
// in the loader and nothing is made.
//
// Values are in the engine's frame (Z up, metres) when they reach a hook.

#include <functional>
#include <string>

#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class Attatchment;
namespace TirvaneEngineAPI {
class IScene;
}

// One light of a light technique, with the technique's defaults for what it
// leaves out.
struct DaeLightRecord {
  enum class Kind { kPoint, kSpot, kArea, kIES };
  std::string id;
  Kind kind = Kind::kPoint;
  PixelFloat colour{1.0f, 1.0f, 1.0f, 1.0f};
  float range = 5.0f;
  float power = 1.0f;          // "LightPower"
  float attenuation = 0.0f;
  VERTEX3D position{0.0f, 0.0f, 0.0f};
  VERTEX3D direction{0.0f, 0.0f, -1.0f};
  float falloff = 1.0f;        // spot
  float phi = 90.0f;           // spot
  float theta = 0.6f;          // spot
  float width = 0.0f;          // area
  float height = 0.0f;         // area
  int subDivLevel = 0;         // area: "SubDivLevel" truncated
  int divisionModel = 0;       // area: 2 "DivHeight", 1 "DivWidth", else 0
  std::string iesFile;         // IES: "Filename"
};

// A plane reflection probe of a scene node's technique.
struct DaePlaneProbe {
  VERTEX3D position;
  VERTEX3D normal;
  int detailLevel = 3;
};

struct DaeSceneObjectHooks {
  // A light source for the record (base value 0; the IES light's second
  // range argument 2.0), or null.
  std::function<ref_pointer<Attatchment>(const DaeLightRecord&)> makeLight;
  // Creates the probe in the scene's probe manager and attaches it to the
  // scene's root; false when the scene cannot take it.
  std::function<bool(TirvaneEngineAPI::IScene& scene, const DaePlaneProbe&)> addPlaneProbe;
};

// The engine-wide hooks (installed once at start-up; UI thread).
DaeSceneObjectHooks& GetDaeSceneObjectHooks();
