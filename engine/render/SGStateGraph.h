#pragma once
// The render state graph of a scene as the scene drives it, and the merge
// groups that optimisation uses.
//
// The renderer's graph derives from SGStateGraph and installs its factory;
// the base keeps the queued update requests and the root it was built from,
// and reports E_FAIL, with a printed line, for the operations that need the
// renderer. Tests install doubles through the same factories.

#include <functional>
#include <vector>

#include "api/IScene.h"
#include "foundation/Refobj.h"
#include "platform/WinTypes.h"

class SGNode;
class SGRenderable;
class SGAdvanceMaterial;

namespace RavelStateGraph {

// Update request types of AddUpdateRequest.
enum UpdateRequestType : int {
  kRequestAdd = 2,
  kRequestRemove = 3,
  kRequestResort = 4,
};

class SGStateGraph : public Refobj {
 public:
  struct UpdateRequest {
    int type;
    TirvaneEngineAPI::RenIncList instances;
  };

  explicit SGStateGraph(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}
  ~SGStateGraph() override = default;

  // Rebuilds the graph from the tree; the base drops the queued requests.
  virtual void BuildStateGraph(SGNode* root);
  // Queues an update; 0.
  virtual HRESULT AddUpdateRequest(int type, const TirvaneEngineAPI::RenIncList& instances);
  virtual HRESULT UpdateFadeOut(SGNode* object);
  virtual HRESULT UpdateMaterial(SGAdvanceMaterial* material);
  virtual void CreateTransGraph(SGNode* node, TirvaneEngineAPI::IScene* scene);

  TirvaneEngineAPI::IScene* GetScene() const { return m_pScene; }
  SGNode* BuiltFrom() const { return m_pBuiltFrom; }
  const std::vector<UpdateRequest>& PendingRequests() const { return m_Requests; }

 protected:
  TirvaneEngineAPI::IScene* m_pScene;
  SGNode* m_pBuiltFrom = nullptr;
  std::vector<UpdateRequest> m_Requests;
};

using StateGraphFactory = std::function<ref_pointer<SGStateGraph>(TirvaneEngineAPI::IScene*)>;
// The factory scenes build their graph with (the base graph by default).
StateGraphFactory& GetStateGraphFactory();

}  // namespace RavelStateGraph

// Merge groups of small static instances.
class CMergeGroup {
 public:
  using MergeFunction = std::function<HRESULT(TirvaneEngineAPI::RenIncList& instances,
                                              std::vector<ref_pointer<SGRenderable>>& merged, bool flag)>;
  // Sorts the instances into merge groups and merges each into a new
  // renderable (out). E_FAIL while no merge is installed.
  static HRESULT MergeRenderable(TirvaneEngineAPI::RenIncList& instances,
                                 std::vector<ref_pointer<SGRenderable>>& merged, bool flag);
  static MergeFunction& Implementation();
};
