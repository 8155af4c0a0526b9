#pragma once
// Rectangle selection: COperaStateQuardSel selects what lies in a rectangle
// dragged on the 3D view. The default state starts it when the left button
// is dragged more than 10 pixels over empty space. At every mouse move the
// rectangle becomes a selection volume in world space (four sides and the
// near plane; the far plane does not limit it) and the candidates whose
// boxes pass are collected and drawn; on release they become the
// selection. Dragging to the right takes what lies wholly inside, dragging
// to the left also what only reaches in.
//
// Candidates are the children and attachments of the current editing group,
// or, in "Direct Select" mode, every renderable instance of the scene.
// Hidden and locked nodes are not candidates; each object is taken once,
// also when Ctrl adds the rectangle to a selection that holds it already.
// A rectangle without width or height selects nothing.
//
// The viewer is not counted. Threads: UI thread.

#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/math/SGBoundingBox.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "viewer/editing/OperaStateDef.h"

namespace OperaStateMachine {

// The plane through three points, normal (p2 - p1) x (p3 - p2) made unit
// length (all zero when shorter than 1e-6).
MATH_LIB::Plane PlaneThrough(const VERTEX3D& p1, const VERTEX3D& p2, const VERTEX3D& p3);

// Six planes whose non-negative sides hold the rectangle's volume: four
// sides, near, far.
class SelectionVolume {
 public:
  // The corners' pick rays from the viewer; false for a rectangle without
  // width or height.
  bool Build(TirvaneEngineAPI::ISceneViewer& viewer, const VERTEX2D& start, const VERTEX2D& current);
  // inside: all eight corners within the sides and the near plane;
  // otherwise at least one.
  bool Test(const SGBoundingBox& box, bool inside) const;
  const MATH_LIB::Plane& GetPlane(int i) const { return m_Planes[i]; }

 private:
  // Flips the plane when the point c lies on its negative side, measured
  // from q on it.
  static void OrientToward(MATH_LIB::Plane& plane, const VERTEX3D& q, const VERTEX3D& c);
  MATH_LIB::Plane m_Planes[6];
};

class COperaStateQuardSel : public OperaStateDef {
 public:
  COperaStateQuardSel(TirvaneEngineAPI::ISceneViewer& viewer, const VERTEX2D& start);

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

  // The boxes of the collected candidates (world space), for drawing.
  const std::vector<SGBoundingBox>& GetBoxes() const { return m_Boxes; }
  size_t GetCollectedCount() const { return m_Nodes.size() + m_Attachments.size() + m_Instances.size(); }

 private:
  void Collect();
  void Finish(WPARAM wParam);

  VERTEX2D m_Start;
  VERTEX2D m_Current;
  std::vector<SGBoundingBox> m_Boxes;
  // The candidates inside, in collection order; their handles are made on
  // release (a node's handle moves its pivot).
  std::vector<ref_pointer<SGNode>> m_Nodes;
  std::vector<ref_pointer<Attatchment>> m_Attachments;
  std::vector<ref_pointer<SGRenderableInstance>> m_Instances;
};

}  // namespace OperaStateMachine
