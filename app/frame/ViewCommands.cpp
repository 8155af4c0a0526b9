// The view and display rows of the command road.
//
//   switches        render with bake, clip-plane lock, compatibility mode
//   cameras         first person, reset camera, walk speed
//   resets          rendering parameters, pane layout
//   models          smoothing (one undoable step) and optimising the dynamic objects
//   web page

#include "app/frame/ViewCommands.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppStrings.h"
#include "app/frame/CommandIds.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/RenderingParam.h"
#include "platform/MessageBox.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "viewer/editing/Commands.h"

namespace {

using TirvaneEngineAPI::IScene;

constexpr unsigned kTipWalking = 113;
constexpr unsigned kStrOptimizeAsk = 430, kStrNodesOptimized = 431, kStrOptimizeResult = 432;
constexpr unsigned kStrSelectToSmooth = 433, kStrSmoothness = 434, kStrProcessFailed = 435, kStrSpeed = 436;
constexpr float kDefaultFieldOfView = 37.0f;

int32_t Flipped(int32_t value) { return value == 0 ? 1 : 0; }

// The geometries of smoothed instances as they were before the smoothing:
// every buffer (the smoothing may number the vertices anew) and the
// per-vertex values of their bake records, which follow the vertices. Undo
// and redo swap them with what the geometries hold then, so the normals,
// and everything renumbered with them, come back exactly.
class CCommandSmoothNormals : public CCheckedCommand {
 public:
  CCommandSmoothNormals(IScene& scene, const TirvaneEngineAPI::RenIncList& instances)
      : m_pScene(&scene), m_Instances(instances) {
    std::set<SGGeometryTri*> seen;
    for (const auto& instance : instances) {
      SGGeometryTri* g = instance ? AsGeometryTri(instance->GetGeometry()) : nullptr;
      if (!g || !seen.insert(g).second) continue;
      Saved saved;
      saved.geometry = g;
      saved.vertices = g->Vertices();
      saved.normals = g->Normals();
      saved.tangents = g->Tangents();
      saved.coords = g->DiffuseCoords();
      saved.indices = g->Indices();
      for (const auto& entry : g->BakeInfos()) {
        if (entry.second) saved.records.push_back({entry.second, entry.second->m_LMUV, entry.second->m_VertexColors});
      }
      m_nCost += Bytes(saved);
      m_Saved.push_back(std::move(saved));
    }
  }
  void ReverseCommand() override {
    for (Saved& saved : m_Saved) {
      SGGeometryTri& g = *saved.geometry;
      std::swap(g.Vertices(), saved.vertices);
      std::swap(g.Normals(), saved.normals);
      std::swap(g.Tangents(), saved.tangents);
      std::swap(g.DiffuseCoords(), saved.coords);
      std::swap(g.Indices(), saved.indices);
      for (Record& record : saved.records) {
        std::swap(record.record->m_LMUV, record.uv);
        std::swap(record.record->m_VertexColors, record.colours);
      }
      g.ClearVTMap();
      g.ClearSampleMap();
    }
    // The state graph draws the geometries again once it has the instances.
    m_pScene->UpdateRenIncs(m_Instances);
  }
  // The geometries' state on both sides of the step, counted once when
  // made (the history adds and takes away the same amount).
  size_t GetMemoryCost() override { return sizeof(*this) + 2 * m_nCost; }
  bool IsValid() override { return !m_Saved.empty(); }

 private:
  struct Record {
    ref_pointer<BakeInfo> record;
    std::vector<VERTEX2D> uv;
    std::vector<PixelFloat> colours;
  };
  struct Saved {
    ref_pointer<SGGeometryTri> geometry;
    std::vector<VERTEX3D> vertices, normals, tangents;
    std::vector<VERTEX2D> coords;
    std::vector<uint32_t> indices;
    std::vector<Record> records;
  };
  static size_t Bytes(const Saved& s) {
    size_t bytes = (s.vertices.size() + s.normals.size() + s.tangents.size()) * sizeof(VERTEX3D) +
                   s.coords.size() * sizeof(VERTEX2D) + s.indices.size() * sizeof(uint32_t);
    for (const Record& r : s.records) bytes += r.uv.size() * sizeof(VERTEX2D) + r.colours.size() * sizeof(PixelFloat);
    return bytes;
  }

  IScene* m_pScene;
  TirvaneEngineAPI::RenIncList m_Instances;
  std::vector<Saved> m_Saved;
  size_t m_nCost = 0;
};

class CViewRows {
 public:
  CViewRows(CCommandRouter& router, ViewCommandHost host) : m_Router(router), m_Host(std::move(host)) {}

