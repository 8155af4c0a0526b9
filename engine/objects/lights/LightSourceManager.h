#pragma once
// The bake-time light list: world-space clones of the scene's static lights,
// made once when a bake stage starts, summed for every texel with shadows.
//
// A stage that needs lights owns one and chooses which lights take part:
// mode 0 every light, 1 only lights that do not take part in baking (the
// second direct pass, whose light feeds the indirect band), 2 only lights
// that do (the displayed direct band, the shadow-edge filter). Placements
// that move (the light or a node on its path has a track) are never baked.
//
// Threads: built on the calling thread; CalculateLight, CalculateSunLight
// and GetLightSampleCount only read the list and may run on every OpenMP
// thread at once (each thread casts its shadow rays through its own kd
// intersector). The list must not change while a stage runs.

#include <vector>

#include "lightmap/rays/SGIntersectorKD.h"
#include "objects/lights/LightSources.h"

namespace TirvaneEngineAPI {
class IScene;
}

class CLightSourceManager {
 public:
  // Clones, transforms and updates (area samples with at least four
  // divisions) every static light placement of the scene, in the order of
  // the scene's attachment index; builds the scene's kd tree when it has
  // none (a scene that is no IObjectScene casts no shadows). A null scene
  // gives an empty list.
  CLightSourceManager(TirvaneEngineAPI::IScene* scene, int mode);
  CLightSourceManager(const CLightSourceManager&) = delete;
  CLightSourceManager& operator=(const CLightSourceManager&) = delete;

  // out := the sum of the light of every selected light at the point
  // (area lights only with includeAreaLights). The normal is normalised in
  // place. A null entry is reported and skipped.
  void CalculateLight(PixelFloat& out, VERTEX3D point, VERTEX3D& normal, float backFaceWeight,
                      bool includeAreaLights);
  // out := the sun's light at the point (the scene's sun direction, colour
  // and intensity), shadowed through the intersecter when one is given;
  // (0, 0, 0, 1) for a surface the sun reaches from behind.
  void CalculateSunLight(PixelFloat& out, VERTEX3D point, VERTEX3D normal, CSceneIntersecter* intersecter);
  // The radiance samples of the area lights plus one for every other light.
  unsigned int GetLightSampleCount();

  // The shadow rays every light of this list casts; stages pass it to
  // CalculateSunLight too.
  CSceneIntersecter* GetSceneIntersecter() { return &m_Shadows; }
  // The list: its length, an entry (null past the end), and one more entry
  // at its end (before the stage runs).
  size_t GetLightCount() const { return m_Lights.size(); }
  Local_LightSource* GetLight(size_t index) const {
    return index < m_Lights.size() ? m_Lights[index].light.get() : nullptr;
  }
  void AppendLight(ref_pointer<Local_LightSource> light);
  int GetMode() const { return m_Mode; }

 private:
  // Shadow rays through the scene's kd intersectors with the scene's reach
  // taken once: rays toward a direction run 2 x the scene radius, which the
  // scene would otherwise work out from all its placements at every ray.
  class Shadows : public CSceneIntersecter {
   public:
    explicit Shadows(TirvaneEngineAPI::IScene* scene);
    bool IsOccluded(VERTEX3D from, VERTEX3D to, PixelFloat& light, VERTEX3D normal = VERTEX3D()) override;
    bool IsOccludedToward(VERTEX3D from, VERTEX3D direction, PixelFloat& light,
                          VERTEX3D normal = VERTEX3D()) override;
    bool GetOccluderDistance(VERTEX3D from, VERTEX3D to, float& distance) override;

   private:
    CSceneIntersecter_RavelSG m_Rays;
    float m_fReach = 0.0f;
  };

  struct Entry {
    ref_pointer<Local_LightSource> light;
    bool area = false;  // an area light, left out unless asked for
  };

  bool Selected(const Local_LightSource& light) const;

  Shadows m_Shadows;
  std::vector<Entry> m_Lights;  // world-space clones
  TirvaneEngineAPI::IScene* m_pScene;  // not owned
  int32_t m_Mode;
};
