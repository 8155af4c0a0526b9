#pragma once
// The scene's water manager as the hosts and the renderer reach it: the
// water settings (the record the settings page writes), the per-frame
// update and the normal-map texture water materials sample.

#include "foundation/math/VertexTypes.h"
#include "foundation/params/WaterGenParam.h"

class SGTextureImage;

namespace TirvaneEngineAPI {

class IWaterSurfaceMan {
 public:
  virtual ~IWaterSurfaceMan() = default;
  // The generation parameters; a change regenerates the surfaces at the
  // next Update.
  virtual WaterGenParam& GetGenParam() = 0;
  // Advances every surface to the time (seconds) with the wind direction.
  virtual void Update(float time, const VERTEX3D& wind) = 0;
  // The normal map of the surface nearest to the origin (made on demand).
  virtual SGTextureImage* GetWaterTexture() = 0;
};

}  // namespace TirvaneEngineAPI
