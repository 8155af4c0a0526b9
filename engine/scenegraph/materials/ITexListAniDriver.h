#pragma once
// A material's texture-list hook: supplies textures that change with the
// view or with time (imposters keep one picture per view direction).

#include <map>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/core/SGTypes.h"

class SGTextureImage;

class ITexListAniDriver : public Refobj {
 public:
  ~ITexListAniDriver() override = default;
  // The textures to use now, by material component.
  virtual std::map<ComponentMask, ref_pointer<SGTextureImage>> QueryCurrentTexture(VERTEX3D eye, VERTEX3D point,
                                                                                   VERTEX3D target, float time) = 0;
  // Every texture the driver may show.
  virtual std::vector<ref_pointer<SGTextureImage>> QueryAllTextures() = 0;
  // The ComponentMask bits the driver supplies.
  virtual unsigned long QueryActivedBands() = 0;
};
