#pragma once
// Reflection probes: the two kinds, the scene's probe manager with its
// nearest-probe queries and its assignment of probes to renderable
// instances, and their scene-file blocks.
//
//   EnvReflectProbe      a box (environment) probe: a point with a radius;
//                        the renderer draws a cube map of the scene around it
//   PlaneReflectProbe    a plane through a point; the renderer draws the
//                        scene mirrored about the plane into a texture
//   ReflectProbeManager  the scene's probes, their handles, overlay and
//                        picking
//   OperateableEnvProbe, OperateablePlaneProbe
//                        the handles the operation engine edits probes by
//                        (ProbeEditing.h)
//
// In scene files the manager is group 16 of the scene-data group: one 17 per
// plane probe, then one 18 per environment probe, each with its parents
// (1621), distance to model (1820), radius or size (1821), detail level
// (1822) and position (1823); a plane probe also stores its normal (1824 ..
// 1826) and plane distance (1827).
//
// Threads: UI thread only.

#include <vector>

#include "document/stream/SerializeBlockAttatchment.h"
#include "foundation/core/Observer.h"
#include "objects/cubemap/CubeMap.h"
#include "objects/probe/IRefProbe.h"

class SGRenderableInstance;
class SGTextureImage;

namespace TirvaneEngineAPI {
class IScene;
class IOperaEngine;
class ISceneViewer;
}

// Environment maps are drawn again after this is set (by the scene, the probe
// manager's DirtyEnvMaps and its change notices); the renderer clears it once
// it has drawn them.
bool& EnvMapsDirty();

// The face size of a detail level's cube map: 64, 128, 256 or 512; 1 for a
// level outside 0 .. 3.
int EnvProbeFaceSize(int level);

class ReflectProbe : public TirvaneEngineAPI::IRefProbe {
 public:
  bool bNeedInstantiation() override { return true; }
  REF_TEX_DETAIL& GetDetailLevel() override { return m_Detail; }
  TirvaneEngineAPI::RefProbeType GetProbeType() override { return m_ProbeType; }

 protected:
  explicit ReflectProbe(TirvaneEngineAPI::RefProbeType type) : m_ProbeType(type) {}

  TirvaneEngineAPI::RefProbeType m_ProbeType;
  REF_TEX_DETAIL m_Detail = REF_TEX_MEDIUM;

};

class EnvReflectProbe : public ReflectProbe {
 public:
  explicit EnvReflectProbe(float radius);

  ref_pointer<Attatchment> Clone() override;
  VERTEX3D GetPos() override { return m_Position; }
  void SetPos(VERTEX3D pos) override { m_Position = pos; }
  void Transform(MATH_LIB::Matrixd m) override { m_Position = m_Position * m; }
  float GetRadius() override { return m_fRadius; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;
  std::string GetTypeName() override { return "反射体"; }
  void FreeMem() override { m_CubeMap = nullptr; }
  virtual void DeltaTransform(MATH_LIB::Matrixd m) { m_Position = m_Position * m; }

  VERTEX3D m_Position;
  ref_pointer<CCubeMap> m_CubeMap;  // null after FreeMem until the renderer makes one
  float m_fRadius;
  float m_fDstToModel;
};

class PlaneReflectProbe : public ReflectProbe {
 public:
  explicit PlaneReflectProbe(float size);

  ref_pointer<Attatchment> Clone() override;
  VERTEX3D GetPos() override { return m_Position; }
  // Moves the plane with the point.
  void SetPos(VERTEX3D pos) override;
  void Transform(MATH_LIB::Matrixd m) override;
  float GetRadius() override { return m_fSize; }
  // The handle box and, from the position, the normal as a line of 5 x size.
  void DrawLocalBox(float size, VERTEX3D eye, PixelFloat colour) override;
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;
  std::string GetTypeName() override { return "反射面"; }
  void FreeMem() override;
  // Normalises n and makes it the plane's normal through the position.
  void SetNormal(VERTEX3D n) override;
  // Moves the position; the normal stays.
  virtual void DeltaTransform(MATH_LIB::Matrixd m);

  // The box position +/- size.
  SGBoundingBox RefPlaneBB() const;
  // The mirror texture's GL name; 0 without one.
  unsigned GetID() const;
  // The plane again from the normal and the position (d = -normal . position).
  void UpdatePlane();

  MATH_LIB::Plane m_Plane{0.0f, 0.0f, 1.0f, 0.0f};
  float m_fDstToModel;
  float m_fSize;
  VERTEX3D m_Position;
  ref_pointer<SGTextureImage> m_MirrorTexture;  // made by the renderer on first use
  // What the mirror image was drawn for; the renderer draws it again only
  // when the view changed or the scene marked the probe stale.
  MATH_LIB::Matrixd m_DrawnView;
  bool m_bStale = true;
};

class ReflectProbeManager : public Refobj, public CObserver, public TirvaneEngineAPI::IRefProbeManager {
 public:
  explicit ReflectProbeManager(TirvaneEngineAPI::IScene& scene);

