#pragma once
// One drawable occurrence of a renderable: the renderable at the end of a
// node path (root first), with its world matrix, world box, state bits and
// per-instance data.
//
// Lifetime rule of the whole engine: an instance keeps every node of its
// path alive (counted references), so whoever holds instances across an edit
// (the scene's node vector, the state graph's queue, the intersectors, the
// attachment index) never reaches a freed node. A held instance may describe
// a path that is no longer in the tree; holders drop or rebuild it on the
// edit's change notice.

#include <cstdint>
#include <map>
#include <vector>

#include "api/IRenderableInstance.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/nodes/Attatchment.h"
#include "foundation/math/SGBoundingBox.h"
#include "foundation/core/SGTypes.h"

class SGNode;
class SGRenderable;
class SGGeometry;
class SGGeometryTri;
class SGAdvanceMaterial;
class BakeInfo;
class ReflectProbe;

// Per-instance data, one entry per IncDataIndex.
class CIncData : public Refobj {
 public:
  ~CIncData() override = default;
};

// Wind animation: the wind buffer reads the rigidity, the random phase, the
// anchor centre and the radius.
class CIncAniDatas : public CIncData {
 public:
  float m_fRigidity = 1.0f;
  float m_fPhase = 0.0f;
  float m_fScale = 1.0f;
  float m_Center[3] = {0, 0, 0};
  float m_fRadius = 0.0f;
};

// The instance's reflection probe and its cached world normal.
class CIncReflectData : public CIncData {
 public:
  ReflectProbe* m_pProbe = nullptr;  // not owned
  VERTEX3D m_Normal;
  bool m_bNormalValid = false;
};

class SGRenderableInstance : public TirvaneEngineAPI::IRenderableInstance {
 public:
  using NodePath = std::vector<SGNode*>;

  // Computes the world matrix and box and the state bits from the path.
  explicit SGRenderableInstance(const NodePath& path);
  ~SGRenderableInstance() override;

  // ---- IRenderableInstance ------------------------------------------------
  // Billboards (face-camera bits) are turned about the world z axis so that
  // their local +y points toward the camera (away from it when reversed);
  // a zero camera position gives the plain matrix.
  MATH_LIB::Matrixd GetWorldMatrix(const VERTEX3D& camera) override;
  SGGeometry* GetGeometry() override;
  SGRenderable* GetRenderable() override;

  // ---- path and identity ----------------------------------------------------
  const NodePath& GetNodePath() const { return m_NodePath; }
  // Sum of the low 32 bits of the path's node pointers.
  uint32_t Hash() const { return m_Hash; }
  bool operator==(const SGRenderableInstance& o) const { return m_Hash == o.m_Hash && m_NodePath == o.m_NodePath; }
  ref_pointer<SGRenderable> OriRen();

  // ---- placement --------------------------------------------------------------
  // Stores the world matrix and recomputes the world box.
  void OnMatrixUpdate(const MATH_LIB::Matrixd& world);
  // The world matrix again from the path.
  void UpdateTransform();
  const SGBoundingBox& GetWorldBox() const { return m_WorldBox; }

  // ---- bake ---------------------------------------------------------------------
  BakeInfo* GetBakInfo();
  // 0 without a record, else the record's BakeInfoMode.
  int GetBakeInfoMode();
  // SGNode::BakeMode of the path.
  int BakeMode() const;
  // Geometry area x the squared length of the world matrix's scale vector.
  float EstArea();
  // EstArea for a geometry area computed elsewhere (once per shared geometry).
  float ScaledArea(float geometryArea) const { return geometryArea * m_World.getScale().length2(); }
  // Largest world-space triangle area.
  float MaxPloygenArea();
  // Unit world normal of the largest-area triangle (despite the name),
  // cached in the reflection data.
  VERTEX3D ComputeAverageNMWeightByArea();
  void SetRefProbe(ReflectProbe* probe);

  // ---- state bits ---------------------------------------------------------------
  uint32_t& State() { return m_State; }
  bool bIsDynamicObject() const { return m_State & RenIncStateMask::kDynamic; }
  bool bFaceCamera() const { return m_State & RenIncStateMask::kFaceCamera; }
  bool bFaceCameraReverse() const { return m_State & RenIncStateMask::kFaceCameraReverse; }
  bool bDyOrFcOrFcFlp() const { return m_State & RenIncStateMask::kNoLightmap; }
  bool bFadeOut() const { return m_State & RenIncStateMask::kFadeOut; }
  void SetFadeOut(bool on) { SetState(RenIncStateMask::kFadeOut, on); }
  bool bCulled() const { return m_State & RenIncStateMask::kCulled; }
  void SetCulled(bool on) { SetState(RenIncStateMask::kCulled, on); }
  bool bNormalFlip() const { return m_State & RenIncStateMask::kNormalFlip; }
  // Normals are flipped when the world matrix mirrors (negative
  // determinant), unless a node of the path asks not to compensate.
  void UpdatebNormalFlip();
  // True when the renderable or a node of its path is instanced more than once.
  bool bMultiInstance() const { return m_bMultiInstance; }

  // ---- depth offset, clips, data --------------------------------------------------
  float ZOffset() const { return m_fZOffset; }
  // The depth offset of the deepest node of the path with a positive one.
  void UpdateZOffset();
  std::vector<ref_pointer<IAttatchInc>>& Clips() { return m_Clips; }
  // The entry for the index; an absent entry is created empty.
  ref_pointer<CIncData>& IncData(IncDataIndex index) { return m_IncData[index]; }
  // The reflection data, created on first use.
  CIncReflectData* GetOrCreateReflectData();

 private:
  void SetState(uint32_t bit, bool on) { m_State = on ? (m_State | bit) : (m_State & ~bit); }
  void UpdateStateFromPath();
  SGGeometryTri* GeometryTri();

  NodePath m_NodePath;
  std::vector<ref_pointer<SGNode>> m_KeepAlive;  // the nodes of m_NodePath
  uint32_t m_Hash;
  MATH_LIB::Matrixd m_World;
  SGBoundingBox m_WorldBox;
  uint32_t m_State = 0;
  bool m_bMultiInstance = false;
  float m_fZOffset = 0.0f;
  std::vector<ref_pointer<IAttatchInc>> m_Clips;
  std::map<IncDataIndex, ref_pointer<CIncData>> m_IncData;
};

using RenIncVector = std::vector<ref_pointer<SGRenderableInstance>>;
using IRenIncVector = std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>>;

IRenIncVector ToIRenInc(const RenIncVector& in);
// Entries that are no SGRenderableInstance are left out.
RenIncVector ToSGRenInc(const IRenIncVector& in);

// EstArea of every instance (0 for a null entry), each shared geometry's
// area computed once.
std::vector<float> EstAreas(const RenIncVector& instances);
// Sorts by EstArea, largest first, keeping the order of equal ones; null
// entries go last, areas that are not a number count as 0. Each geometry's area is
// computed once however many instances share it, not at every comparison.
void SortByEstArea(RenIncVector& instances);

// An instance whose path is the node alone.
ref_pointer<SGRenderableInstance> MakeRenderableInstance(SGNode* node);

// The instance's triangle geometry, or null.
SGGeometryTri* getGeometryTri(TirvaneEngineAPI::IRenderableInstance* instance);
// The material of the instance's renderable, or null.
SGAdvanceMaterial* getAdvMat(TirvaneEngineAPI::IRenderableInstance* instance);
