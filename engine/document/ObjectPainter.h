#pragma once
// The scene's object painter (painting objects along paths); its tools come
// with the editing operations.

#include "foundation/core/Refobj.h"

namespace TirvaneEngineAPI {
class IScene;
}

class CObjectPainter : public Refobj {
 public:
  explicit CObjectPainter(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}
  // Draws the painter's overlay; nothing while no painting is under way.
  void OnDraw() {}
  TirvaneEngineAPI::IScene* GetScene() const { return m_pScene; }

 private:
  TirvaneEngineAPI::IScene* m_pScene;
};