  // Lists every probe of the scene's attachment index (before a save).
  virtual void CollectRefProbe();
  // 0x20 (materials) and 0x10000 (probes) dirty the environment maps; 0x10000
  // also hooks the probes to the renderable instances again. Every notice
  // marks the plane probes' mirror images stale.
  void OnChange(DWORD flags) override;

  void DeleteProbe(TirvaneEngineAPI::IRefProbe* probe) override;
  void AddProbe(TirvaneEngineAPI::IRefProbe* probe) override;
  int CountProbes() override { return static_cast<int>(m_Probes.size()); }
  TirvaneEngineAPI::IRefProbe* QueryProble(int index) override;
  TirvaneEngineAPI::IRefProbe* CreateProbe(TirvaneEngineAPI::RefProbeType kind, SGNode* node) override;
  TirvaneEngineAPI::IRefProbe* OperaToRefProbe(TirvaneEngineAPI::OperateableObject* handle) override;
  void DirtyEnvMaps() override { EnvMapsDirty() = true; }
  void ClearAllRefPlane() override { ClearAll(TirvaneEngineAPI::REF_PROBE_PLANE); }
  void ClearAllRefEnv() override { ClearAll(TirvaneEngineAPI::REF_PROBE_ENV); }
  void UpdateSceneAttachment() override;

  // The environment probe whose world position is nearest to the point;
  // the earlier placement on a tie; null without one.
  ref_pointer<EnvReflectProbe> GetNearestEnvReflectProbe(VERTEX3D point, REF_TEX_DETAIL detail);
  // The plane probe whose world plane lies nearest to the query plane along
  // its normal; the later placement on a tie; some plane probe whenever the
  // scene has one.
  ref_pointer<PlaneReflectProbe> GetNearestPlaneReflectProbe(VERTEX3D point, const MATH_LIB::Plane& plane);
  // Links the instance to the probe its material asks for; true when it now
  // links a plane probe.
  bool UpdateRefProbeAssignMent(SGRenderableInstance* instance);

  std::vector<ref_pointer<TirvaneEngineAPI::IRefProbe>>& Probes() { return m_Probes; }

  // Editing (ProbeEditing.cpp).
  // The handles of the probes hung on the engine's editing node, in the
  // node's order; empty without an editing node.
  std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> GetAllProbesOnEdittingNode(
      TirvaneEngineAPI::IOperaEngine* engine);
  // The first probe of the node whose handle box the segment a-b (world
  // space, brought into the node's frame by the path) crosses; null
  // without a node.
  ReflectProbe* Intersect(VERTEX3D a, VERTEX3D b, SGNode* node, const std::vector<SGNode*>& path);
  // The probe of the viewer's editing node under the window point.
  ref_pointer<ReflectProbe> PickObject(int x, int y, TirvaneEngineAPI::ISceneViewer& viewer);
  // The handle boxes of the probes the node carries (while the info switch
  // is on), in the current GL matrices.
  void DrawInfo(SGNode* node);
  TirvaneEngineAPI::IScene& Scene() { return *m_pScene; }

 private:
  void ClearAll(TirvaneEngineAPI::RefProbeType kind);

  std::vector<ref_pointer<TirvaneEngineAPI::IRefProbe>> m_Probes;
  TirvaneEngineAPI::IScene* m_pScene;  // not owned: the scene owns the manager
};

namespace FileSerializer {

class CSerializeBlockEnvRefProbe : public CSerializeBlockAttatchment {
 public:
  static constexpr short kGroupId = 18;
  explicit CSerializeBlockEnvRefProbe(EnvReflectProbe& probe)
      : CSerializeBlockAttatchment(kGroupId, probe), m_pProbe(&probe) {}
  void InitSubBlocks(bool saving) override;
  // Reads the fields; a radius, distance or position that is no usable
  // number is replaced (and reported with the file's name).
  void Load(IFile* file) override;

 private:
  EnvReflectProbe* m_pProbe;
};

class CSerializeBlockPlaneRefProbe : public CSerializeBlockAttatchment {
 public:
  static constexpr short kGroupId = 17;
  explicit CSerializeBlockPlaneRefProbe(PlaneReflectProbe& probe)
      : CSerializeBlockAttatchment(kGroupId, probe), m_pProbe(&probe) {}
  void InitSubBlocks(bool saving) override;
  // Reads the fields, then keeps the corner indices with the loaded normal;
  // a size, distance, position or normal that is no usable number is
  // replaced (and reported with the file's name).
  void Load(IFile* file) override;

 private:
  PlaneReflectProbe* m_pProbe;
};

class CSerializeBlockRefMan : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 16;
  explicit CSerializeBlockRefMan(ReflectProbeManager& manager) : CSerializeBlockGroup(kGroupId), m_pManager(&manager) {}
  // Saving: the scene's probes collected, every 17 before every 18.
  void InitSubBlocks(bool saving) override;
  // 17, 18: a new probe of size or radius 1 appended to the list. Past
  // kMaxProbesRead probes of one file the rest are skipped, reported once:
  // each probe costs the renderer a picture of the scene and a texture.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;
  static constexpr int kMaxProbesRead = 1024;

 private:
  ReflectProbeManager* m_pManager;
  int m_read = 0;
};

}  // namespace FileSerializer
