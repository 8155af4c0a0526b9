#pragma once
// Section planes hung on nodes (attachment type 2) and the scene's list of
// them. A clip plane cuts away, below the node that carries it, the side its
// normal points to.

#include "foundation/math/VertexTypes.h"
#include "scenegraph/nodes/Attatchment.h"

class SGNode;

namespace TirvaneEngineAPI {

class OperateableObject;

class IClipPlane : public Attatchment {
 public:
  IClipPlane() : Attatchment(ATT_CLIP_PLANE) {}
  ~IClipPlane() override = default;
  // Sets the normal and derives the plane again.
  virtual void SetNormal(VERTEX3D normal) = 0;
  virtual VERTEX3D GetNormal() = 0;
};

class IClipPlaneManager {
 public:
  virtual ~IClipPlaneManager() = default;
  // A new plane, neither attached nor listed.
  virtual ref_pointer<IClipPlane> CreateClipPlane(VERTEX3D point, VERTEX3D normal, SGNode* node) = 0;
  // Appends unless listed.
  virtual void Add(IClipPlane* plane) = 0;
  virtual void Remove(IClipPlane* plane) = 0;
  // Null outside 0 .. Size() - 1.
  virtual IClipPlane* Get(int index) = 0;
  virtual int Size() = 0;
  // The plane behind a clip-plane handle; null for other handles.
  virtual IClipPlane* FromOperateable(OperateableObject* handle) = 0;
};

}  // namespace TirvaneEngineAPI
