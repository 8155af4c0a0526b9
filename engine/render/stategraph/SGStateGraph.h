#pragma once
// The render state graph of a scene: every drawn renderable instance sorted
// by draw state (effect variant, material, reflection probe, geometry), so
// that a renderer binds each of them once for a whole group of instances.
//
// The scene does not change the graph where it changes; it queues update
// requests (AddUpdateRequest) that every render entry point applies first
// (DoUpdateFlush). Moving nodes update the world matrices of their instances
// through transform graphs, without re-filing them.
//
// Holding: the graph keeps its own instance objects (the latest one filed
// for each node path). Instances keep the nodes of their paths alive, so the
// queue and the sets may hold them across edits; the scene still sends the
// removals and re-filings of every edit.
//
// Threads: built, flushed and drawn on the rendering (UI) thread with the
// GL context current. AddUpdateRequest may be called from any thread: it
// takes the engine-wide queue lock, and the flush takes the queued requests
// out under the same lock, so requests queued during a flush wait for the
// next one.
//
// Sections of the implementation: SGStateGraph.cpp (filing, removal,
// pruning, rebuild), StateGraphUpdates.cpp (queue, flush, fade-out,
// material and probe updates), TransGraph.cpp (transform graphs),
// StateGraphRender.cpp (render entry points).

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/IScene.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"
#include "render/GLContextGeneration.h"
#include "render/ShaderStateMask.h"
#include "render/stategraph/InstanceSet.h"
#include "render/stategraph/StateNodes.h"

class IRenderScene;
class SGNode;
class SGAdvanceMaterial;
class ReflectProbeManager;
class CViewFrustum;

namespace TirvaneEngineAPI {
class IShaderState;
struct EyeParam;
}

namespace RavelStateGraph {

struct FastLighting;

class CTansGraph;

// Update request types.
enum UpdateRequestType : int {
  kRequestRefProbes = 1,  // re-file every held instance whose material reflects
  kRequestAdd = 2,        // re-file each instance
  kRequestRemove = 3,     // unfile each instance
  kRequestResort = 4,     // re-file each, or only unfile it when it is now hidden
};

// Codes of AddUpdateRequest: a reflective material without a probe to show.
constexpr HRESULT kNoEnvProbe = -14;
constexpr HRESULT kNoPlaneProbe = -15;

// One queued request; it owns references on its instances.
struct SGStateUpdate {
  SGStateUpdate() = default;
  SGStateUpdate(int type, RenIncVector instances) : type(type), instances(std::move(instances)) {}
  int type = 0;
  RenIncVector instances;
};

// The nodes whose instance sets changed, each once, in the order touched.
class CTouchedNodes {
 public:
  void Add(SGStateNode* node);
  bool Empty() const { return m_Nodes.empty(); }
  const std::vector<ref_pointer<SGStateNode>>& Nodes() const { return m_Nodes; }

 private:
  std::vector<ref_pointer<SGStateNode>> m_Nodes;
  std::unordered_set<SGStateNode*> m_Seen;
};

// What the graph needs of the scene's reflection probes. The probe manager
// installs these; without them no probe is assigned and none is found.
struct StateGraphProbeHooks {
  // Gives the instance the nearest suitable probe (its reflect data).
  std::function<void(SGRenderableInstance& instance, IRenderScene& scene)> assign;
  // The environment probe nearest to the origin at detail level 3; null
  // when there is none.
  std::function<ReflectProbe*(IRenderScene& scene)> nearestEnvProbe;
  // The plane probe nearest to the origin for an all-zero plane; null when
  // there is none.
  std::function<ReflectProbe*(IRenderScene& scene)> nearestPlaneProbe;
};
StateGraphProbeHooks& GetStateGraphProbeHooks();

class SGStateGraph : public Refobj {
 public:
  using TouchedList = CTouchedNodes;

  // Empty maps and queue, the water flag clear, a new opaque and a new
  // transparent root. The scene is not owned and may be null (tests).
  explicit SGStateGraph(IRenderScene* scene);
  ~SGStateGraph() override;
  SGStateGraph(const SGStateGraph&) = delete;
  SGStateGraph& operator=(const SGStateGraph&) = delete;

  // ---- building and filing ------------------------------------------------
  // Drops the whole tree and queues every triangle instance under root for
  // filing at the next flush. E_FAIL for a null root; 0 and no change while
  // the scene's rendering context does not exist.
  HRESULT BuildStateGraph(SGNode* root);
  // Files one instance (re-files it when its path is held already); the
  // leaves whose sets changed join touched. E_FAIL for an instance without
  // renderable; a hidden instance and one without geometry are left out (0).
  HRESULT InsertInstance(SGRenderableInstance* instance, TouchedList& touched);
  // Unfiles the held instance of the same path; nothing when none is held.
  void RemoveInstance(SGRenderableInstance* instance, TouchedList& touched);
  // For every input instance the graph holds (same path), appends the held
  // object to out; the others are skipped.
  void FindGraphInstances(const TirvaneEngineAPI::RenIncList& in, TirvaneEngineAPI::RenIncList& out) const;
  // The held instance with the path of the given one, or null.
  SGRenderableInstance* FindHeld(const SGRenderableInstance& like) const { return m_Instances.Find(like); }
  // The leaf that holds the instance (by path), or null.
  SGStateNode* FindLeaf(const SGRenderableInstance& like) const;
  // Erases children without instances and children, below both roots.
  void Prune();

