#pragma once
// The scene's object painter: scatters reference copies of the selected
// object along a drawn path or inside a circle, each dropped onto the
// surface below it, turned and scaled at random, under one new group node
// named "PaintedNode". The scene owns one and draws it every frame
// (OnDraw); the painting tool of the main program drives it. Its
// behaviour and its tools (the path-point handles and their picker) live
// with the editing operations (viewer/editing/ObjectPainting.h).
//
// Path points are kept in stable storage: the address AddLinePoint returns
// stays valid until that point is deleted or the painter reset.
// The scene is not counted (it owns the painter). Threads: UI thread.

#include <list>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class SGNode;

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
class IOperaEngine;
}  // namespace TirvaneEngineAPI

enum PaintMode { PaintNone = 0, PaintLine = 1, PaintCircle = 2 };

struct CPaintParam {
  int count = 100;
  bool bRandomScale = true;
  bool bFlags[3] = {true, true, true};  // carried, no effect
  float fScaleMin = 0.8f, fScaleMax = 1.0f;
  int bRandomRotation = 1;
  float fRotationMin = 0.0f, fRotationMax = 6.2831855f;
  int nReserved = 0;
  bool bRandomAlongLine = true;
  bool bDropToSurface = true;
};

struct PaintObj {
  VERTEX3D position{0, 0, 0};
  VERTEX3D scale{1, 1, 1};
  float angle = 0.0f;  // radians about +z
};

class CObjectPainter : public Refobj {
 public:
  explicit CObjectPainter(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}
  // Draws the path or the circle; nothing while no painting is under way.
  void OnDraw();
  TirvaneEngineAPI::IScene* GetScene() const { return m_pScene; }

  void StartPaintLine() { m_Mode = PaintLine; }
  void StartPaintCircle() {
    m_Mode = PaintCircle;
    m_fRadius = -1.0f;
  }
  // The circle's radius: the scene radius x factor x 3.
  void UpdateRadius(float factor, TirvaneEngineAPI::ISceneViewer& viewer);
  void SetCriclePoint(VERTEX3D centre, float radius) {
    m_Centre = centre;
    m_fRadius = radius;
  }
  // A new path point (0, 0, 0) for the caller to fill.
  VERTEX3D* AddLinePoint();
  // An address not in the path changes nothing.
  void DeleteLinePoint(VERTEX3D* point);
  bool HasLinePoint(const VERTEX3D* point) const;
  void ResetPainter();

  // The group of copies of the engine's selected node at the records; null
  // for no records, no selected node or the ground.
  ref_pointer<SGNode> GenerateObject(TirvaneEngineAPI::IOperaEngine* engine, std::vector<PaintObj>& objects);
  // Computes the copies and puts their group into the editing group as one
  // undo step.
  void DoPaint(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::ISceneViewer& viewer);
  // The point at the distance along the path; (0, 0, 0) at or past its end.
  VERTEX3D PointAlongPath(float distance) const;
  float PathLength() const;

  PaintMode GetMode() const { return m_Mode; }
  void SetMode(PaintMode mode) { m_Mode = mode; }
  std::list<VERTEX3D>& PathPoints() { return m_Points; }
  VERTEX3D* Centre() { return &m_Centre; }
  float GetRadius() const { return m_fRadius; }
  CPaintParam& Params() { return m_Params; }

 private:
  PaintMode m_Mode = PaintNone;
  std::list<VERTEX3D> m_Points;
  TirvaneEngineAPI::IScene* m_pScene;
  float m_fRadius = 0.0f;
  VERTEX3D m_Centre{0, 0, 0};
  CPaintParam m_Params;
};
