// The editing, scene-object and model rows of the command road.
//
//   selection commands   hide, lock, groups, same shape or material, direction
//   editing rows         undo, redo, modes, clipboard, delete, show, unlock
//   mode switches        edit mode, direct select, grey out what is not edited
//   scene objects        face camera, re-centring, anti-leak tool and list, statistics, probes
//   models               mirroring, sway

#include "app/frame/EditCommands.h"

#include <cfloat>
#include <cstdio>
#include <memory>

#include "api/IAniTrackMan.h"
#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppStrings.h"
#include "app/frame/CommandIds.h"
#include "app/frame/tools/AntiLeakTool.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/probe/IRefProbe.h"
#include "platform/Messages.h"
#include "platform/MessageBox.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/nodes/ShaderAniState.h"
#include "viewer/editing/Commands.h"
#include "foundation/params/RenderingParam.h"
#include "scenegraph/nodes/SGVisitor.h"

namespace {

using TirvaneEngineAPI::IOperaEngine;
using TirvaneEngineAPI::IScene;
using TirvaneEngineAPI::OperateableObject;

constexpr unsigned kStrSelectNode = 463;
constexpr unsigned kStrNodesOptimized = 431;
constexpr unsigned kStrOptimizeResult = 432;
constexpr unsigned kStrTurnOnWind = 57355;

// Collects a node and every node below it, parents before children.
class SGNodeCol2 : public SGVisitor {
 public:
  void apply(SGNode& node) override {
    nodes.push_back(&node);
    traverse(node);
  }
  std::vector<SGNode*> nodes;
};

// The selection as the engine hands it out: a multiple selection is a new
// object that the caller frees, so it is held by a counted reference.
ref_pointer<OperateableObject> HeldSelection(IOperaEngine& opera) { return opera.GetSelection(); }

// Changed nodes take their new settings into the state graph.
void Reregister(IScene& scene, const std::vector<SGNode*>& nodes) {
  TirvaneEngineAPI::RenIncList instances;
  for (SGNode* node : nodes) {
    TirvaneEngineAPI::RenIncList own;
    scene.CollectNodeRenIncs(own, node, true);
    instances.insert(instances.end(), own.begin(), own.end());
  }
  if (!instances.empty()) scene.AddRenIncs(instances);
}

// The sway of the selected nodes (their shader animation states and sway
// values) and the scene's wind, as they were before a sway command; undo
// and redo swap them with what the nodes and the wind hold then.
class CCommandSway : public CCheckedCommand {
 public:
  CCommandSway(IScene& scene, const IOperaEngine::NodeRefList& nodes) : m_pScene(&scene) {
    for (const auto& node : nodes)
      if (node) m_Nodes.push_back(Take(*node));
    const RenderingParam& param = scene.GetRenderingParam();
    m_nWindOn = param.WindOn;
    m_fWindSpeed = param.WindSpeed;
  }
  void ReverseCommand() override {
    std::vector<SGNode*> nodes;
    for (Entry& entry : m_Nodes) {
      Entry now = Take(*entry.node);
      if (now.state && now.state != entry.state) entry.node->Detatch(now.state.get(), nullptr);
      if (entry.state) {
        if (entry.state != now.state) entry.node->Attatch(entry.state.get(), nullptr);
        entry.state->Hardness = entry.hardness;
      }
      std::swap(entry, now);
      nodes.push_back(entry.node.get());
    }
    RenderingParam& param = m_pScene->GetRenderingParam();
    std::swap(param.WindOn, m_nWindOn);
    std::swap(param.WindSpeed, m_fWindSpeed);
    m_pScene->Notify(SceneChange::kRenderingParam);
    Reregister(*m_pScene, nodes);
  }

 private:
  struct Entry {
    ref_pointer<SGNode> node;
    ref_pointer<ShaderAniState> state;  // null: the node had none
    float hardness = FLT_MAX;
  };
  static Entry Take(SGNode& node) {
    Entry entry;
    entry.node = &node;
    entry.state = node.GetAniState();
    if (entry.state) entry.hardness = entry.state->Hardness;
    return entry;
  }

