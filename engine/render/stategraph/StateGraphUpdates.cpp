// SGStateGraph: the request queue and its flush, the fade-out, material and
// probe updates, and the collecting walks they use.

#include <unordered_set>

#include "foundation/system/Timer.h"
#include "objects/AttachmentIndex.h"
#include "render/IRenderScene.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphCollectors.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace RavelStateGraph {

namespace {

constexpr uint32_t kReflects = MaterialFeature::kEnvReflection | MaterialFeature::kPlaneReflection;

bool Reflects(SGAdvanceMaterial* material) { return material && (material->m_FeatureMask & kReflects); }

// Every node of the subtree below root, parents before children.
template <class Visit>
void ForEachNode(SGStateNode& root, Visit visit) {
  std::vector<SGStateNode*> stack{&root};
  while (!stack.empty()) {
    SGStateNode* node = stack.back();
    stack.pop_back();
    visit(*node);
    const auto& children = node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  }
}

}  // namespace

// ---- collecting walks --------------------------------------------------------------------

void CollectMaterialStateNode::apply(SGStateNodeCgFXMat& node) {
  if (node.m_Material.get() == m_pMaterial) m_Nodes.emplace_back(&node);
  traverse(node);
}

void SGStateNodeGetAllRef::apply(SGStateNode& node) {
  for (const auto& instance : node.Instances()) {
    if (Reflects(getAdvMat(instance.get()))) m_Instances.emplace_back(instance.get());
  }
  traverse(node);
}

// ---- the queue ------------------------------------------------------------------------------

HRESULT SGStateGraph::AddUpdateRequest(const SGStateUpdate& request) {
#pragma omp critical(RavelStateGraphQueue)
  m_Queue.push_back(request);
  if (request.type != kRequestAdd) return 0;
  bool env = false, plane = false;
  for (const auto& instance : request.instances) {
    ref_pointer<SGRenderable> renderable = instance ? instance->OriRen() : nullptr;
    SGAdvanceMaterial* material = renderable ? renderable->Material().get() : nullptr;
    if (material == nullptr) continue;
    env = env || (material->m_FeatureMask & MaterialFeature::kEnvReflection);
    plane = plane || (material->m_FeatureMask & MaterialFeature::kPlaneReflection);
  }
  StateGraphProbeHooks& probes = GetStateGraphProbeHooks();
  HRESULT result = 0;
  if (env && !(probes.nearestEnvProbe && m_pScene && probes.nearestEnvProbe(*m_pScene))) result = kNoEnvProbe;
  if (plane && !(probes.nearestPlaneProbe && m_pScene && probes.nearestPlaneProbe(*m_pScene))) return kNoPlaneProbe;
  return result;
}

HRESULT SGStateGraph::AddUpdateRequest(int type, const TirvaneEngineAPI::RenIncList& instances) {
  return AddUpdateRequest(SGStateUpdate(type, ToSGRenInc(instances)));
}

std::vector<SGStateUpdate> SGStateGraph::PendingRequests() const {
  std::vector<SGStateUpdate> copy;
#pragma omp critical(RavelStateGraphQueue)
  copy = m_Queue;
  return copy;
}

bool SGStateGraph::IsGroundInstance(SGRenderableInstance& instance) const {
  const auto& path = instance.GetNodePath();
  return m_pScene && !path.empty() && m_pScene->IsGround(path.back());
}

void SGStateGraph::ApplyRequest(const SGStateUpdate& request, TouchedList& touched) {
  switch (request.type) {
    case kRequestAdd:
      for (const auto& instance : request.instances) {
        if (!instance || IsGroundInstance(*instance)) continue;
        RemoveInstance(instance.get(), touched);
        InsertInstance(instance.get(), touched);
      }
      break;
    case kRequestResort:
      for (const auto& instance : request.instances) {
        if (!instance || IsGroundInstance(*instance)) continue;
        RemoveInstance(instance.get(), touched);
        if (!(instance->State() & RenIncStateMask::kHidden)) InsertInstance(instance.get(), touched);
      }
      break;
    case kRequestRemove:
      for (const auto& instance : request.instances) {
        if (instance) RemoveInstance(instance.get(), touched);
      }
      break;
    case kRequestRefProbes: {
      SGStateNodeGetAllRef reflective;
      m_OpaqueRoot->accept(reflective);
      m_TransparentRoot->accept(reflective);
      for (const auto& candidate : reflective.m_Instances) {
        ref_pointer<SGRenderableInstance> instance = dynamic_cast<SGRenderableInstance*>(candidate.get());
        if (!instance) continue;
        RemoveInstance(instance.get(), touched);
        InsertInstance(instance.get(), touched);
      }
      break;
    }
    default:
      break;
  }
}

