// The engine lights of a COLLADA document's light techniques: the loader's
// light hook, installed when the engine is loaded.

#include "exchange/DaeSceneObjects.h"
#include "objects/lights/LightSources.h"

namespace {

ref_pointer<Attatchment> MakeDaeLight(const DaeLightRecord& r) {
  // The techniques carry no distance to model: 0.
  constexpr float kDistance = 0.0f;
  switch (r.kind) {
    case DaeLightRecord::Kind::kPoint:
      return new LightSource_Point(r.position, r.colour, r.range, r.attenuation, kDistance, r.power);
    case DaeLightRecord::Kind::kSpot:
      return new LightSource_Spot(r.position, r.direction, r.colour, r.range, r.phi, r.theta, r.falloff,
                                  r.attenuation, kDistance, r.power);
    case DaeLightRecord::Kind::kArea: {
      ref_pointer<LightSource_Area> area = new LightSource_Area(r.position, r.direction, r.colour, kDistance, r.width,
                                                                r.height, r.range, r.power);
      area->m_nDivisions = r.subDivLevel;
      area->m_Shape = static_cast<SubDivMode>(r.divisionModel);
      return ref_pointer<Attatchment>(area.get());
    }
    case DaeLightRecord::Kind::kIES:
      return new LightSource_IES(r.position, r.direction, r.colour, r.range, 2.0f, r.attenuation, kDistance, r.iesFile,
                                 r.power);
  }
  return nullptr;
}

const bool g_bLightHookInstalled = [] {
  GetDaeSceneObjectHooks().makeLight = MakeDaeLight;
  return true;
}();

}  // namespace
