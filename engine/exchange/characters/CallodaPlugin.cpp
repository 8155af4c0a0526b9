// The character plug-in: registration, the clip menu, the add command, the
// per-frame update and the render hooks.

#include "exchange/characters/CallodaPlugin.h"

#include <GL/glew.h>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "exchange/characters/CallodaMeshBlocks.h"
#include "foundation/core/ChangeFlags.h"
#include "exchange/characters/CallodaMeshEditing.h"
#include "exchange/characters/ColladaCharacterLoader.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/NativeMenu.h"

namespace {

ref_pointer<CCallodaPlugin> g_callodaPlugin;

// Runs before the COLLADA plug-in's factory, which goes to the front: the
// list reads COLLADA plug-in, character plug-in.
const bool g_registered = [] {
  TirvaneEngineAPI::CPluginManager::RegisterBuiltinFactory(
      {50, false, [](TirvaneEngineAPI::iTirvaneEngine* engine) {
         CreateCallodaPlugin(engine);
         return TirvaneEngineAPI::CPluginManager::PluginList{g_callodaPlugin};
       }});
  return true;
}();

// The clip names a loaded character carries, shown in English when the
// program speaks it (only whole names are translated).
std::string ClipLabel(const std::string& name, bool english) {
  if (!english) return name;
  if (name == "交谈") return "Talk";
  if (name == "走动") return "Walk";
  if (name == "跑步") return "Run";
  return name;
}

std::vector<CCallodaMesh*> SelectedCharacters(TirvaneEngineAPI::ISceneViewer& viewer) {
  std::vector<CCallodaMesh*> out;
  TirvaneEngineAPI::IOperaEngine* opera = viewer.GetOperaEngine();
  if (!opera) return out;
  for (const auto& [type, att] : opera->GetSelectedAttatchments())
    if (auto* mesh = dynamic_cast<CCallodaMesh*>(att.get())) out.push_back(mesh);
  return out;
}

// Draws every placed character with its world matrix, the client state
// saved around the whole pass.
template <class Draw>
void DrawEach(TirvaneEngineAPI::IScene& scene, Draw draw) {
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  for (const auto& inc : scene.CollectAttachmentIncs(ATT_CHARACTER))
    if (auto* mesh = dynamic_cast<CCallodaMesh*>(inc->GetAttatchment())) draw(*mesh, inc->GetMatrix());
  glPopClientAttrib();
}

}  // namespace

void CreateCallodaPlugin(TirvaneEngineAPI::iTirvaneEngine* engine) { g_callodaPlugin = new CCallodaPlugin(engine); }

CCallodaPlugin* GetCallodaPlugin() { return g_callodaPlugin.get(); }

bool SceneHasCharacters(TirvaneEngineAPI::IScene& scene) {
  ref_pointer<TirvaneEngineAPI::IObjectManager> characters = scene.GetObjectManager(ATT_CHARACTER);
  return characters && !characters->GetAttachments().empty();
}

void CCallodaPlugin::OnRegistSerializer(TirvaneEngineAPI::IScene* scene) {
  if (scene) scene->AddSerializer(new CCallodaMeshSerializer(scene));
}

void CCallodaPlugin::OnRegistObjMan(TirvaneEngineAPI::IScene* scene) {
  if (scene) scene->AddObjectManager(new CCallodaMeshMan(*scene));
}

void CCallodaPlugin::OnRegistPicker(TirvaneEngineAPI::ISceneViewer& viewer) {
  if (TirvaneEngineAPI::IOperaEngine* opera = viewer.GetOperaEngine())
    opera->RegisterPicker(new CCallodaMeshPicker(ATT_CHARACTER));
}

void CCallodaPlugin::Update(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::IScene& scene) {
  const float time = viewer.GetElapsedTime();
  for (const auto& inc : scene.CollectAttachmentIncs(ATT_CHARACTER))
    if (auto* mesh = dynamic_cast<CCallodaMesh*>(inc->GetAttatchment())) mesh->Update(time);
}

void CCallodaPlugin::DoRender(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state, bool opaque) {
  DrawEach(scene, [&](CCallodaMesh& m, const MATH_LIB::Matrixd& w) { m.DrawSkinned(scene, state, w, 11, opaque); });
}

void CCallodaPlugin::DoRenderDepth(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                                   bool opaque) {
  DrawEach(scene, [&](CCallodaMesh& m, const MATH_LIB::Matrixd& w) { m.DrawSkinned(scene, state, w, 2, opaque); });
}

void CCallodaPlugin::DoRenderFast(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                                  bool opaque) {
  DrawEach(scene, [&](CCallodaMesh& m, const MATH_LIB::Matrixd& w) { m.DrawFast(scene, state, w, opaque); });
}

void CCallodaPlugin::DoRenderChannel(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                                     bool opaque) {
  DrawEach(scene, [&](CCallodaMesh& m, const MATH_LIB::Matrixd& w) { m.DrawChannel(scene, state, w, opaque); });
}

void CCallodaPlugin::OnCreateRBMenuOnObjSel(HMENU menu, TirvaneEngineAPI::ISceneViewer& viewer,
                                            TirvaneEngineAPI::IScene&) {
  const std::vector<CCallodaMesh*> selected = SelectedCharacters(viewer);
  if (selected.empty() || !menu) return;
  const bool english = m_engine && m_engine->IsEnglish();
  const std::vector<Anikind>& clips = selected.front()->clips;
  // Only as many clips as there are commands; each goes on top, so the
  // last clip heads the menu.
  for (size_t i = 0; i < clips.size() && i < kClipCommands; ++i) {
    const UINT id = kFirstClip + static_cast<UINT>(i);
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, id, ClipLabel(clips[i].name, english).c_str());
    EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
  }
}

bool CCallodaPlugin::AddCharacterFromFile(const std::string& path, TirvaneEngineAPI::ISceneViewer& viewer,
                                          TirvaneEngineAPI::IScene& scene) {
  ref_pointer<COLLADALoader> loader = new COLLADALoader(m_engine);
  ref_pointer<CCallodaMesh> character = loader->Load(path);
  if (!loader->GetError().empty()) {
    MessageBoxA(nullptr, loader->GetError().c_str(), "Notice", MB_OK | MB_ICONERROR);
    return false;
  }
  TirvaneEngineAPI::IOperaEngine* opera = viewer.GetOperaEngine();
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle = character->CreateOpera(scene);
  if (!opera || !handle) return false;
  opera->AddObject(handle);
  return true;
}

bool CCallodaPlugin::RouteCommand(WPARAM wParam, LPARAM, TirvaneEngineAPI::ISceneViewer& viewer,
                                  TirvaneEngineAPI::IScene& scene) {
  const UINT id = LOWORD(wParam);
  if (id == kAddCharacter) {
    m_fileName.clear();
    if (ShowOpenFileDialog("骨骼动画文件(.dae)", "*.dae", m_fileName)) AddCharacterFromFile(m_fileName, viewer, scene);
    return true;
  }
  if (id < kFirstClip || id >= kFirstClip + kClipCommands) return false;
  const size_t clip = id - kFirstClip;
  // A character with fewer clips stays as it is.
  bool changed = false;
  for (CCallodaMesh* mesh : SelectedCharacters(viewer)) {
    if (clip >= mesh->clips.size()) continue;
    mesh->currentClip = mesh->clips[clip];
    changed = true;
  }
  // The clip is kept with the scene; pages that show it read it again.
  if (changed) scene.Notify(SceneChange::kTracks);
  return true;
}
