#include "app/pages/objects/ObjectPageLogic.h"

#include <algorithm>
#include <cmath>

#include "api/ILightSourceMan.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/IXCommand.h"
#include "app/core/AppStrings.h"
#include "app/pages/objects/SoundPageLogic.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/BakingParam.h"
#include "foundation/params/RenderingParam.h"
#include "objects/clipplane/IClipPlane.h"
#include "objects/lights/LightSources.h"
#include "objects/probe/IRefProbe.h"
#include "objects/sound/Audio.h"
#include "objects/sound/AudioOpera.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/MulSelManager.h"
#include "viewer/editing/PlacingStates.h"

using TirvaneEngineAPI::IOperaEngine;
using TirvaneEngineAPI::IScene;
using TirvaneEngineAPI::OperateableObject;

namespace {

constexpr unsigned kStrNotice = 306;
constexpr unsigned kStrNoSound = 57351;
constexpr unsigned kStrFinishFirst = 57352;
constexpr unsigned kAddTips[] = {126, 150};

// The page fields of a light, swapped with the light's on each undo or redo.
class CCommandLightFields : public CCheckedCommand {
 public:
  CCommandLightFields(Local_LightSource* light, const LightFields& before, IScene* scene)
      : m_Light(light), m_Kept(before), m_pScene(scene) {}
  void ReverseCommand() override {
    const LightFields now = ReadLightFields(*m_Light);
    WriteLightFields(*m_Light, m_Kept);
    m_Kept = now;
    // The pages show the light's values again.
    if (m_pScene) m_pScene->Notify(SceneChange::kRenderingParam | SceneChange::kSelection);
  }

 private:
  ref_pointer<Local_LightSource> m_Light;
  LightFields m_Kept;
  IScene* m_pScene;
};

// The depth offsets of the selected nodes, swapped on each undo or redo;
// the instances are filed again in the state graph.
class CCommandDepthOffsets : public CCheckedCommand {
 public:
  CCommandDepthOffsets(IScene* scene, IOperaEngine* engine) : m_pScene(scene) {
    for (auto& node : engine->GetSelectedNodeList())
      if (node) m_Nodes.push_back({node, node->m_fDepthOffset});
    m_Instances = engine->GetSelRenIncs();
  }
  bool Empty() const { return m_Nodes.empty(); }
  void ReverseCommand() override {
    for (auto& [node, depth] : m_Nodes) std::swap(node->m_fDepthOffset, depth);
    for (auto& instance : m_Instances)
      if (auto* sg = dynamic_cast<SGRenderableInstance*>(instance.get())) sg->UpdateZOffset();
    m_pScene->AddRenIncs(m_Instances);
    m_pScene->Notify(SceneChange::kSelection);
  }

 private:
  IScene* m_pScene;
  std::vector<std::pair<ref_pointer<SGNode>, float>> m_Nodes;
  TirvaneEngineAPI::RenIncList m_Instances;
};

bool Listed(TirvaneEngineAPI::ILightSourceMan* lights, Local_LightSource* light) {
  if (!lights || !light) return false;
  for (int i = 0; i < lights->GetLightCount(); ++i)
    if (lights->GetLight(i) == light) return true;
  return false;
}

float Diagonal(const SGBoundingBox& box) { return box.IsValidate() ? (box.Max() - box.Min()).length() : 0.0f; }

}  // namespace

bool LightFields::operator==(const LightFields& o) const {
  return colour.r == o.colour.r && colour.g == o.colour.g && colour.b == o.colour.b && colour.a == o.colour.a &&
         range == o.range && attenuation == o.attenuation && power == o.power && falloff == o.falloff &&
         outer == o.outer && inner == o.inner && width == o.width && height == o.height &&
         divisions == o.divisions && layout == o.layout && bake == o.bake;
}

LightFields ReadLightFields(Local_LightSource& light) {
  LightFields f;
  f.bake = light.m_bParticipateInBake;
  if (auto* point = dynamic_cast<LightSource_Point*>(&light)) {
    f.colour = point->m_Color;
    f.range = point->m_fRange;
    f.attenuation = point->m_fAttenuation;
    f.power = point->m_fIntensity;
  } else if (auto* spot = dynamic_cast<LightSource_Spot*>(&light)) {
    f.colour = spot->m_Color;
    f.range = spot->m_fRange;
    f.attenuation = spot->m_fAttenuation;
    f.power = spot->m_fIntensity;
    f.falloff = spot->m_fFalloff;
    f.outer = spot->m_fOuterCone;
    f.inner = spot->m_fInnerCone;
  } else if (auto* area = dynamic_cast<LightSource_Area*>(&light)) {
    f.colour = area->m_Color;
    f.power = area->m_fIntensity;
    f.width = area->m_fWidth;
    f.height = area->m_fHeight;
    f.divisions = area->m_nDivisions;
    f.layout = area->m_Shape;
  }
  return f;
}

