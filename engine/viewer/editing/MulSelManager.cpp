#include "viewer/editing/MulSelManager.h"

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

LMState Summary(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene, uint32_t bits) {
  if (!engine || !scene) return LMStateNone;
  bool on = false, off = false;
  for (auto& node : engine->GetSelectedNodeList()) {
    if (node && (node->Flags() & bits) == bits) {
      on = true;
    } else {
      off = true;
    }
  }
  if (on && off) return LMStateMixed;
  if (on) return LMStateOn;
  return off ? LMStateOff : LMStateNone;
}

}  // namespace

LMState CMulSelManager::GetEnableLMState(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene) {
  return Summary(engine, scene, NodeFlag::kLightmap);
}

LMState CMulSelManager::GetEnableSmoothLMState(TirvaneEngineAPI::IOperaEngine* engine,
                                               TirvaneEngineAPI::IScene* scene) {
  return Summary(engine, scene, NodeFlag::kLightmap | NodeFlag::kAtlas);
}

void CMulSelManager::SetEnableLMState(int enable, TirvaneEngineAPI::IOperaEngine* engine,
                                      TirvaneEngineAPI::IScene* scene) {
  if (!engine || !scene) return;
  for (auto& node : engine->GetSelectedNodeList()) {
    if (!node) continue;
    if (enable) {
      node->EnableLM(true);
    } else {
      node->DisableLM(true);
    }
  }
}

void CMulSelManager::SetEnableSmoothLMState(int enable, TirvaneEngineAPI::IOperaEngine* engine,
                                            TirvaneEngineAPI::IScene* scene) {
  if (!engine || !scene) return;
  for (auto& node : engine->GetSelectedNodeList()) {
    if (!node) continue;
    node->SetFlag(NodeFlag::kAtlas, enable != 0);
    for (auto& child : node->Children())
      if (child) child->InheritLM(true);
  }
}

float CMulSelManager::GetZDepth(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene) {
  if (!engine || !scene) return -1.0f;
  float sum = 0.0f;
  size_t count = 0;
  for (auto& node : engine->GetSelectedNodeList()) {
    if (!node) continue;
    sum += node->m_fDepthOffset;
    ++count;
  }
  return count ? sum / static_cast<float>(count) : -1.0f;
}

void CMulSelManager::SetZDepth(float value, TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene) {
  if (!engine || !scene) return;
  for (auto& node : engine->GetSelectedNodeList())
    if (node) node->m_fDepthOffset = value;
  TirvaneEngineAPI::RenIncList instances = engine->GetSelRenIncs();
  for (auto& instance : instances)
    if (auto* sg = dynamic_cast<SGRenderableInstance*>(instance.get())) sg->UpdateZOffset();
  scene->AddRenIncs(instances);
}