  void AddAll() {
    AddSwitches();
    AddCameraRows();
    AddResets();
    AddModelRows();
    AddEngineRows();
  }

 private:
  EditTargets Targets() const { return m_Host.targets ? m_Host.targets() : EditTargets(); }
  IScene* Scene() const { return Targets().scene; }

  int Box(const std::string& text, const std::string& caption, UINT flags) {
    return m_Host.messageBox ? m_Host.messageBox(text, caption, flags)
                             : MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
  }

  // ---- switches ----------------------------------------------------------------------------

  // A switch of the scene's rendering parameters that the renderer reads at
  // the next frame: flipped, then the scene told. The mark shows the switch.
  void AddSceneSwitch(UINT id, int32_t RenderingParam::*field) {
    m_Router.On(id, [this, field] {
      IScene* scene = Scene();
      if (!scene) return;
      int32_t& value = scene->GetRenderingParam().*field;
      value = Flipped(value);
      scene->Notify(SceneChange::kRenderingParam);
    });
    m_Router.OnUpdate(id, [this, field](CCmdUI& ui) {
      IScene* scene = Scene();
      ui.Enable(scene != nullptr);
      if (scene) ui.SetCheck(scene->GetRenderingParam().*field != 0 ? 1 : 0);
    });
  }

  void AddSwitches() {
    AddSceneSwitch(Cmd::kRenderWithBake, &RenderingParam::UseUnbakedColor);
    // The lock works on the process's record too, before any scene.
    m_Router.On(Cmd::kLockAllClipPlanes, [this] {
      if (!m_Host.renderingParam) return;
      int32_t& lock = m_Host.renderingParam().LockClipPlanes;
      lock = Flipped(lock);
    });
    m_Router.OnUpdate(Cmd::kLockAllClipPlanes, [this](CCmdUI& ui) {
      ui.Enable(m_Host.renderingParam != nullptr);
      if (m_Host.renderingParam) ui.SetCheck(m_Host.renderingParam().LockClipPlanes != 0 ? 1 : 0);
    });
  }

  // ---- cameras -----------------------------------------------------------------------------

  void AddCameraRows() {
    m_Router.On(Cmd::kFirstPerson, [this] {
      const EditTargets t = Targets();
      if (!t.viewer) return;
      t.viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
      if (m_Host.replaceTips) m_Host.replaceTips({kTipWalking});
    });
    m_Router.OnUpdate(Cmd::kFirstPerson, [this](CCmdUI& ui) { ui.Enable(Targets().viewer != nullptr); });

    m_Router.On(Cmd::kResetCamera, [this] {
      const EditTargets t = Targets();
      TirvaneEngineAPI::ICameraControl* camera = t.viewer ? t.viewer->GetCameraControl() : nullptr;
      if (!t.scene || !camera) return;
      VERTEX3D centre = t.scene->GetCenter();
      VERTEX3D eye = ResetCameraEye(centre, t.scene->GetRadius());
      VERTEX3D up(0.0f, 0.0f, 1.0f);
      RenderingParam& param = t.scene->GetRenderingParam();
      param.ParallelZoom = 1.0f;
      param.ParallelProjection = false;
      param.FieldOfView = kDefaultFieldOfView;
      camera->SetView(&eye, &centre, &up);
      t.viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
      // The walking camera keeps a direction, not a centre: the orbiting
      // camera that takes over from it is given the scene's centre to orbit.
      if (TirvaneEngineAPI::ICameraControl* orbit = t.viewer->GetCameraControl()) orbit->SetView(&eye, &centre, &up);
      if (m_Host.fieldOfViewChanged) m_Host.fieldOfViewChanged();
    });
    m_Router.OnUpdate(Cmd::kResetCamera, [this](CCmdUI& ui) {
      const EditTargets t = Targets();
      ui.Enable(t.scene && t.viewer && t.viewer->GetCameraControl());
    });

    m_Router.On(Cmd::kMoveSpeed, [this] {
      IScene* scene = Scene();
      if (!scene || !m_Host.inputValue) return;
      const float radius = scene->GetRadius();
      float& speed = scene->GetRenderingParam().MoveSpeed;
      const InputResult result = m_Host.inputValue(radius / 10000.0f, radius / 50.0f, speed, AppString(kStrSpeed), false);
      if (result.ok) speed = result.value;
    });
    m_Router.OnUpdate(Cmd::kMoveSpeed, [this](CCmdUI& ui) {
      const EditTargets t = Targets();
      TirvaneEngineAPI::ICameraControl* camera = t.viewer ? t.viewer->GetCameraControl() : nullptr;
      ui.Enable(t.scene && camera && camera->IsWalkMode());
    });
  }

