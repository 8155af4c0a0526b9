#pragma once
// An interactive editing tool. The operation engine holds exactly one
// current state, hands it every message of the 3D view and lets it draw
// its overlay once per frame. Every state hands back to the default state
// (OperaStateMachine::OperaStateDef) when its operation ends.
//
// The viewer is not counted: it outlives its tools. Threads: UI thread.

#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {

class ISceneViewer;

class OperaState : public Refobj {
 public:
  explicit OperaState(ISceneViewer& viewer) : m_pViewer(&viewer) {}
  OperaState(const OperaState& other) : Refobj(), m_pViewer(other.m_pViewer) {}
  ~OperaState() override = default;
  // Non-zero when the message was consumed.
  virtual int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual long DrawInfo() = 0;

  ISceneViewer* GetViewer() const { return m_pViewer; }

 protected:
  ISceneViewer* m_pViewer;
};

}  // namespace TirvaneEngineAPI
