#pragma once
// What the scene needs of every attachment manager: its type, its list of
// attachments, and its per-frame overlay. Managers of built-in kinds and of
// plug-ins derive from it; the scene registers them under GetType.

#include <vector>

#include "api/IObjectManager.h"
#include "scenegraph/Attatchment.h"
#include "scenegraph/SGTypes.h"

namespace TirvaneEngineAPI {

class ISceneViewer;
class IOperaEngine;

class ISceneObjectManager : public IObjectManager {
 public:
  ~ISceneObjectManager() override = default;
  virtual Attatch_Type GetType() = 0;
  virtual std::vector<ref_pointer<Attatchment>>& GetAttachments() = 0;
  // Empties the list; the manager stays registered.
  virtual void ClearAttachments() { GetAttachments().clear(); }
  // Draws the manager's editing overlay; the base draws nothing.
  virtual void DrawInfo(IOperaEngine* opera) {}
};

}  // namespace TirvaneEngineAPI
