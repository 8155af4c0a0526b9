#pragma once
// The editing interface of everything the viewer selects and edits (nodes,
// instances, lights, hot spots, sounds, probes, clip planes, path points).
//
// The order of the virtual operations is part of the interface. Operations
// with a body here are the interface's defaults, which a handle keeps where
// it does not supply its own; the others every handle supplies.
//
// Threads: UI thread only (message handling and per-frame drawing).

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/math/SGBoundingBox.h"

class SGNode;
class Attatchment;
namespace ANITRACK {
class CAnimatable;
class CAniTrack;
}  // namespace ANITRACK

namespace TirvaneEngineAPI {

class OperateableObject : public Refobj {
 public:
  ~OperateableObject() override = default;                       // 1
  // Half the height of GetBoundBox.
  virtual float GetZDeltaWhenPutToScene();                       // 2
  // (1, 1, 1).
  virtual VERTEX3D GetScale();                                   // 3
  // True when both GetOriObject results are non-null and the same.
  virtual bool operator==(OperateableObject& other);             // 4
  // The attachment behind the handle, or null.
  virtual Attatchment* GetAttatchment() = 0;                     // 5
  virtual bool bAutoDirectionWhenHit() = 0;                      // 6
  // Puts the object into the scene under the editing group (may be null).
  virtual void OnAdd(SGNode* group) = 0;                         // 7
  // A handle of a copy placed under the group (may be null).
  virtual ref_pointer<OperateableObject> Clone(SGNode* group) = 0;  // 8
  // Takes the object out of the editing group (may be null).
  virtual void OnDelete(SGNode* group) = 0;                      // 9
  // The highlight of the selection: red lines of the handle box
  // (GetObjBoxHelper) at the centre of GetBoundBox with its diagonal as
  // radius. The eye is in the group's frame; drawn with the current GL
  // matrices, the current colour is left red.
  virtual void DrawOnSel(VERTEX3D eye);                          // 10
  virtual void OnSelection() = 0;                                // 11
  virtual void OnDeSelection() = 0;                              // 12
  virtual float GetRaduis() = 0;                                 // 13
  virtual void SetPostion(VERTEX3D position) = 0;                // 14
  virtual VERTEX3D GetPostion() = 0;                             // 15
  virtual SGBoundingBox GetBoundBox() = 0;                       // 16
  virtual bool bClipTestForSceneHit() = 0;                       // 17
  virtual void Scale(VERTEX3D scale) = 0;                        // 18
  virtual bool IsDirNeedIntersect() = 0;                         // 19
  virtual void SetDirection(VERTEX3D direction) = 0;             // 20
  // Turns the X axis about Z by the angle (radians) and sets it as the
  // direction.
  virtual void SetRoll(float angle);                             // 21
  // The heading of GetDirection about Z.
  virtual float GetRoll();                                       // 22
  // Nothing.
  virtual void SetPitch(float angle);                            // 23
  // 0.
  virtual float GetPitch();                                      // 24
  // Nothing.
  virtual void SetYaw(float angle);                              // 25
  // 0.
  virtual float GetYaw();                                        // 26
  // False.
  virtual bool bFreeRot();                                       // 27
  virtual VERTEX3D GetDirection() = 0;                           // 28
  // Reports a finished edit to the scene.
  virtual void OnCommitChange() = 0;                             // 29
  virtual float GetDstToModel() = 0;                             // 30
  virtual void SetDstToModel(float distance) = 0;                // 31
  // The wrapped object (null for a multi-object).
  virtual void* GetOriObject() = 0;                              // 32
  virtual bool bNeedDrawInfo() = 0;                              // 33
  // Nothing.
  virtual void OnKeyDown(unsigned long long key);                // 34
  virtual ANITRACK::CAnimatable* GetAnimatable() = 0;            // 35
  virtual ANITRACK::CAniTrack* GetTrack() = 0;                   // 36
};

}  // namespace TirvaneEngineAPI