  IScene* m_pScene;
  std::vector<Entry> m_Nodes;
  int32_t m_nWindOn = 0;
  float m_fWindSpeed = 1.0f;
};

// The local matrices of mirrored nodes as they were before the mirror;
// undo and redo swap them with what the nodes hold then, so each comes back
// exactly.
class CCommandFlip : public CCheckedCommand {
 public:
  CCommandFlip(IScene& scene, const std::vector<ref_pointer<SGNode>>& nodes) : m_pScene(&scene) {
    for (const auto& node : nodes) m_Nodes.push_back({node, node->GetCompondMatrix()});
  }
  void ReverseCommand() override {
    std::vector<SGNode*> nodes;
    for (Entry& entry : m_Nodes) {
      const MATH_LIB::Matrixd now = entry.node->GetCompondMatrix();
      entry.node->SetCompondMatrix(entry.matrix, nullptr);
      entry.matrix = now;
      nodes.push_back(entry.node.get());
    }
    Reregister(*m_pScene, nodes);
  }
  bool IsValid() override {
    for (const Entry& entry : m_Nodes)
      if (!LiesUnderSceneRoot(entry.node.get(), m_pScene)) return false;
    return true;
  }

 private:
  struct Entry {
    ref_pointer<SGNode> node;
    MATH_LIB::Matrixd matrix;
  };
  IScene* m_pScene;
  std::vector<Entry> m_Nodes;
};

// The probes of one kind that "Clear All Plane Probe" or "Clear All Box
// Probe" took off their nodes; undo hangs them on the same nodes again, redo
// takes them off again.
class CCommandClearProbes : public CCheckedCommand {
 public:
  CCommandClearProbes(IScene& scene, TirvaneEngineAPI::RefProbeType kind) : m_pScene(&scene) {
    for (const auto& inc : scene.CollectAttachmentIncs(ATT_REFLECT_PROBE)) {
      auto* probe = inc ? dynamic_cast<TirvaneEngineAPI::IRefProbe*>(inc->GetAttatchment()) : nullptr;
      if (!probe || probe->GetProbeType() != kind) continue;
      for (SGNode* node : probe->Parents())
        if (node) m_Hung.push_back({probe, node});
    }
  }
  bool Empty() const { return m_Hung.empty(); }
  void ReverseCommand() override {
    for (auto& [probe, node] : m_Hung) {
      if (m_bCleared) {
        node->Attatch(ref_pointer<Attatchment>(probe.get()), m_pScene);
      } else {
        node->Detatch(ref_pointer<Attatchment>(probe.get()), m_pScene);
      }
    }
    m_bCleared = !m_bCleared;
    m_pScene->Notify(0x10000);
  }

 private:
  IScene* m_pScene;
  std::vector<std::pair<ref_pointer<TirvaneEngineAPI::IRefProbe>, ref_pointer<SGNode>>> m_Hung;
  bool m_bCleared = true;
};

class CEditRows {
 public:
  CEditRows(CCommandRouter& router, EditCommandHost host) : m_Router(router), m_Host(std::move(host)) {}

  void AddAll() {
    AddSelectionCommands();
    AddEditingRows();
    AddModeSwitches();
    AddSceneObjectRows();
  }

 private:
  EditTargets Targets() const { return m_Host.targets ? m_Host.targets() : EditTargets(); }

  // A row that needs the operation engine (and the scene); enabled while
  // both exist.
  void WithOpera(UINT id, std::function<void(IOperaEngine&, IScene&)> action) {
    m_Router.On(id, [this, action = std::move(action)] {
      const EditTargets t = Targets();
      if (t.opera && t.scene) action(*t.opera, *t.scene);
    });
    m_Router.OnUpdate(id, [this](CCmdUI& ui) {
      const EditTargets t = Targets();
      ui.Enable(t.opera && t.scene && t.scene->HasRoot());
    });
  }

  void Record(UINT command) {
    if (m_Host.lastEditCommand) *m_Host.lastEditCommand = command;
  }

  int Box(const std::string& text, const std::string& caption, UINT flags) {
    return m_Host.messageBox ? m_Host.messageBox(text, caption, flags) : MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
  }