  // ---- resets ------------------------------------------------------------------------------

  void AddResets() {
    m_Router.On(Cmd::kRenderParam, [this] {
      // The scene tells its observers itself (change flag 128).
      if (IScene* scene = Scene()) scene->ResetRenderingParam();
    });
    m_Router.OnUpdate(Cmd::kRenderParam, [this](CCmdUI& ui) { ui.Enable(Scene() != nullptr); });
    m_Router.On(Cmd::kPanelStates, [this] {
      if (m_Host.resetPaneLayout) m_Host.resetPaneLayout();
    });
    m_Router.OnUpdate(Cmd::kPanelStates, [this](CCmdUI& ui) { ui.Enable(m_Host.resetPaneLayout != nullptr); });
  }

  // ---- models ------------------------------------------------------------------------------

  void AddModelRows() {
    m_Router.On(Cmd::kSmoothModel, [this] {
      const EditTargets t = Targets();
      if (!t.scene || !t.opera) return;
      const TirvaneEngineAPI::RenIncList instances = t.opera->GetSelRenIncs();
      if (instances.empty()) {
        Box(AppString(kStrSelectToSmooth), "", MB_OK);
        return;
      }
      if (!m_Host.inputValue) return;
      const InputResult result = m_Host.inputValue(0.0f, 1.0f, LastSmoothness(), AppString(kStrSmoothness), true);
      // Moving the slider and cancelling still changes the value offered next.
      LastSmoothness() = result.value;
      if (!result.ok) return;
      // One undoable step; the geometries are kept before they change.
      ref_pointer<CCommandSmoothNormals> command = new CCommandSmoothNormals(*t.scene, instances);
      if (t.scene->SmoothNormals(instances, result.value) < 0) {
        Box(AppString(kStrProcessFailed), NoticeCaption(), MB_OK);
        return;
      }
      if (command->IsValid()) t.opera->PushCommand(command.get());
    });
    m_Router.On(Cmd::kOptimizeDynamics, [this] {
      const EditTargets t = Targets();
      if (!t.scene || !t.opera) return;
      if (Box(AppString(kStrOptimizeAsk), NoticeCaption(), MB_YESNO) != IDYES) return;
      const int count = t.scene->OptimizeDynamics(t.opera);
      t.opera->SetSelection(nullptr);
      Box(FormatAppString(kStrNodesOptimized, count), AppString(kStrOptimizeResult), MB_OK);
    });
    for (UINT id : {Cmd::kSmoothModel, Cmd::kOptimizeDynamics}) {
      m_Router.OnUpdate(id, [this](CCmdUI& ui) {
        const EditTargets t = Targets();
        ui.Enable(t.scene && t.opera && t.scene->HasRoot());
      });
    }
  }

  // ---- engine and web page -----------------------------------------------------------------

  void AddEngineRows() {
    m_Router.On(Cmd::kCompatibleMode, [this] {
      if (!m_Host.compatibilityMode || !m_Host.setCompatibilityMode) return;
      m_Host.setCompatibilityMode(m_Host.compatibilityMode() == 0);
    });
    m_Router.OnUpdate(Cmd::kCompatibleMode, [this](CCmdUI& ui) {
      const bool engine = m_Host.compatibilityMode && m_Host.setCompatibilityMode;
      ui.Enable(engine);
      if (engine) ui.SetCheck(m_Host.compatibilityMode() != 0 ? 1 : 0);
    });
    m_Router.On(Cmd::kOnline, [this] {
      if (m_Host.openPage) m_Host.openPage(MakerPageUrl(m_Host.english && m_Host.english()));
    });
    m_Router.OnUpdate(Cmd::kOnline, [this](CCmdUI& ui) { ui.Enable(m_Host.openPage != nullptr); });
  }

  CCommandRouter& m_Router;
  ViewCommandHost m_Host;
};

}  // namespace

VERTEX3D ResetCameraEye(const VERTEX3D& centre, float radius) {
  const float reach = radius * 1.1f;
  return centre + VERTEX3D(1.0f, 1.0f, 1.0f) * reach;
}

float& LastSmoothness() {
  static float last = 0.9f;
  return last;
}

void AddViewCommands(CCommandRouter& router, ViewCommandHost host) {
  // The rows capture the object: it lives as long as the router.
  auto rows = std::make_shared<CViewRows>(router, std::move(host));
  rows->AddAll();
  router.Keep(std::move(rows));
}

const std::vector<UINT>& CheckedViewCommands() {
  static const std::vector<UINT> checked = {Cmd::kRenderWithBake, Cmd::kLockAllClipPlanes, Cmd::kCompatibleMode};
  return checked;
}
