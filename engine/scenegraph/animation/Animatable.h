#pragma once
// Interface of everything that can be moved along a path track or edited in
// place (nodes, lights, clip planes). It holds no data.

#include "foundation/math/MathLib.h"
#include "foundation/math/SGBoundingBox.h"

namespace TirvaneEngineAPI {
class IScene;
class IAniTrackMan;
}  // namespace TirvaneEngineAPI

namespace ANITRACK {

class CAniTrack;

class CAnimatable {
 public:
  // Current placement.
  virtual MATH_LIB::Matrixd GetCompondMatrix() = 0;
  virtual void SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene* scene) = 0;
  // Centre of the object's box.
  virtual VERTEX3D Center() = 0;
  virtual void Hide(TirvaneEngineAPI::IScene*) {}
  virtual void UnHide(TirvaneEngineAPI::IScene*) {}
  virtual SGBoundingBox GetBoundingBox() = 0;
  // The object's track of the requested kind (timed points or not), made
  // when missing; never null.
  virtual CAniTrack* GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* man, TirvaneEngineAPI::IScene* scene,
                                      bool timed) = 0;

 protected:
  // Objects are never deleted through this interface.
  ~CAnimatable() = default;
};

}  // namespace ANITRACK
