#pragma once
// One undoable edit in the operation engine's history. The code that makes
// an edit makes the command, which keeps (by counted references) what it
// needs to switch between the state before and after the edit; undo and
// redo are the same operation, ReverseCommand.
//
// Threads: UI thread only.

#include <cstddef>

#include "foundation/core/Refobj.h"

namespace TirvaneEngineAPI {

class IXCommand : public Refobj {
 public:
  ~IXCommand() override = default;
  virtual void ReverseCommand() = 0;
  // About how many bytes the command keeps alive (what it alone holds: the
  // geometry of a deleted subtree, saved coordinates); the history bounds
  // the sum. The default is the command itself.
  virtual size_t GetMemoryCost() { return sizeof(*this); }
};

}  // namespace TirvaneEngineAPI
