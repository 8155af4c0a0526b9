#pragma once
// Undoable edits of a float field of the scene's rendering parameters from
// a ribbon slider ("Gray", "Texture Detail").
//
// Each edit is one command on the operation engine's list; a drag of the
// slider, from the press of the mouse button to its release, is one edit.
// Undo and redo swap the value back and send the edit's change notice and
// 128 (the rendering parameters changed), so that the ribbon shows the
// value again and the view redraws.
//
// Threads: the UI thread.

#include "api/IScene.h"
#include "foundation/core/Refobj.h"
#include "foundation/params/RenderingParam.h"
#include "viewer/editing/Commands.h"

class CRibbonElement;
namespace TirvaneEngineAPI {
class IOperaEngine;
}

class CCommandRenderParamFloat : public CCheckedCommand {
 public:
  using Field = float RenderingParam::*;
  // notify: the change flags an undo or a redo sends besides 128.
  CCommandRenderParamFloat(TirvaneEngineAPI::IScene* scene, Field field, float before, float after, DWORD notify);

  void ReverseCommand() override;

  // True while a further step of the same edit may join this command: it
  // was never undone, it belongs to the scene and the field, and the field
  // held what it set (before, its value ahead of the step).
  bool Continues(TirvaneEngineAPI::IScene* scene, Field field, float before) const;
  void Extend(float after) { m_After = after; }

 private:
  ref_pointer<TirvaneEngineAPI::IScene> m_Scene;
  Field m_Field;
  float m_Kept;   // what an undo or a redo puts back
  float m_After;  // what the edit set
  DWORD m_Notify;
  bool m_bReversed = false;
};

// The open edits of a category's sliders.
class CRenderParamEdits {
 public:
  // A press on the element's window starts a new edit, the release ends it.
  void WatchDrags(CRibbonElement* element, UINT id);
  // The control id changed the field from before: joins the edit of the
  // drag under way, or pushes a new command onto the operation engine's
  // list (none without an engine or without a change).
  void Record(TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera, UINT id,
              CCommandRenderParamFloat::Field field, float before, DWORD notify);

 private:
  ref_pointer<CCommandRenderParamFloat> m_Open;
  UINT m_nOpenId = 0;
  UINT m_nDragging = 0;  // the id of the slider under a held button
};
