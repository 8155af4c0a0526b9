#pragma once
// Editing reflection probes: the handles through which the operation engine
// adds, moves, turns, copies and deletes environment and plane probes.
// Picking (ReflectProbeManager::PickObject) and the overlay
// (ReflectProbeManager::DrawInfo) are declared with the manager.
//
// A handle holds one reference to its probe; the scene is not counted (it
// outlives its handles). Without a scene or a probe a handle answers with
// neutral values. Threads: UI thread only.

#include "api/OperateableObject.h"
#include "objects/probe/ReflectProbes.h"

// What both kinds share: adding, deleting, committing and the distance to
// model.
class OperateableRefProbe : public TirvaneEngineAPI::OperateableObject {
 public:
  Attatchment* GetAttatchment() override { return m_Probe.get(); }
  // Hangs the probe on the node, lists it and tells the scene (0x18000).
  void OnAdd(SGNode* node) override;
  // Takes the probe off the node; with its last node it leaves the list and
  // frees its textures. The scene is told (0x10000).
  void OnDelete(SGNode* node) override;
  void OnSelection() override {}
  void OnDeSelection() override {}
  // The diagonal of GetBoundBox.
  float GetRaduis() override;
  VERTEX3D GetPostion() override;
  bool bClipTestForSceneHit() override { return true; }
  void Scale(VERTEX3D) override {}
  bool IsDirNeedIntersect() override { return false; }
  // Tells the scene (0x10000: the probes are hooked again and the
  // environment maps redrawn) and dirties the boxes of the probe's nodes.
  void OnCommitChange() override;
  float GetDstToModel() override;
  void SetDstToModel(float distance) override;
  void* GetOriObject() override { return m_pScene ? m_Probe.get() : nullptr; }
  // While the info switch is on.
  bool bNeedDrawInfo() override;
  ANITRACK::CAnimatable* GetAnimatable() override { return nullptr; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }

  ReflectProbe* GetProbe() const { return m_Probe.get(); }

 protected:
  OperateableRefProbe(ReflectProbe* probe, TirvaneEngineAPI::IScene* scene) : m_pScene(scene), m_Probe(probe) {}
  bool Ready() const { return m_pScene && m_Probe; }
  ReflectProbeManager* Manager() const;
  // The copy's handle added to the node.
  ref_pointer<OperateableObject> AddCopy(OperateableRefProbe* handle, SGNode* node);

  TirvaneEngineAPI::IScene* m_pScene;  // not counted
  ref_pointer<ReflectProbe> m_Probe;
};

class OperateableEnvProbe : public OperateableRefProbe {
 public:
  OperateableEnvProbe(EnvReflectProbe* probe, TirvaneEngineAPI::IScene* scene) : OperateableRefProbe(probe, scene) {}
  bool bAutoDirectionWhenHit() override { return false; }
  ref_pointer<OperateableObject> Clone(SGNode* node) override;
  void SetPostion(VERTEX3D position) override;
  // Position +/- radius; the empty box without a probe.
  SGBoundingBox GetBoundBox() override;
  void SetDirection(VERTEX3D) override {}
  VERTEX3D GetDirection() override { return VERTEX3D(0.0f, 0.0f, 1.0f); }

 private:
  EnvReflectProbe* Env() const { return static_cast<EnvReflectProbe*>(m_Probe.get()); }
};

class OperateablePlaneProbe : public OperateableRefProbe {
 public:
  OperateablePlaneProbe(PlaneReflectProbe* probe, TirvaneEngineAPI::IScene* scene) : OperateableRefProbe(probe, scene) {}
  float GetZDeltaWhenPutToScene() override { return 0.0f; }
  // Placed on a surface, the plane takes the surface's normal.
  bool bAutoDirectionWhenHit() override { return true; }
  // The copy joins the manager's list at once.
  ref_pointer<OperateableObject> Clone(SGNode* node) override;
  // Moves the plane with the point; the normal is normalised.
  void SetPostion(VERTEX3D position) override;
  // RefPlaneBB; the empty box without a probe.
  SGBoundingBox GetBoundBox() override;
  // The normal as given (not normalised), the plane through the position.
  void SetDirection(VERTEX3D normal) override;
  VERTEX3D GetDirection() override;

 private:
  PlaneReflectProbe* Plane() const { return static_cast<PlaneReflectProbe*>(m_Probe.get()); }
};