void WriteLightFields(Local_LightSource& light, const LightFields& f) {
  light.m_bParticipateInBake = f.bake;
  if (auto* point = dynamic_cast<LightSource_Point*>(&light)) {
    point->m_Color = f.colour;
    point->m_fRange = f.range;
    point->m_fAttenuation = f.attenuation;
    point->m_fIntensity = f.power;
  } else if (auto* spot = dynamic_cast<LightSource_Spot*>(&light)) {
    spot->m_Color = f.colour;
    spot->m_fRange = f.range;
    spot->m_fAttenuation = f.attenuation;
    spot->m_fIntensity = f.power;
    spot->m_fFalloff = f.falloff;
    spot->m_fOuterCone = f.outer;
    spot->m_fInnerCone = f.inner;
  } else if (auto* area = dynamic_cast<LightSource_Area*>(&light)) {
    area->m_Color = f.colour;
    area->m_fIntensity = f.power;
    area->m_fWidth = f.width;
    area->m_fHeight = f.height;
    area->m_nDivisions = f.divisions;
    area->m_Shape = static_cast<SubDivMode>(std::clamp(f.layout, 0, 2));
  }
}

namespace ObjectPages {

Local_LightSource* SelectedLight(const ObjectPageContext& context) {
  if (!context.scene || !context.opera) return nullptr;
  TirvaneEngineAPI::ILightSourceMan* lights = context.scene->GetLightSourceMan();
  OperateableObject* selection = context.opera->GetSelection();
  if (!lights || !selection) return nullptr;
  // A multi-selection is a new object the caller frees: never one light.
  ref_pointer<OperateableObject> hold;
  if (selection->GetRefCount() == 0) hold = selection;
  Local_LightSource* light = lights->OperaToLightSource(selection);
  return Listed(lights, light) ? light : nullptr;
}

LightSource_Point* SelectedPointLight(const ObjectPageContext& c) {
  return dynamic_cast<LightSource_Point*>(SelectedLight(c));
}
LightSource_Spot* SelectedSpotLight(const ObjectPageContext& c) { return dynamic_cast<LightSource_Spot*>(SelectedLight(c)); }
LightSource_Area* SelectedAreaLight(const ObjectPageContext& c) { return dynamic_cast<LightSource_Area*>(SelectedLight(c)); }

int ClassifySelection(const ObjectPageContext& context) {
  if (!context.scene || !context.opera) return kNothing;
  if (Local_LightSource* light = SelectedLight(context)) {
    if (dynamic_cast<LightSource_Point*>(light)) return kPointLight;
    if (dynamic_cast<LightSource_Directional*>(light)) return kDirectional;
    if (dynamic_cast<LightSource_Spot*>(light)) return kSpotLight;
    if (dynamic_cast<LightSource_Area*>(light)) return kAreaLight;
    return kNothing;
  }
  OperateableObject* selection = context.opera->GetSelection();
  ref_pointer<OperateableObject> hold;
  if (selection && selection->GetRefCount() == 0) hold = selection;
  if (dynamic_cast<CAudioObject*>(selection)) {
    // A sound that left the scene (deleted, or its placement cancelled) is nothing.
    CAudio* sound = SelectedSound(context);
    if (!sound) return kNothing;
    return sound->m_bFollowListener ? kBackgroundSound : k3DSound;
  }
  if (!context.opera->GetSelectedNodeList().empty()) return kModels;
  return kNothing;
}

bool EditLight(const ObjectPageContext& context, const std::function<void(LightFields&)>& edit,
               const LightFields* since) {
  Local_LightSource* light = SelectedLight(context);
  if (!light) return false;
  const LightFields now = ReadLightFields(*light);
  const LightFields before = since ? *since : now;
  LightFields after = now;
  edit(after);
  if (!(after == now)) WriteLightFields(*light, after);
  if (after == before) return true;
  context.opera->PushCommand(new CCommandLightFields(light, before, context.scene));
  return true;
}

Local_LightSource* PreviewLight(const ObjectPageContext& context, const std::function<void(LightFields&)>& edit) {
  Local_LightSource* light = SelectedLight(context);
  if (!light) return nullptr;
  const LightFields now = ReadLightFields(*light);
  LightFields after = now;
  edit(after);
  if (!(after == now)) WriteLightFields(*light, after);
  return light;
}

int SliderScale::Position(float value) const {
  if (!std::isfinite(value)) return value > 0 ? high : low;
  const double position = std::trunc(double(value) / double(scale));
  return static_cast<int>(std::clamp(position, double(low), double(high)));
}

SliderScale RangeScale(IScene* scene) {
  const float radius = scene ? scene->GetRadius() : 0.0f;
  const int high = std::isfinite(radius) && radius > 0 ? static_cast<int>(std::min(4.0 * radius, 1e9)) : 0;
  return {0, high, 1.0f};
}

void StepDivisions(LightFields& fields, int step) {
  fields.divisions = std::clamp(fields.divisions + step, 1, 32);
}

void NewLightRange(const ObjectPageContext& context, float& range, float& distanceToModel) {
  SGBoundingBox box;
  if (context.opera && context.opera->GetEdittingNode()) box = context.opera->GetEdittingNode()->GetBoundingBox();
  if (!box.IsValidate() && context.scene) box = context.scene->GetBoundBox();
  range = 0.1f * Diagonal(box);
  if (!(range > 1.0f)) range = 1.0f;
  distanceToModel = 0.05f * range;
  if (!(distanceToModel > 1.0f)) distanceToModel = 1.0f;
}

bool AddLight(const ObjectPageContext& context, ref_pointer<Local_LightSource> light) {
  if (!context.scene || !context.opera || !light) return false;
  if (context.opera->IsAdding()) context.opera->CancelAdd();
  TirvaneEngineAPI::ILightSourceMan* lights = context.scene->GetLightSourceMan();
  if (!lights) return false;
  lights->Add(ref_pointer<Attatchment>(light.get()));
  ref_pointer<OperateableObject> handle = light->CreateOpera(*context.scene);
  context.opera->AddObject(handle);
  context.scene->GetRenderingParam().EditMode = 1;
  context.scene->Notify(SceneChange::kRenderingParam);
  return true;
}

bool CreatePointLight(const ObjectPageContext& context) {
  if (!context.scene) return false;
  float range = 1.0f, distance = 1.0f;
  NewLightRange(context, range, distance);
  return AddLight(context, new LightSource_Point(VERTEX3D(0, 0, 0), PixelFloat(0.5f, 0.5f, 0.5f, 1.0f), range, 0.0f,
                                                 distance, 1.0f));
}

bool CreateSpotLight(const ObjectPageContext& context) {
  if (!context.scene) return false;
  float range = 1.0f, distance = 1.0f;
  NewLightRange(context, range, distance);
  return AddLight(context, new LightSource_Spot(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, -1),
                                                PixelFloat(0.5f, 0.5f, 0.5f, 1.0f), range, 1.5707964f, 0.6f, 2.0f,
                                                0.0f, distance, 1.0f));
}

