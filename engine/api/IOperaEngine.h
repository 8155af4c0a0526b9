#pragma once
// The viewer's operation engine as the scene calls it. The editing
// subsystem implements it and completes the interface with its tools.

#include "api/IScene.h"
#include "api/OperateableObject.h"

class SGNode;

namespace TirvaneEngineAPI {

class IOperaEngine {
 public:
  virtual ~IOperaEngine() = default;
  // Clears the undo list and the editing lists.
  virtual void Reset() = 0;
  // Selects one editable object; null selects nothing.
  virtual void SetSelection(ref_pointer<OperateableObject> selection) = 0;
  // The group being edited (the root when none was entered).
  virtual SGNode* GetEdittingNode() = 0;
  virtual RenIncList GetSelectedRenIncs() = 0;
};

}  // namespace TirvaneEngineAPI
