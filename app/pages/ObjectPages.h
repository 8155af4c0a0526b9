#pragma once
// The "Objects" and "Actions" tabs of the function pane.
//
// Objects: the head roll-outs (the add-objects page and the characters
// page) and after them the pages of the selection's kind: a point light, a
// spot or IES light, a background or 3D sound, an area light, or models.
// The tab owns the object roll-outs (CObjectRollouts: the add-objects page,
// the light pages, the sound pages and the model page); pages installed
// for a kind with SetSelectionRollouts take the place of those. Which pages follow is
// decided here alone (ShowSelectionRollouts), afresh at every selection,
// light or deletion notice and when an object is added, so a page never
// shows an object that is gone (also after an undo took it away).
//
// Actions: the animation pages of the selected object (the shader
// animation page, the track editor and, for a track that does not play by
// itself, the animation list), installed by the parts that build them.
//
// The pages own their roll-outs. Threads: the UI thread.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/pages/TabPage.h"

namespace TirvaneEngineAPI {
class IOperaEngine;
class IScene;
class ISceneViewer;
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI
class CDlgCharacter;
class CObjectRollouts;

// What the pages act on, read at each use.
struct ObjectPagesContext {
  TirvaneEngineAPI::iTirvaneEngine* engine = nullptr;
  TirvaneEngineAPI::IScene* scene = nullptr;
  TirvaneEngineAPI::ISceneViewer* viewer = nullptr;
  TirvaneEngineAPI::IOperaEngine* opera = nullptr;
};
ObjectPagesContext CurrentObjectPagesContext();

// The kinds of a selection as the Objects tab tells them apart.
enum SelectionKind : int {
  kSelNone = 0,
  kSelPointLight = 1,
  kSelSpotLight = 2,  // IES lights too
  kSelDirectionalLight = 3,
  kSelBackgroundSound = 8,
  kSelSound3D = 9,
  kSelAreaLight = 10,
  kSelModels = 11,
};

// The kind of the operation engine's selection (lights first, then sounds,
// then selected nodes); kSelNone without a scene or an engine.
int ClassifySelection(TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera);

class CTabAdd : public CTabPage {
 public:
  using Context = std::function<ObjectPagesContext()>;
  // runCommand: a command on the main frame's road (the characters page
  // issues the character plug-in's commands through it).
  CTabAdd(wxWindow* parent, Context context, std::function<void(UINT)> runCommand);
  ~CTabAdd() override;

  // The add-objects page, first on the tab, in place of the object
  // roll-outs' own.
  void SetAddObjectsRollout(std::unique_ptr<CDlgExten> rollout);
  // The pages that follow the head for a selection kind, in order.
  void SetSelectionRollouts(int kind, std::vector<std::unique_ptr<CDlgExten>> rollouts);

  void InitRollouts() override;
  void OnNotify(int flags) override;
  // Replaces what follows the head by the pages of the kind; TRUE when the
  // kind has pages.
  BOOL ShowSelectionRollouts(int kind);
  // True (after telling the user) while an object is being placed.
  bool IsAddingObject();

  CDlgCharacter& CharacterPage() { return *m_pCharacters; }
  CObjectRollouts& Objects() { return *m_pObjects; }
  int ShownKind() const { return m_nShownKind; }

 private:
  CDlgExten* LastHead() const;

  // The pages of the kind that follow the head.
  std::vector<CDlgExten*> PagesFor(int kind);

  Context m_Context;
  std::unique_ptr<CDlgExten> m_pAddObjects;
  std::unique_ptr<CDlgCharacter> m_pCharacters;
  std::unique_ptr<CObjectRollouts> m_pObjects;
  std::map<int, std::vector<std::unique_ptr<CDlgExten>>> m_Selection;
  int m_nShownKind = kSelNone;
};

class CTabAction : public CTabPage {
 public:
  using Context = std::function<ObjectPagesContext()>;
  explicit CTabAction(wxWindow* parent, Context context);
  ~CTabAction() override;

  // The shader animation page, the track editor and the animation list of
  // a track that does not play by itself outside edit mode.
  void SetRollouts(std::unique_ptr<CDlgExten> dynamicParameter, std::unique_ptr<CDlgExten> trackEditor,
                   std::unique_ptr<CDlgExten> assignedAnimations);
  void InitRollouts() override;
  void OnNotify(int flags) override;

 private:
  Context m_Context;
  std::unique_ptr<CDlgExten> m_pDynamic, m_pTrack, m_pAssigned;
};