bool CreateIesLight(const ObjectPageContext& context, IObjectPageHost& host) {
  if (!context.scene) return false;
  float range = 1.0f, distance = 1.0f;
  NewLightRange(context, range, distance);
  std::string path;
  if (!host.ChooseIesFile(path)) return false;
  AddLight(context, new LightSource_IES(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, -1), PixelFloat(0.5f, 0.5f, 0.5f, 1.0f),
                                        range, 2.0f, 0.0f, distance, path, 4.0f));
  return true;
}

bool CreateAreaLight(const ObjectPageContext& context) {
  if (!context.scene || !context.opera || !context.viewer) return false;
  float diagonal = 0.0f;
  if (SGNode* group = context.opera->GetEdittingNode()) diagonal = Diagonal(group->GetBoundingBox());
  ref_pointer<LightSource_Area> light =
      new LightSource_Area(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, -1), PixelFloat(1, 1, 1, 1),
                           context.scene->GetBakingParam().SurfaceOffset, 0.0f, 0.0f, 0.1f * diagonal, 1.0f);
  if (context.opera->IsAdding()) context.opera->CancelAdd();
  TirvaneEngineAPI::ILightSourceMan* lights = context.scene->GetLightSourceMan();
  if (!lights) return false;
  lights->Add(ref_pointer<Attatchment>(light.get()));
  context.opera->SetSelection(light->CreateOpera(*context.scene));
  context.opera->SetState(new OperaStateMachine::OperaStateAddAreaLight(*context.viewer));
  context.scene->GetRenderingParam().EditMode = 1;
  context.scene->Notify(SceneChange::kRenderingParam);
  return true;
}