  // ---- selection commands ------------------------------------------------------------------

  void AddSelectionCommands() {
    m_Router.On(Cmd::kMenuDelete, [this] {
      if (m_Host.pressViewKey) m_Host.pressViewKey(VK_DELETE);
    });
    m_Router.OnUpdate(Cmd::kMenuDelete, [this](CCmdUI& ui) { ui.Enable(Targets().opera != nullptr); });
    WithOpera(Cmd::kHide, [](IOperaEngine& opera, IScene&) { opera.HideSelection(); });
    WithOpera(Cmd::kLock, [](IOperaEngine& opera, IScene&) { opera.LockSelection(); });
    WithOpera(Cmd::kEditGroup, [](IOperaEngine& opera, IScene& scene) {
      if (SGNode* node = opera.GetSelectedNode()) opera.EnterGroup(node, &scene);
    });
    WithOpera(Cmd::kExplode, [](IOperaEngine& opera, IScene&) { opera.ExplodeSelection(); });
    WithOpera(Cmd::kCreateGroup, [](IOperaEngine& opera, IScene&) { opera.MakeComponent(); });
    // A probe change: the surfaces that showed the cleared probes take
    // another or none, and the view is drawn again. Each is one undoable
    // step.
    WithOpera(Cmd::kClearPlaneProbes, [](IOperaEngine& opera, IScene& scene) {
      ref_pointer<CCommandClearProbes> command = new CCommandClearProbes(scene, TirvaneEngineAPI::REF_PROBE_PLANE);
      if (auto* probes = scene.GetRefProbeManager()) probes->ClearAllRefPlane();
      scene.Notify(0x10000);
      if (!command->Empty()) opera.PushCommand(command.get());
    });
    WithOpera(Cmd::kClearBoxProbes, [](IOperaEngine& opera, IScene& scene) {
      ref_pointer<CCommandClearProbes> command = new CCommandClearProbes(scene, TirvaneEngineAPI::REF_PROBE_ENV);
      if (auto* probes = scene.GetRefProbeManager()) probes->ClearAllRefEnv();
      scene.Notify(0x10000);
      if (!command->Empty()) opera.PushCommand(command.get());
    });
    WithOpera(Cmd::kSelectSameShape, [this](IOperaEngine& opera, IScene&) {
      const TirvaneEngineAPI::RenIncList instances = opera.GetSelRenIncs();
      if (instances.empty() || !instances.front()) {
        Box(AppString(kStrSelectNode), NoticeCaption(), MB_OK);
        return;
      }
      opera.SelectSameGeometry(instances.front()->GetGeometry());
    });
    WithOpera(Cmd::kSelectSameMaterial, [this](IOperaEngine& opera, IScene&) {
      const TirvaneEngineAPI::RenIncList instances = opera.GetSelRenIncs();
      if (instances.empty() || !instances.front()) {
        Box(AppString(kStrSelectNode), NoticeCaption(), MB_OK);
        return;
      }
      opera.SelectSameMaterial(getAdvMat(instances.front().get()));
    });
    WithOpera(Cmd::kRestartTracks, [](IOperaEngine&, IScene& scene) {
      if (auto* tracks = scene.GetAniTrackMan()) tracks->ResetTracks();
    });
    WithOpera(Cmd::kOptimizeSelection, [this](IOperaEngine& opera, IScene& scene) {
      SGNode* node = opera.GetSelectedNode();
      if (!node) return;
      const int count = scene.OptimizeNode(node, &opera);
      Box(FormatAppString(kStrNodesOptimized, count), AppString(kStrOptimizeResult), MB_OK);
    });
    // The selected object turned round: one undoable step, and the view
    // and the pages show the new direction.
    WithOpera(Cmd::kFlipDirection, [this](IOperaEngine& opera, IScene& scene) {
      ref_pointer<OperateableObject> selection = HeldSelection(opera);
      if (!selection) return;
      TirvaneEngineAPI::ISceneViewer* viewer = Targets().viewer;
      ref_pointer<CCommandTransformObj> command = viewer ? new CCommandTransformObj(*viewer, selection.get()) : nullptr;
      selection->SetDirection(-selection->GetDirection());
      selection->OnCommitChange();
      if (command) opera.PushCommand(command.get());
      scene.Notify(SceneChange::kRenderingParam);
    });
  }

