#pragma once
// The light-leak fixer: an operation state of the 3D view with which the
// user clicks the faces that sunlight leaks past. Each click builds a
// blocker, a slightly enlarged copy of the picked face pushed a little
// behind it, and adds its triangles to the scene's anti-leak list, which the
// sun's shadow maps draw as casters. In polygon mode (0) a click takes the
// picked triangle with every triangle of its geometry in the same plane; in
// any other mode the picked triangle alone. While the tool is current the
// face under the mouse is outlined in blue and the listed triangles in red.
// Escape or a right-button release ends it; it stays for the next face
// after each click.
//
// Every change of the list is one step of the operation engine's history:
// Ctrl+Z takes a blocker back, and so gives back a list that "Reset"
// emptied.
//
// Threads: the UI thread.

#include <vector>

#include "api/OperaState.h"
#include "foundation/math/MathLib.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"
#include "viewer/editing/Commands.h"

namespace TirvaneEngineAPI {
class IOperaEngine;
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

class COperaStateAnitiLeak : public TirvaneEngineAPI::OperaState {
 public:
  COperaStateAnitiLeak(TirvaneEngineAPI::ISceneViewer& viewer, int mode);

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // 0, or E_FAIL without a scene.
  long DrawInfo() override;

  int Mode() const { return m_nMode; }
  // World corners of the triangles under the mouse, three per triangle;
  // empty while the mouse is over nothing.
  const std::vector<VERTEX3D>& Highlight() const { return m_Highlight; }

  // The blocker of a pick: the pick's triangles (object space, three
  // corners each) taken to the world, moved by distance against the hit's
  // world normal and scaled about the centroid of all their corners by
  // EnlargementOf(mode). Empty for no corners.
  static std::vector<VERTEX3D> Blocker(const std::vector<VERTEX3D>& corners, const MATH_LIB::Matrixd& world,
                                       const VERTEX3D& normal, float distance, int mode);
  // 1.2 in triangle mode (exactly 1), 1.03 otherwise.
  static float EnlargementOf(int mode) { return mode == 1 ? 1.2f : 1.03f; }
  // How far behind the face a blocker lies: 1 % of the scene's radius.
  static float PushBackOf(float sceneRadius) { return 0.01f * sceneRadius; }

 private:
  struct Pick;
  // False when nothing is hit; a hit on geometry that is not a triangle
  // mesh gives no corners.
  bool PickAt(LPARAM lParam, Pick& pick) const;

  std::vector<VERTEX3D> m_Highlight;
  int m_nMode;
};

// The scene's anti-leak list as it was before a change; reversing the
// command swaps it with the list of then, so a second reversal redoes.
class CCommandLinePoints : public CCheckedCommand {
 public:
  CCommandLinePoints(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::IScene& scene,
                     std::vector<VERTEX3D> before);
  void ReverseCommand() override;
  size_t GetMemoryCost() override { return sizeof(*this) + m_Points.capacity() * sizeof(VERTEX3D); }
  // The viewer still shows the scene the command was recorded in.
  bool IsValid() override;

 private:
  TirvaneEngineAPI::ISceneViewer* m_pViewer;
  TirvaneEngineAPI::IScene* m_pScene;
  std::vector<VERTEX3D> m_Points;
};

// Appends points to the scene's anti-leak list as one undoable step of the
// viewer's operation engine (without one, not undoable). Nothing for no
// points.
void AddLinePointsUndoable(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::IScene& scene,
                           const std::vector<VERTEX3D>& points);
// Empties the scene's anti-leak list as one undoable step; nothing when it
// is empty.
void ClearLinePointsUndoable(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::IScene& scene);
