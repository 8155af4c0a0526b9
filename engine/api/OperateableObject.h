#pragma once
// The editing interface of operable objects. First form: what the scene and
// attachments hand out by reference; the editing operations come with the
// viewer and editing subsystem.

#include "foundation/Refobj.h"

namespace TirvaneEngineAPI {

class OperateableObject : public Refobj {
 public:
  ~OperateableObject() override = default;
};

}  // namespace TirvaneEngineAPI