  // ---- editing rows ------------------------------------------------------------------------

  void AddEditingRows() {
    WithOpera(Cmd::kUndo, [](IOperaEngine& opera, IScene&) { opera.Undo(); });
    WithOpera(Cmd::kRedo, [](IOperaEngine& opera, IScene&) { opera.Redo(); });
    WithOpera(Cmd::kMove, [this](IOperaEngine& opera, IScene&) {
      Record(Cmd::kMove);
      opera.SetEditFlag();
    });
    WithOpera(Cmd::kSelect, [this](IOperaEngine& opera, IScene&) {
      Record(Cmd::kSelect);
      opera.ClearEditFlag();
    });
    for (UINT id : {Cmd::kMove, Cmd::kSelect}) {
      m_Router.OnUpdate(id, [this, id](CCmdUI& ui) {
        const EditTargets t = Targets();
        ui.Enable(t.opera && t.scene && t.scene->HasRoot());
        // The pair's marks follow Move and Select only: after Copy, Cut,
        // Paste or Delete they stay as they were.
        const UINT last = m_Host.lastEditCommand ? *m_Host.lastEditCommand : 0;
        if (last == Cmd::kMove || last == Cmd::kSelect) ui.SetRadio(last == id);
      });
    }
    for (UINT id : {Cmd::kCopy, Cmd::kMenuCopy}) {
      WithOpera(id, [this](IOperaEngine& opera, IScene&) {
        Record(Cmd::kCopy);
        if (ref_pointer<OperateableObject> selection = HeldSelection(opera)) opera.Copy(selection);
      });
    }
    for (UINT id : {Cmd::kCut, Cmd::kMenuCut}) {
      WithOpera(id, [this](IOperaEngine& opera, IScene&) {
        Record(Cmd::kCut);
        if (ref_pointer<OperateableObject> selection = HeldSelection(opera)) opera.Cut(selection);
      });
    }
    for (UINT id : {Cmd::kPaste, Cmd::kMenuPaste}) {
      WithOpera(id, [this](IOperaEngine& opera, IScene&) {
        Record(Cmd::kPaste);
        opera.Paste();
      });
    }
    WithOpera(Cmd::kDelete, [this](IOperaEngine& opera, IScene&) {
      Record(Cmd::kDelete);
      if (ref_pointer<OperateableObject> selection = HeldSelection(opera)) opera.DeleteObject(selection);
    });
    WithOpera(Cmd::kClearSelection, [](IOperaEngine& opera, IScene&) { opera.SetSelection(nullptr); });
    WithOpera(Cmd::kUnHideLast, [](IOperaEngine& opera, IScene&) { opera.ShowObjects(); });
    WithOpera(Cmd::kUnHideAll, [](IOperaEngine& opera, IScene&) { opera.ShowAll(); });
    WithOpera(Cmd::kUnlockLast, [](IOperaEngine& opera, IScene&) { opera.UnlockObjects(); });
    WithOpera(Cmd::kUnlockAll, [](IOperaEngine& opera, IScene&) { opera.UnlockAll(); });
    WithOpera(Cmd::kQuitToRoot, [](IOperaEngine& opera, IScene&) {
      opera.SetSelection(nullptr);
      opera.ExitToRoot();
    });
  }

  // ---- mode switches -----------------------------------------------------------------------

  // A switch of the scene's rendering parameters; before flips the switch
  // (with the engine, when the viewer has one).
  void AddSwitch(UINT id, int32_t RenderingParam::*field, std::function<void(IOperaEngine&, bool wasOn)> before) {
    m_Router.On(id, [this, field, before = std::move(before)] {
      const EditTargets t = Targets();
      if (!t.scene) return;
      int32_t& value = t.scene->GetRenderingParam().*field;
      if (t.opera && before) before(*t.opera, value != 0);
      value = value == 0 ? 1 : 0;
    });
    m_Router.OnUpdate(id, [this, field](CCmdUI& ui) {
      const EditTargets t = Targets();
      ui.Enable(t.scene != nullptr);
      ui.SetCheck(t.scene && t.scene->GetRenderingParam().*field != 0 ? 1 : 0);
    });
  }

