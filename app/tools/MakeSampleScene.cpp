// Turns the generated house model into the bundled sample scene: imports the
// model archive, puts a warm light under the ceiling of each of its three
// rooms and a cooler one just inside the front wall, sets a start view of
// the whole house, and saves the scene file.
//
//   tirvane-make-sample MODEL.kmz SCENE.kqv
//
// Exit status 0 on success; 1 with a message when the model cannot be read
// or the scene cannot be written.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/BakingParam.h"
#include "foundation/params/RenderingParam.h"
#include "objects/lights/LightSources.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

struct LightPlace {
  float x, y, z;  // fractions of the model's extent
  PixelFloat colour;
  float intensity;
};

// The rooms lie along the house's width: living room on the left half,
// kitchen and bedroom on the right (front and back). Every lamp stands
// inside: the walls' outer faces get no lamp light.
const LightPlace kLights[] = {
    {0.25f, 0.5f, 0.55f, {1.0f, 0.86f, 0.68f, 1.0f}, 1.0f},
    {0.75f, 0.25f, 0.55f, {1.0f, 0.9f, 0.75f, 1.0f}, 0.8f},
    {0.75f, 0.75f, 0.55f, {1.0f, 0.84f, 0.66f, 1.0f}, 0.8f},
    {0.4f, 0.12f, 0.5f, {0.8f, 0.88f, 1.0f, 1.0f}, 0.6f},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODEL.kmz SCENE.kqv\n", argv[0]);
    return 2;
  }
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  ref_pointer<TirvaneEngineAPI::IScene> scene = engine ? engine->CreateScene(nullptr) : nullptr;
  bool noStartView = false;
  if (!scene || scene->LoadFile(argv[1], &noStartView) < 0 || !scene->GetRoot()) {
    std::fprintf(stderr, "%s: the model %s could not be imported\n", argv[0], argv[1]);
    return 1;
  }
  SGBoundingBox box = scene->GetBoundBox();
  const VERTEX3D lo = box.Min(), hi = box.Max();
  const VERTEX3D size(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
  // Range and attenuation follow the house's size (the model comes in
  // metres): a lamp reaches across the house and
  // 1 / (0.3 + a d) only falls to 1 / 1.3 over that length, which leaves the
  // walls of its room well lit (a per-unit attenuation of 1 left them black).
  const float range = std::max(size.x, size.y);
  const float attenuation = 1.0f / range;
  for (const LightPlace& place : kLights) {
    const VERTEX3D at(lo.x + place.x * size.x, lo.y + place.y * size.y, lo.z + place.z * size.z);
    auto* lamp = new LightSource_Point(at, place.colour, range, attenuation, 0.0f, place.intensity);
    // A new light stays out of bakes until asked; the sample's lamps light its bake.
    lamp->m_bParticipateInBake = true;
    ref_pointer<Attatchment> light = lamp;
    scene->GetRoot()->Attatch(light, scene.get());
  }
  scene->Notify(SceneChange::kLightAdded);
  // The scene opens looking at the whole house from its front left corner,
  // a little from above and low enough that the sky shows its gradient
  // above the roof (the file keeps the current view as its start view).
  RenderingParam& view = scene->GetRenderingParam();
  const VERTEX3D centre(lo.x + 0.5f * size.x, lo.y + 0.5f * size.y, lo.z + 0.4f * size.z);
  const float reach = 1.4f * std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
  view.CameraCenter = centre;
  view.CameraEye = VERTEX3D(centre.x - 0.55f * reach, centre.y - 0.75f * reach, centre.z + 0.2f * reach);
  view.CameraUp = VERTEX3D(0.0f, 0.0f, 1.0f);
  // The lamps are bright enough to light the far walls of their rooms, so
  // near them the light exceeds 1: the sample's lightmaps are written
  // through the exposure curve (an import leaves it off) and nothing burns
  // out to white.
  scene->GetBakingParam().ExposureOn = 1;
  if (scene->SaveFile(argv[2], nullptr) < 0) {
    std::fprintf(stderr, "%s: the scene %s could not be written\n", argv[0], argv[2]);
    return 1;
  }
  std::printf("sample scene %s: %zu lights\n", argv[2], std::size(kLights));
  return 0;
}
