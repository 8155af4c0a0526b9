#pragma once
// Manager of the attachments of one kind in a scene. First form: what the
// scene interface hands out by reference; the list and its operations come
// with the scene objects.

#include "foundation/Refobj.h"

namespace TirvaneEngineAPI {

class IObjectManager : public Refobj {
 public:
  ~IObjectManager() override = default;
};

}  // namespace TirvaneEngineAPI