  void AddModeSwitches() {
    AddSwitch(Cmd::kEditMode, &RenderingParam::EditMode, [](IOperaEngine& opera, bool wasOn) {
      if (!wasOn) return;
      opera.ResetState();
      opera.SetSelection(nullptr);
      opera.ExitToRoot();
    });
    AddSwitch(Cmd::kDirectSelect, &RenderingParam::DirectSelect, [](IOperaEngine& opera, bool wasOn) {
      if (wasOn) return;
      opera.ClearEditFlag();
      opera.ResetState();
      opera.SetSelection(nullptr);
      opera.ExitToRoot();
    });
    AddSwitch(Cmd::kGrayNoEdit, &RenderingParam::GrayNoEdit, [](IOperaEngine& opera, bool wasOn) {
      if (wasOn) opera.ExitToRoot();
    });
    AddSwitch(Cmd::kMarkAllObjs, &RenderingParam::MarkAllObjects, nullptr);
    AddSwitch(Cmd::kSimpleEnv, &RenderingParam::SimpleEnv, nullptr);
  }

  // ---- scene objects and models ------------------------------------------------------------

  enum class Facing { kFace, kFaceFlipped, kClearBelow, kClearAll };

  static void ChangeFacing(IOperaEngine& opera, IScene& scene, Facing mode) {
    std::vector<SGNode*> changed;
    const IOperaEngine::NodeRefList selected = opera.GetSelectedNodeList();
    if (mode != Facing::kClearAll && selected.empty()) return;
    // The nodes stay alive while the list holds them.
    std::vector<SGNode*> nodes;
    if (mode == Facing::kClearBelow) {
      for (const auto& node : selected) {
        if (!node) continue;
        SGNodeCol2 below;
        node->accept(below);
        nodes.insert(nodes.end(), below.nodes.begin(), below.nodes.end());
      }
    } else if (mode == Facing::kClearAll) {
      nodes = scene.GetAllNodes();
      std::printf("AllNode %d\n", static_cast<int>(nodes.size()));
    } else {
      for (const auto& node : selected) nodes.push_back(node.get());
    }
    for (SGNode* node : nodes) {
      if (!node) continue;
      const bool face = node->IsFaceCamera(), flipped = node->IsFaceCameraReverse();
      switch (mode) {
        case Facing::kFace:
          if (face && !flipped) continue;
          node->SetFaceCamera(true);
          node->SetFaceCameraReverse(false);
          break;
        case Facing::kFaceFlipped:
          if (face && flipped) continue;
          node->SetFaceCamera(true);
          node->SetFaceCameraReverse(true);
          break;
        case Facing::kClearBelow:
          if (!face && !flipped) continue;
          node->SetFaceCamera(false);
          node->SetFaceCameraReverse(false);
          break;
        case Facing::kClearAll:
          if (!face && !flipped) continue;
          // The flipped flag stays as it was.
          node->SetFaceCamera(false);
          break;
      }
      changed.push_back(node);
    }
    Reregister(scene, changed);
  }

  void AddViewRows() {
    for (UINT id = Cmd::kViewTop; id <= Cmd::kViewStandard; id += 2) {
      m_Router.On(id, [this, id] {
        const EditTargets t = Targets();
        TirvaneEngineAPI::ICameraControl* camera = t.viewer ? t.viewer->GetCameraControl() : nullptr;
        if (!t.scene || !camera) return;
        VERTEX3D eye, target, up, newEye, newUp;
        camera->GetView(&eye, &target, &up);
        // The camera's target lies a thousandth of the scene's radius in
        // front of the eye: a view about it would only turn the eye where it
        // stands. The views look at the scene's centre from their side,
        // as far away as the eye is now.
        VERTEX3D centre = t.scene->GetCenter();
        if ((centre - eye).length() <= 0.0f) centre = target;
        if (!StandardView(id, eye, centre, &newEye, &newUp)) return;
        camera->SetView(&newEye, &centre, &newUp);
      });
      m_Router.OnUpdate(id, [this](CCmdUI& ui) {
        const EditTargets t = Targets();
        ui.Enable(t.scene && t.viewer && t.viewer->GetCameraControl());
      });
    }
  }

