#pragma once
// The material paint tool: an operation state that works on the object under
// the mouse. In copy mode each click gives the object one material (one
// undoable command per click); in preset mode a material template is applied
// to the clicked object's own material (the template records its own
// command), optionally followed by the material editor's texture-coordinate
// remap and probe switches. The object under the mouse is outlined in blue.
// A right-button release ends the tool.
//
// Threads: the UI thread.

#include "api/MaterialTemplate.h"
#include "api/OperaState.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

namespace TirvaneEngineAPI {
class IRenderableInstance;
}

class OperaStateSetMaterial : public TirvaneEngineAPI::OperaState {
 public:
  // Preset mode (0).
  OperaStateSetMaterial(TirvaneEngineAPI::ISceneViewer& viewer, ref_pointer<TirvaneEngineAPI::MaterialTemplate> preset,
                        bool remap, bool boxProbe, bool planeProbe);
  // Copy mode (1).
  OperaStateSetMaterial(TirvaneEngineAPI::ISceneViewer& viewer, ref_pointer<SGAdvanceMaterial> material);
  ~OperaStateSetMaterial() override;

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

  int Mode() const { return m_nMode; }
  TirvaneEngineAPI::IRenderableInstance* Hovered() const { return m_Hovered.get(); }
  // The scene flag the last assignment notified (4, or 0x400004 for the
  // "Empty" material); 0 before any.
  unsigned long LastNotified() const { return m_nLastNotified; }

 private:
  TirvaneEngineAPI::IRenderableInstance* Pick(LPARAM lParam);
  void AssignMaterial();
  void ApplyTemplate();

  ref_pointer<TirvaneEngineAPI::IRenderableInstance> m_Hovered;
  ref_pointer<SGAdvanceMaterial> m_Material;
  ref_pointer<TirvaneEngineAPI::MaterialTemplate> m_Template;
  int m_nMode;
  bool m_bRemap = false, m_bBoxProbe = false, m_bPlaneProbe = false;
  unsigned long m_nLastNotified = 0;
};
