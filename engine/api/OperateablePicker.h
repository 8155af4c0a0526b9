#pragma once
// A picker turns a click into the editing handle of one kind of object. The
// operation engine asks its registered pickers in registration order and
// takes the first handle one gives.

#include "api/OperateableObject.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class SGNode;

namespace TirvaneEngineAPI {

class IScene;

class OperateablePicker : public Refobj {
 public:
  OperateablePicker() = default;
  OperateablePicker(const OperateablePicker&) = default;
  OperateablePicker& operator=(const OperateablePicker&) = default;
  ~OperateablePicker() override = default;
  // Sets out to the handle of the object of the picker's kind that the
  // segment start -> end (in the editing group's frame) hits among the
  // objects the group carries, or to null when it hits none.
  virtual void Pick(ref_pointer<OperateableObject>& out, VERTEX3D start, VERTEX3D end, SGNode* group,
                    IScene* scene) = 0;
};

}  // namespace TirvaneEngineAPI
