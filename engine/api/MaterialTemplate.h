#pragma once
// A preset that changes a material. First form: what the scene's template
// factories hand out by reference; DoModifyForMaterial and the templates
// come with the material work.

#include "foundation/Refobj.h"

namespace TirvaneEngineAPI {

class MaterialTemplate : public Refobj {
 public:
  ~MaterialTemplate() override = default;
};

}  // namespace TirvaneEngineAPI
