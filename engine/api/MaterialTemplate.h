#pragma once
// A preset that changes a material (the scene's template factories hand
// them out). The base records the change for undo, tells the scene and,
// when the change needs it, makes the material's geometries fit it.

#include <functional>
#include <map>
#include <string>

#include "foundation/core/Refobj.h"

class SGAdvanceMaterial;
class SGGeometry;
class SGRenderable;
class SGTextureImage;
class SGTextureManager;

namespace TirvaneEngineAPI {

class IScene;
class IOperaEngine;

// Normal maps derived from diffuse textures, by derived name.
using NormalMapCache = std::map<std::string, ref_pointer<SGTextureImage>>;

// Calls into the editing layer and the geometry code that the template base
// needs; installed once by those layers. Unset hooks do nothing.
struct MaterialTemplateHooks {
  // Records an undoable modify-material command (live material, its state
  // before the change, whether instances must be re-sorted) on the engine.
  std::function<void(IScene* scene, SGAdvanceMaterial& live, ref_pointer<SGAdvanceMaterial> before,
                     bool refile, IOperaEngine* engine)>
      pushModifyCommand;
  // Makes a geometry fit the material (texture coordinates, tangents).
  std::function<void(SGGeometry* geometry, SGAdvanceMaterial& material)> verifyCoords;
};
MaterialTemplateHooks& GetMaterialTemplateHooks();

class MaterialTemplate : public Refobj {
 public:
  MaterialTemplate() = default;
  MaterialTemplate(const MaterialTemplate&) = default;
  MaterialTemplate& operator=(const MaterialTemplate&) = default;
  ~MaterialTemplate() override = default;

  // Applies the template: keeps a copy of the old state (clone mask 4),
  // calls ApplyToMaterial, records the undoable command when an operation
  // engine is given, tells the scene (UpdateMaterial) and, when
  // ApplyToMaterial returned true, fits the geometry of each of the
  // material's renderables once and files their instances again
  // (AddRenIncs). Sends no scene notification.
  virtual void DoModifyForMaterial(SGAdvanceMaterial& material, IScene* scene, IOperaEngine* engine);
  // Changes the material; true when its geometries need new coordinates or
  // tangents.
  virtual bool ApplyToMaterial(SGAdvanceMaterial& material) = 0;

  // Diffuse bump. strength ≤ 0: clears the normal-map bit (0x100) and the
  // bump strength, true when the bit was set. strength > 0: with a diffuse
  // texture, puts the normal map derived from it (from the cache, else the
  // manager's list, else newly derived and cached) into the normal-map slot
  // and stores the strength; true when the bit was clear before.
  static bool ApplyDiffuseBump(SGAdvanceMaterial& material, float* strength, NormalMapCache& cache,
                               SGTextureManager* textures);

 protected:
  // Renderables whose geometry this template has already fitted.
  std::map<SGRenderable*, bool> m_Prepared;
};

}  // namespace TirvaneEngineAPI
