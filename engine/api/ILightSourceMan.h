#pragma once
// The scene's light manager as the main program, the editing handles and the
// renderer see it: the plain list of the scene's lights (an IObjectManager of
// ATT_LIGHT) with five questions about them. The scene hands it out through
// GetLightSourceMan; CLightSourceControl (objects/lights) implements it.
//
// The order of the virtual operations is part of the interface: the ten of
// IObjectManager, then these five. Threads: UI thread only.

#include "api/IObjectManager.h"
#include "api/OperateableObject.h"

class Local_LightSource;

namespace TirvaneEngineAPI {

class ILightSourceMan : public IObjectManager {
 public:
  explicit ILightSourceMan(IScene& scene) : IObjectManager(scene, ATT_LIGHT) {}
  ILightSourceMan(const ILightSourceMan&) = default;
  ~ILightSourceMan() override = default;

  // The number of listed lights.
  virtual int GetLightCount() = 0;                                          // 1
  // The number of listed lights that take part in baking.
  virtual unsigned int GetEnabledLightCount() = 0;                          // 2
  // The light at that list position; null for an index (taken as
  // unsigned, so negative ones too) not below the count.
  virtual Local_LightSource* GetLight(int index) = 0;                       // 3
  // Collects the scene's lights first, then whether one is an IES light.
  virtual bool HasIESLight() = 0;                                           // 4
  // The light behind a light's editing handle; null for any other handle.
  virtual Local_LightSource* OperaToLightSource(OperateableObject* opera) = 0;  // 5
};

}  // namespace TirvaneEngineAPI