  void AddProjectionRows() {
    for (const bool parallel : {true, false}) {
      const UINT id = parallel ? Cmd::kParallelProjection : Cmd::kPerspectiveProjection;
      m_Router.On(id, [this, parallel] {
        const EditTargets t = Targets();
        if (!t.scene) return;
        RenderingParam& param = t.scene->GetRenderingParam();
        param.ParallelProjection = parallel;
        param.ParallelZoom = 1.0f;
        if (parallel && t.viewer) t.viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
        t.scene->Notify(SceneChange::kRenderingParam);
      });
      m_Router.OnUpdate(id, [this, parallel](CCmdUI& ui) {
        const EditTargets t = Targets();
        ui.Enable(t.scene != nullptr);
        ui.SetCheck(t.scene && t.scene->GetRenderingParam().ParallelProjection == parallel ? 1 : 0);
      });
    }
  }

  void AddSceneObjectRows() {
    AddViewRows();
    AddProjectionRows();
    const struct {
      UINT id;
      Facing mode;
    } facing[] = {{Cmd::kFaceCamera, Facing::kFace},
                  {Cmd::kFaceCameraFlipped, Facing::kFaceFlipped},
                  {Cmd::kDisableFaceCamera, Facing::kClearBelow},
                  {Cmd::kDisableAllFaceCamera, Facing::kClearAll}};
    for (const auto& row : facing) {
      WithOpera(row.id, [mode = row.mode](IOperaEngine& opera, IScene& scene) { ChangeFacing(opera, scene, mode); });
    }
    // "Adjuest To Center" puts the selected node's pivot at the bottom
    // centre of its content (one undoable step).
    WithOpera(Cmd::kAdjustToCenter, [](IOperaEngine& opera, IScene& scene) {
      if (SGNode* node = opera.GetSelectedNode()) MoveChildToCenterUndoably(*node, &scene, opera);
    });
    AddAntiLeakRows();
    WithOpera(Cmd::kUpdateBoxProbe, [](IOperaEngine&, IScene& scene) {
      if (auto* probes = scene.GetRefProbeManager()) probes->DirtyEnvMaps();
    });
    for (const auto& [id, selection] : {std::pair{Cmd::kModelInfo, false}, std::pair{Cmd::kModelInfoSelection, true}}) {
      const bool ofSelection = selection;
      WithOpera(id, [this, ofSelection](IOperaEngine&, IScene&) {
        if (m_Host.showModelInfo) m_Host.showModelInfo(ofSelection);
      });
    }
    // "Flip Model" mirrors every selected node (one undoable step).
    WithOpera(Cmd::kFlipModel, [](IOperaEngine& opera, IScene& scene) {
      std::vector<ref_pointer<SGNode>> selected;
      for (const auto& node : opera.GetSelectedNodeList())
        if (node) selected.push_back(node);
      if (selected.empty()) return;
      ref_pointer<CCommandFlip> command = new CCommandFlip(scene, selected);
      std::vector<SGNode*> nodes;
      for (const auto& node : selected) {
        node->FlipNode();
        nodes.push_back(node.get());
      }
      Reregister(scene, nodes);
      opera.PushCommand(command.get());
    });
    AddSwayRows();
    if (m_Host.exportSelection) {
      WithOpera(Cmd::kExportSelection, [this](IOperaEngine&, IScene&) { m_Host.exportSelection(); });
    }
    for (UINT id : PendingEditCommands()) m_Router.OnUpdate(id, [](CCmdUI& ui) { ui.Enable(false); });
  }