void ShowAddTips(IObjectPageHost& host) { host.ShowTips(std::vector<unsigned>(std::begin(kAddTips), std::end(kAddTips))); }

bool AddSound(const ObjectPageContext& context, IObjectPageHost& host, int background) {
  if (!context.scene) return false;
  auto* sounds = dynamic_cast<CSoundManager*>(context.scene->GetSoundManager());
  if (!sounds) return false;
  if (sounds->m_CurrentFileName == "NoFile") {
    if (context.soundLibrary && !context.soundLibrary->empty()) {
      sounds->m_CurrentFileName = context.soundLibrary->front();
    } else if (sounds->GetBuffers().empty()) {
      host.ShowMessage(AppString(kStrNoSound), AppString(kStrNotice));
      return false;
    } else {
      sounds->m_CurrentFileName = sounds->GetBuffers().begin()->first;
    }
  }
  sounds->AddSound(nullptr, sounds->m_CurrentFileName, context.opera, background);
  // A file that cannot be played still gives a sound (silent, keeping the
  // file's name); the user is told why it is silent.
  const auto buffer = sounds->GetBuffers().find(sounds->m_CurrentFileName);
  if (buffer != sounds->GetBuffers().end() && buffer->second) {
    const std::string message = SilentSoundsMessage({buffer->second.get()});
    if (!message.empty()) host.ShowMessage(message, AppString(kStrNotice));
  }
  return true;
}

bool AddProbe(const ObjectPageContext& context, int kind) {
  if (!context.scene || !context.opera) return false;
  TirvaneEngineAPI::IRefProbeManager* probes = context.scene->GetRefProbeManager();
  if (!probes) return false;
  ref_pointer<TirvaneEngineAPI::IRefProbe> probe =
      probes->CreateProbe(static_cast<TirvaneEngineAPI::RefProbeType>(kind), context.opera->GetEdittingNode());
  if (!probe) return false;
  // A probe that cannot be placed with the mouse is not added at all.
  ref_pointer<OperateableObject> handle = probe->CreateOpera(*context.scene);
  if (!handle) return false;
  if (context.opera->IsAdding()) context.opera->CancelAdd();
  probe->GetDetailLevel() = static_cast<REF_TEX_DETAIL>(3);
  probes->AddProbe(probe.get());
  context.opera->AddObject(handle);
  context.scene->GetRenderingParam().EditMode = 1;
  return true;
}

bool AddClipPlane(const ObjectPageContext& context, IObjectPageHost& host) {
  if (!context.scene || !context.opera) return false;
  if (context.opera->IsInOperation()) {
    host.ShowMessage(AppString(kStrFinishFirst), AppString(kStrNotice));
    return false;
  }
  TirvaneEngineAPI::IClipPlaneManager* planes = context.scene->GetClipPlaneManager();
  if (!planes) return false;
  ref_pointer<TirvaneEngineAPI::IClipPlane> plane =
      planes->CreateClipPlane(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, 1), context.opera->GetEdittingNode());
  if (!plane) return false;
  ref_pointer<OperateableObject> handle = plane->CreateOpera(*context.scene);
  if (!handle) return false;
  context.scene->GetRenderingParam().EditMode = 1;
  planes->Add(plane.get());
  context.opera->AddObject(handle);
  return true;
}

float SelectionDepth(const ObjectPageContext& context) {
  CMulSelManager manager;
  return manager.GetZDepth(context.opera, context.scene);
}

bool SetSelectionDepth(const ObjectPageContext& context, float value) {
  if (!context.opera || !context.scene || SelectionDepth(context) < 0.0f) return false;
  ref_pointer<CCommandDepthOffsets> command = new CCommandDepthOffsets(context.scene, context.opera);
  CMulSelManager manager;
  manager.SetZDepth(value, context.opera, context.scene);
  if (!command->Empty()) context.opera->PushCommand(command.get());
  return true;
}

}  // namespace ObjectPages
