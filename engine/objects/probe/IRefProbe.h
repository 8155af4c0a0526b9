#pragma once
// Reflection probes (attachment type 3): plane probes, whose mirror image
// reflective floors and water take, and environment (box) probes, whose
// cube map glossy objects take; and the scene's list of them.

#include <string>

#include "scenegraph/nodes/Attatchment.h"

class SGNode;

#include "foundation/core/SGTypes.h"  // REF_TEX_DETAIL, 0 .. 3

namespace TirvaneEngineAPI {

class OperateableObject;

enum RefProbeType : int { REF_PROBE_NONE = 0, REF_PROBE_PLANE = 1, REF_PROBE_ENV = 2 };

class IRefProbe : public Attatchment {
 public:
  IRefProbe() : Attatchment(ATT_REFLECT_PROBE) {}
  ~IRefProbe() override = default;
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  virtual std::string GetTypeName() = 0;
  // The detail level; callers change it through the reference.
  virtual REF_TEX_DETAIL& GetDetailLevel() = 0;
  virtual RefProbeType GetProbeType() = 0;
  // Drops the probe's textures; the renderer makes new ones when needed.
  virtual void FreeMem() = 0;
  virtual void SetNormal(VERTEX3D) {}
};

class IRefProbeManager {
 public:
  virtual ~IRefProbeManager() = default;
  // Removes the probe from the list when listed, then frees its textures.
  virtual void DeleteProbe(IRefProbe* probe) = 0;
  // Appends unless listed.
  virtual void AddProbe(IRefProbe* probe) = 0;
  virtual int CountProbes() = 0;
  // Null outside 0 .. CountProbes() - 1.
  virtual IRefProbe* QueryProble(int index) = 0;
  // A new unattached probe sized for the scene (or the node); null for a
  // kind other than plane and environment.
  virtual IRefProbe* CreateProbe(RefProbeType kind, SGNode* node) = 0;
  virtual IRefProbe* OperaToRefProbe(OperateableObject* handle) = 0;
  // Asks the renderer to draw the environment maps again.
  virtual void DirtyEnvMaps() = 0;
  virtual void ClearAllRefPlane() = 0;
  virtual void ClearAllRefEnv() = 0;
  virtual void UpdateSceneAttachment() = 0;
};

}  // namespace TirvaneEngineAPI
