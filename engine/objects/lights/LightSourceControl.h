#pragma once
// The scene's light manager: the object manager of ATT_LIGHT that the scene
// registers and hands out as its ILightSourceMan. It lists the scene's lights,
// answers the main program's questions about them, caches the cube maps the
// renderer's IES lighting samples, picks lights by their handle boxes, and
// is what the scene file saves as its light-source group (8).
//
// Every listed entry is a Local_LightSource. The list grows through Add (a
// light added by the user, read from a file) and CollectLights, and shrinks
// through Delete. Work over the list is linear in the number of lights.
//
// Threads: UI thread only (the cube-map cache needs the GL context).

#include <map>
#include <string>
#include <vector>

#include "api/ILightSourceMan.h"
#include "api/IScene.h"
#include "objects/cubemap/CubeMap.h"
#include "objects/lights/LightSources.h"

class IesLuminaire;

class CLightSourceControl : public TirvaneEngineAPI::ILightSourceMan {
 public:
  using OperateableObject = TirvaneEngineAPI::OperateableObject;

  explicit CLightSourceControl(TirvaneEngineAPI::IScene& scene) : ILightSourceMan(scene) {}

  void OnChange(DWORD) override {}
  void OnFrameMove(TirvaneEngineAPI::IOperaEngine*) override {}
  void OnAdd(ref_pointer<Attatchment>) override {}
  void OnDel(ref_pointer<Attatchment>) override {}

  int GetLightCount() override;
  unsigned int GetEnabledLightCount() override;
  Local_LightSource* GetLight(int index) override;
  bool HasIESLight() override;
  Local_LightSource* OperaToLightSource(OperateableObject* opera) override;

  // Adds the light of every placement of a light in the scene that is not
  // listed yet, in the order of the scene's attachment index. Saving calls
  // it first, so that every placed light is saved.
  void CollectLights();
  // The cube map of the luminaire's distribution, built on first use and
  // shared by every luminaire of the same file path; null for a null or
  // empty luminaire (asked again next time). Needs the GL context.
  ref_pointer<CCubeMap> GetOrCreateIesCubeMap(IesLuminaire* luminaire);
  // A new handle for each light hung on the engine's editing node, in the
  // node's order; nothing without an engine or an editing node.
  std::vector<ref_pointer<OperateableObject>>& GetNodeLightOperas(std::vector<ref_pointer<OperateableObject>>& out,
                                                                  TirvaneEngineAPI::IOperaEngine* engine);
  // The light whose handle box the pick ray through the screen point
  // crosses among the lights of the viewer's editing node.
  ref_pointer<Local_LightSource> PickLight(int x, int y, TirvaneEngineAPI::ISceneViewer* viewer);
  // The first of the node's lights (in the node's order) whose handle box
  // (GetObjBoxHelper of its position and radius, sized by the eye's
  // distance) the segment from start to end crosses. The segment is in
  // world space, the path (root first, the node last) places the node;
  // the path is emptied in every case. Null without a node or a hit.
  ref_pointer<Local_LightSource> PickNodeLight(VERTEX3D start, VERTEX3D end, SGNode* node, std::vector<SGNode*>& path);
  // Every listed light's direction scaled to unit length (zero ones stay).
  void NormalizeDirections();

 private:
  std::map<std::string, ref_pointer<CCubeMap>> m_IesCubeMaps;  // only grows
};