HRESULT SGStateGraph::DoUpdateFlush() {
  CTimeCounter timer("DoUpdateFlush");
  if (!m_BufferNames.IsLive()) {
    m_BufferNames.Renew();
    TouchedList leaves;
    for (const auto& [instance, leaf] : m_LeafMap) leaves.Add(leaf.get());
    for (const auto& node : leaves.Nodes()) node->Build();
  }
  // The queue is taken out under its lock: requests queued meanwhile, from
  // any thread, stay for the next flush.
  std::vector<SGStateUpdate> requests;
#pragma omp critical(RavelStateGraphQueue)
  requests.swap(m_Queue);
  if (requests.empty()) return 0;
  TouchedList touched;
  for (const SGStateUpdate& request : requests) ApplyRequest(request, touched);
  if (!touched.Empty()) {
    Prune();
    for (const auto& node : touched.Nodes()) node->Build();
  }
  return 0;
}

// ---- fade-out -------------------------------------------------------------------------------

HRESULT SGStateGraph::UpdateFadeOut(SGNode* group) {
  if (group == nullptr) return E_FAIL;
  CTimeCounter timer("UpdateFadeOut");
  const std::vector<SGNode*>& refs = group->AllRefNode();
  std::unordered_set<SGNode*> inside(refs.begin(), refs.end());
  inside.insert(group);
  RenIncVector changed;
  for (const auto& instance : m_Instances) {
    bool outside = true;
    for (SGNode* node : instance->GetNodePath()) {
      if (inside.count(node)) {
        outside = false;
        break;
      }
    }
    if (outside != instance->bFadeOut()) changed.push_back(instance);
    instance->SetFadeOut(outside);
  }
  CTimeCounter queueing("UpdateFadeOut::UpdateStateGraph");
  AddUpdateRequest(SGStateUpdate(kRequestAdd, std::move(changed)));
  return 0;
}

// ---- materials ------------------------------------------------------------------------------

HRESULT SGStateGraph::UpdateMaterial(SGAdvanceMaterial* material) {
  if (material == nullptr) return E_FAIL;
  CollectMaterialStateNode collect(material);
  m_OpaqueRoot->accept(collect);
  m_TransparentRoot->accept(collect);
  SGStateNode* root = RootFor((material->m_FeatureMask & MaterialFeature::kTransparent) != 0);
  for (const auto& node : collect.m_Nodes) {
    auto* parent = dynamic_cast<SGStateNodeCgFX*>(node->Parent());
    if (parent == nullptr) continue;
    const uint32_t mask = (parent->m_Mask & ~AllMaterialState()) | StateFromMaterial(material);
    const SGStateNodeCgFX::ClipList clips = parent->m_Clips;
    parent->DetachChild(node.get());
    SGStateNode* effect = root->FindChild(SGStateNodeCgFX::KeyOf(mask, clips.size()), [&](SGStateNode& n) {
      auto* e = dynamic_cast<SGStateNodeCgFX*>(&n);
      return e && e->m_Mask == mask && IsSameAttIncList(e->m_Clips, clips);
    });
    if (effect == nullptr) {
      effect = new SGStateNodeCgFX(m_pScene, mask, clips);
      root->AddChild(effect);
    }
    effect->AddChild(node.get());
  }
  return 0;
}

// ---- geometry edits -------------------------------------------------------------------------

HRESULT SGStateGraph::UpdateGeometry(SGGeometry* geometry) {
  if (geometry == nullptr) return E_FAIL;
  // The edited vertices move the boxes that culling reads.
  geometry->ReBuildBoundBox();
  RenIncVector drawing;
  for (const auto& instance : m_Instances) {
    if (instance->GetGeometry() != geometry) continue;
    instance->UpdateTransform();
    drawing.push_back(instance);
  }
  if (!drawing.empty()) AddUpdateRequest(SGStateUpdate(kRequestResort, std::move(drawing)));
  return 0;
}

// ---- probes ------------------------------------------------------------------------------------

void SGStateGraph::UpdateRefProbes(ReflectProbeManager*) {
  StateGraphProbeHooks& probes = GetStateGraphProbeHooks();
  if (probes.assign && m_pScene) {
    for (SGStateNode* root : {m_OpaqueRoot.get(), m_TransparentRoot.get()}) {
      ForEachNode(*root, [&](SGStateNode& node) {
        for (const auto& instance : node.Instances()) probes.assign(*instance, *m_pScene);
      });
    }
  }
  AddUpdateRequest(SGStateUpdate(kRequestRefProbes, {}));
}

}  // namespace RavelStateGraph
