#pragma once
// A serializer of one plug-in's or subsystem's data, identified by its GUID.
// The scene keeps a list of them; the scene file carries their data in the
// plug-in data group. The data format belongs to each serializer.

#include "foundation/Refobj.h"
#include "platform/Guid.h"

namespace TirvaneEngineAPI {

class ISerializer : public Refobj {
 public:
  ~ISerializer() override = default;
  virtual _GUID GetGUID() = 0;
};

}  // namespace TirvaneEngineAPI
