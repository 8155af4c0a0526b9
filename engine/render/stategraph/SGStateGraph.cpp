// SGStateGraph: construction, filing and unfiling of instances, the leaf
// lookup, pruning and the rebuild from a scene tree.

#include "render/stategraph/SGStateGraph.h"

#include <GL/glew.h>

#include <cstdio>

#include "api/IXContext.h"
#include "foundation/system/Timer.h"
#include "objects/AttachmentIndex.h"
#include "objects/clipplane/ClipPlane.h"
#include "render/IRenderScene.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/TransGraph.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/ShaderAniState.h"

namespace RavelStateGraph {

namespace {

// Largest triangle count of a geometry that merged nodes take.
constexpr int kMergeTriangleLimit = 499;

bool IsBillboard(SGRenderableInstance& instance) {
  return (instance.State() & (RenIncStateMask::kFaceCamera | RenIncStateMask::kFaceCameraReverse)) != 0;
}

bool IsTexListAnimated(SGRenderableInstance& instance, SGAdvanceMaterial* material) {
  return (instance.State() & RenIncStateMask::kTexList) ||
         (material && (material->m_FeatureMask & MaterialFeature::kTexListDriver));
}

ReflectProbe* ProbeOf(SGRenderableInstance& instance) {
  auto* reflect = dynamic_cast<CIncReflectData*>(instance.IncData(INC_DATA_REFLECT).get());
  return reflect ? reflect->m_pProbe : nullptr;
}

// Whether every node below the first of the instance's path still hangs in
// a child list. Holders of instances (bake groups, the transparency pass) may
// hand back an object that was deleted since they collected it; it must not
// return to the frame.
bool PathStillHangs(const SGRenderableInstance& instance) {
  const auto& path = instance.GetNodePath();
  for (size_t i = 1; i < path.size(); ++i) {
    if (!path[i] || !path[i]->IsListed()) return false;
  }
  return true;
}

}  // namespace

void CTouchedNodes::Add(SGStateNode* node) {
  if (node != nullptr && m_Seen.insert(node).second) m_Nodes.emplace_back(node);
}

StateGraphProbeHooks& GetStateGraphProbeHooks() {
  static StateGraphProbeHooks hooks;
  return hooks;
}

// ---- construction --------------------------------------------------------------------

SGStateGraph::SGStateGraph(IRenderScene* scene)
    : m_OpaqueRoot(new SGStateNodeTransparent(scene, 0)),
      m_TransparentRoot(new SGStateNodeTransparent(scene, 1)),
      m_pScene(scene) {
  InstallTransGraphHooks();
}

SGStateGraph::~SGStateGraph() = default;

SGStateNode* SGStateGraph::RootFor(bool transparent) const {
  return transparent ? m_TransparentRoot.get() : m_OpaqueRoot.get();
}

// ---- filing ------------------------------------------------------------------------------

HRESULT SGStateGraph::InsertInstance(SGRenderableInstance* instance, TouchedList& touched) {
  if (instance == nullptr || instance->GetRenderable() == nullptr) return E_FAIL;
  if (instance->State() & RenIncStateMask::kHidden || !PathStillHangs(*instance)) return 0;
  // A held instance of the same path (this object or another) is unfiled
  // first, so the set, the leaf map and one leaf agree on the object held.
  if (m_Instances.Find(*instance) != nullptr) RemoveInstance(instance, touched);
  StateGraphProbeHooks& probes = GetStateGraphProbeHooks();
  if (probes.assign && m_pScene) probes.assign(*instance, *m_pScene);

  // The clip planes and the wind state along the path, as they are now.
  // More planes than the effects draw are told once per scene.
  if (const int leftOut = UpdateClips(*instance); leftOut > 0 && !m_bToldClipPlanesLeftOut) {
    std::printf("%s\n", ClipPlanesLeftOutMessage(leftOut).c_str());
    m_bToldClipPlanesLeftOut = true;
  }
  ApplyAniState(*instance);
  SGAdvanceMaterial* material = getAdvMat(instance);
  SGLocalState::ClipList clips = instance->Clips();
  const uint32_t state = instance->State();
  SGLocalState local(material, instance->GetGeometry(), nullptr, clips, instance->IncData(INC_DATA_ANI).get(),
                     state & RenIncStateMask::kDynamic, state & RenIncStateMask::kFadeOut, instance->GetBakInfo(),
                     IsBillboard(*instance), state & RenIncStateMask::kNormalFlip,
                     IsTexListAnimated(*instance, material), instance->ZOffset(), instance->bMultiInstance());
  SGStateNode* leaf = FindOrCreateLeaf(*instance, local);
  if (leaf == nullptr) return 0;
  leaf->AddInstance(instance);
  m_Instances.Add(instance);
  m_LeafMap[instance] = leaf;
  DropTransEntry(instance);
  touched.Add(leaf);
  return 0;
}

SGStateNode* SGStateGraph::FindOrCreateLeaf(SGRenderableInstance& instance, const SGLocalState& local) {
  SGGeometryTri* geometry = AsGeometryTri(local.m_Geometry.get());
  if (geometry == nullptr) return nullptr;
  PrepareGeometryForUpload(*geometry);
  SGAdvanceMaterial* material = local.m_Material.get();
  if (material == nullptr) return m_OpaqueRoot.get();
  SGStateNode* root = RootFor(!local.m_bOpaque);

  const uint32_t mask = local.m_Mask;
  SGStateNode* effect = root->FindChild(SGStateNodeCgFX::KeyOf(mask, local.m_Clips.size()), [&](SGStateNode& n) {
    auto& e = static_cast<SGStateNodeCgFX&>(n);
    return e.m_Mask == mask && IsSameAttIncList(e.m_Clips, local.m_Clips);
  });
  if (effect == nullptr) {
    effect = new SGStateNodeCgFX(m_pScene, mask, local.m_Clips);
    root->AddChild(effect);
  }

  SGTextureImage* lightmap = local.m_BakeInfo ? local.m_BakeInfo->m_Lightmap.get() : nullptr;
  SGStateNode* matNode = effect->FindChild(SGStateNodeCgFXMat::KeyOf(material, lightmap), [&](SGStateNode& n) {
    auto& m = static_cast<SGStateNodeCgFXMat&>(n);
    return m.m_Material.get() == material && m.m_Lightmap.get() == lightmap;
  });
  if (matNode == nullptr) {
    matNode = new SGStateNodeCgFXMat(m_pScene, material, lightmap);
    effect->AddChild(matNode);
  }

  ReflectProbe* probe = ProbeOf(instance);
  const bool hasAnimation = local.m_Animation.get() != nullptr;
  const bool fadeOut = local.m_bFadeOut != 0;
  SGStateNode* refNode =
      matNode->FindChild(SGStateNodeRefAni::KeyOf(probe, hasAnimation, fadeOut), [&](SGStateNode& n) {
        auto& r = static_cast<SGStateNodeRefAni&>(n);
        return r.m_pProbe == probe && (r.m_bHasAnimation != 0) == hasAnimation && (r.m_bFadeOut != 0) == fadeOut;
      });
  if (refNode == nullptr) {
    refNode = new SGStateNodeRefAni(m_pScene, probe, hasAnimation, fadeOut);
    matNode->AddChild(refNode);
  }

  if (!geometry->IsBoxValid()) geometry->ReBuildBoundBox();
  const bool mergeable = geometry->PrimitiveCount() <= kMergeTriangleLimit && !local.m_bDynamic &&
                         !local.m_bFaceCamera && !local.m_bTexList;
  if (mergeable) {
    const float offset = local.m_DepthOffset;
    SGStateNode* merged = refNode->FindChild(SGStateNodeMergedRens::KeyOf(offset), [&](SGStateNode& n) {
      auto* m = dynamic_cast<SGStateNodeMergedRens*>(&n);
      return m && m->m_DepthOffset == offset && m->m_PrimitiveCount < SGStateNodeMergedRens::kPrimitiveLimit;
    });
    if (merged == nullptr) {
      merged = new SGStateNodeMergedRens(m_pScene, offset);
      refNode->AddChild(merged);
    }
    return merged;
  }
  const bool flip = local.m_bNormalFlip != 0;
  SGStateNode* same = refNode->FindChild(SGStateNodeSameGeometry::KeyOf(geometry, flip), [&](SGStateNode& n) {
    auto* g = dynamic_cast<SGStateNodeSameGeometry*>(&n);
    return g && g->m_Geometry.get() == geometry && (g->m_NormalFlip != 0) == flip;
  });
  if (same == nullptr) {
    same = new SGStateNodeSameGeometry(m_pScene, geometry, flip);
    refNode->AddChild(same);
  }
  return same;
}

void SGStateGraph::RemoveInstance(SGRenderableInstance* instance, TouchedList& touched) {
  if (instance == nullptr) return;
  ref_pointer<SGRenderableInstance> held = m_Instances.Remove(*instance);
  if (!held) return;
  DropTransEntry(held.get());
  auto it = m_LeafMap.find(held.get());
  if (it == m_LeafMap.end()) return;
  ref_pointer<SGStateNode> leaf = it->second;
  m_LeafMap.erase(it);
  leaf->RemoveInstance(held.get());
  touched.Add(leaf.get());
}

void SGStateGraph::FindGraphInstances(const TirvaneEngineAPI::RenIncList& in, TirvaneEngineAPI::RenIncList& out) const {
  for (const auto& candidate : in) {
    auto* instance = dynamic_cast<SGRenderableInstance*>(candidate.get());
    if (instance == nullptr) continue;
    if (SGRenderableInstance* held = m_Instances.Find(*instance)) out.emplace_back(held);
  }
}

SGStateNode* SGStateGraph::FindLeaf(const SGRenderableInstance& like) const {
  SGRenderableInstance* held = m_Instances.Find(like);
  if (held == nullptr) return nullptr;
  auto it = m_LeafMap.find(held);
  return it == m_LeafMap.end() ? nullptr : it->second.get();
}

void SGStateGraph::Prune() {
  m_OpaqueRoot->Prune();
  m_TransparentRoot->Prune();
}

// ---- rebuild ---------------------------------------------------------------------------------

HRESULT SGStateGraph::BuildStateGraph(SGNode* root) {
  if (root == nullptr) return E_FAIL;
  TirvaneEngineAPI::IXContext* context = m_pScene ? m_pScene->GetXContext() : nullptr;
  if (context == nullptr || !context->IsCreated()) return 0;
  glFinish();
  CTimeCounter timer("SGStateGraph::BuildStateGraph");
  m_Instances.Clear();
  m_LeafMap.clear();
  m_InstanceTrans.clear();
  m_NodeTrans.clear();
  // A lattice of shared references can show more objects than any memory
  // holds: then nothing is filed, and the frame shows the empty scene.
  SGRenIncCollector collector(1);
  if (InstancesFit(*root, "it is not drawn")) root->accept(collector);
  m_OpaqueRoot = new SGStateNodeTransparent(m_pScene, 0);
  m_TransparentRoot = new SGStateNodeTransparent(m_pScene, 1);
  m_bWaterDrawn = 0;
  m_pBuiltFrom = root;
  AddUpdateRequest(SGStateUpdate(kRequestAdd, std::move(collector.m_Instances)));
  if (ReflectProbeManager* probes = m_pScene->GetProbeManager()) UpdateRefProbes(probes);
  return 0;
}

}  // namespace RavelStateGraph