  // ---- updates (StateGraphUpdates.cpp) --------------------------------------
  // Queues a copy: 0, or for type 2 kNoEnvProbe / kNoPlaneProbe when a
  // reflective material has no probe (the request is queued in every case).
  HRESULT AddUpdateRequest(const SGStateUpdate& request);
  HRESULT AddUpdateRequest(int type, const TirvaneEngineAPI::RenIncList& instances);
  // Applies and empties the queue; one prune and one Build per touched node
  // for the whole batch. After a teardown of the rendering context every
  // leaf is built again first (its buffers named objects of the old
  // context). 0.
  HRESULT DoUpdateFlush();
  // Marks every held instance outside the group (no node of its path is the
  // group or instances it) as faded and queues the changed ones for
  // re-filing. E_FAIL for null.
  HRESULT UpdateFadeOut(SGNode* group);
  // Moves the material's nodes under the effect nodes of its new mask.
  // E_FAIL for null.
  HRESULT UpdateMaterial(SGAdvanceMaterial* material);
  // Buffers are snapshots of their geometry: after an edit of a geometry's
  // vertices, attributes, indices or bake records, this queues every held
  // instance that draws it for re-filing, so the next flush builds the
  // buffers of their nodes (same-geometry and merged) anew; the geometry's
  // box and the instances' world boxes are made again now. E_FAIL for null.
  HRESULT UpdateGeometry(SGGeometry* geometry);
  // Re-assigns every held instance's probe and queues a type-1 request.
  void UpdateRefProbes(ReflectProbeManager* manager);
  // A copy of the queued requests (tests and diagnostics).
  std::vector<SGStateUpdate> PendingRequests() const;

  // ---- transform graphs (TransGraph.cpp) --------------------------------------
  // The node's transform graph made anew from its instances; null for null.
  CTansGraph* CreateTransGraph(SGNode* node, TirvaneEngineAPI::IScene* scene);
  void RemoveTransGraph(SGNode* node, TirvaneEngineAPI::IScene* scene);
  CTansGraph* FindTransGraph(SGNode* node) const;
  // The node's graph (made when missing) updates the world matrices of its
  // instances: what a move of the node calls.
  void MoveNode(SGNode* node, TirvaneEngineAPI::IScene* scene);
  CTansGraph* FindInstanceTransGraph(SGRenderableInstance* instance) const;

  // ---- render entry points (StateGraphRender.cpp) -----------------------------
  // Each flushes first. The frustum and eye parameter may be null (no test).
  long RenderMain(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye, TirvaneEngineAPI::IShaderState* state,
                  bool transparent);
  // lighting: the bound lit program of the fast frame (null: fixed function).
  long RenderFast(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye, bool transparent,
                  const FastLighting* lighting = nullptr);
  long RenderDepth(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye, TirvaneEngineAPI::IShaderState* state,
                   bool transparent);
  long RenderLMCover(CViewFrustum* frustum, TirvaneEngineAPI::EyeParam* eye);
  long RenderColorChannel(TirvaneEngineAPI::IShaderState& state, bool transparent);

  // ---- access -------------------------------------------------------------------
  SGStateNode* GetOpaqueRoot() const { return m_OpaqueRoot.get(); }
  SGStateNode* GetTransparentRoot() const { return m_TransparentRoot.get(); }
  bool IsWaterDrawn() const { return m_bWaterDrawn != 0; }
  IRenderScene* GetScene() const { return m_pScene; }
  // The root of the last rebuild (null before one).
  SGNode* BuiltFrom() const { return m_pBuiltFrom; }
  size_t InstanceCount() const { return m_Instances.Size(); }

 private:
  friend class CTansGraph;
  SGStateNode* FindOrCreateLeaf(SGRenderableInstance& instance, const SGLocalState& local);
  void DropTransEntry(SGRenderableInstance* instance);
  void ApplyRequest(const SGStateUpdate& request, TouchedList& touched);
  bool IsGroundInstance(SGRenderableInstance& instance) const;
  SGStateNode* RootFor(bool transparent) const;

  uint8_t m_bWaterDrawn = 0;
  bool m_bToldClipPlanesLeftOut = false;  // more planes on a path than are drawn
  ref_pointer<SGStateNode> m_OpaqueRoot;
  ref_pointer<SGStateNode> m_TransparentRoot;
  std::vector<SGStateUpdate> m_Queue;  // guarded by the queue lock
  std::unordered_map<SGRenderableInstance*, ref_pointer<SGStateNode>> m_LeafMap;
  CInstanceSet m_Instances;
  std::unordered_map<SGRenderableInstance*, ref_pointer<CTansGraph>> m_InstanceTrans;
  std::unordered_map<SGNode*, ref_pointer<CTansGraph>> m_NodeTrans;
  IRenderScene* m_pScene;
  SGNode* m_pBuiltFrom = nullptr;
  CGLNameGeneration m_BufferNames;  // the context the leaves' buffers belong to
};

}  // namespace RavelStateGraph