  // The light-leak fixer in polygon or triangle mode; "Reset" empties the
  // scene's anti-leak list (one undoable step).
  void AddAntiLeakRows() {
    for (const auto& [id, mode] : {std::pair{Cmd::kAntiLeakPolygons, 0}, std::pair{Cmd::kAntiLeakTriangles, 1}}) {
      const int toolMode = mode;
      WithOpera(id, [this, toolMode](IOperaEngine& opera, IScene&) {
        if (TirvaneEngineAPI::ISceneViewer* viewer = Targets().viewer) opera.SetState(new COperaStateAnitiLeak(*viewer, toolMode));
      });
    }
    WithOpera(Cmd::kAntiLeakReset, [this](IOperaEngine&, IScene& scene) {
      if (TirvaneEngineAPI::ISceneViewer* viewer = Targets().viewer) {
        ClearLinePointsUndoable(*viewer, scene);
      } else {
        scene.ClearLinePoints();
      }
    });
  }

  // "Sway With Wind" gives every selected node a sway value of 0.5 (asking
  // to turn the wind on while it is off), "Close Sway" takes the nodes'
  // sway states away; each is one undoable step.
  void AddSwayRows() {
    WithOpera(Cmd::kSwayWithWind, [this](IOperaEngine& opera, IScene& scene) {
      const IOperaEngine::NodeRefList selected = opera.GetSelectedNodeList();
      if (selected.empty()) return;
      ref_pointer<CCommandSway> command = new CCommandSway(scene, selected);
      std::vector<SGNode*> nodes;
      for (const auto& node : selected) {
        if (!node) continue;
        node->GetOrCreateAniState()->Hardness = 0.5f;
        nodes.push_back(node.get());
        RenderingParam& param = scene.GetRenderingParam();
        if (param.WindOn == 0 && Box(AppString(kStrTurnOnWind), NoticeCaption(), MB_YESNO) == IDYES) {
          param.WindOn = 1;
          param.WindSpeed = 1.0f;
        }
      }
      scene.Notify(SceneChange::kRenderingParam);
      Reregister(scene, nodes);
      opera.PushCommand(command.get());
    });
    WithOpera(Cmd::kCloseSway, [](IOperaEngine& opera, IScene& scene) {
      const IOperaEngine::NodeRefList selected = opera.GetSelectedNodeList();
      if (selected.empty()) return;
      ref_pointer<CCommandSway> command = new CCommandSway(scene, selected);
      std::vector<SGNode*> nodes;
      bool changed = false;
      for (const auto& node : selected) {
        if (!node) continue;
        if (ShaderAniState* state = node->GetAniState()) {
          node->Detatch(state, nullptr);
          changed = true;
        }
        nodes.push_back(node.get());
      }
      scene.Notify(SceneChange::kRenderingParam);
      Reregister(scene, nodes);
      if (changed) opera.PushCommand(command.get());
    });
  }

  CCommandRouter& m_Router;
  EditCommandHost m_Host;
};

}  // namespace

bool StandardView(UINT command, const VERTEX3D& eye, const VERTEX3D& centre, VERTEX3D* newEye, VERTEX3D* newUp) {
  static const struct {
    VERTEX3D direction, up;
  } views[] = {{{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, 1}},
               {{1, 0, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}},  {{1, 1, 1}, {0, 0, 1}}};
  if (command < Cmd::kViewTop || command > Cmd::kViewStandard || (command - Cmd::kViewTop) % 2 != 0) return false;
  const auto& view = views[(command - Cmd::kViewTop) / 2];
  // The direction is not normalised: the standard view's eye lies sqrt(3)
  // times the distance away.
  *newEye = centre + view.direction * (centre - eye).length();
  *newUp = view.up;
  return true;
}

const std::vector<UINT>& PendingEditCommands() {
  // Every row is built (smoothing and optimising the dynamics are view
  // rows; adding a page is the page strip's command).
  static const std::vector<UINT> pending;
  return pending;
}

void AddEditCommands(CCommandRouter& router, EditCommandHost host) {
  // The rows capture the object: it lives as long as the router.
  auto rows = std::make_shared<CEditRows>(router, std::move(host));
  rows->AddAll();
  router.Keep(std::move(rows));
}
