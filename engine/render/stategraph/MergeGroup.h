#pragma once
// Merging of small static instances into world-space renderables.
//
// A merge group collects instances that can share one vertex buffer (same
// probe, vertex attributes, bake mode and lightmap, and optionally the same
// material); MergeToRenderable writes them into one new triangle geometry
// in world space, named "Merged_" and a digest of the group's geometry
// names in order. The state graph's merged nodes use it with the materials
// compared by the graph already; the scene's optimise command merges the
// renderables under a node with materials compared.

#include <vector>

#include "api/IScene.h"
#include "platform/WinTypes.h"

class SGRenderable;

class CMergeGroup {
 public:
  CMergeGroup() = default;
  CMergeGroup(const CMergeGroup&) = default;
  CMergeGroup& operator=(const CMergeGroup&) = default;
  ~CMergeGroup() = default;

  // Whether the instance may join the group, tested against the group's
  // first instance (an empty group takes anything).
  bool CanMergeIn(TirvaneEngineAPI::IRenderableInstance* instance, bool compareMaterials) const;
  // Appends the instance and adds its triangles to the count.
  void AddRenderable(TirvaneEngineAPI::IRenderableInstance* instance);
  // A new renderable (reference count 0) of the group's geometry in world
  // space with the first instance's material; null for an empty group or a
  // first geometry without triangles.
  SGRenderable* MergeToRenderable() const;

  // Splits the input into groups (each instance joins the first group that
  // takes it, in creation order) and merges each; out is emptied first and
  // gets the merged renderables in group order. Instances without triangles
  // take no part. groups, when given, receives the group of each output
  // renderable. E_FAIL for an empty input (out untouched), 0 otherwise.
  static HRESULT MergeRenderable(const TirvaneEngineAPI::RenIncList& in, std::vector<ref_pointer<SGRenderable>>& out,
                                 bool compareMaterials, std::vector<CMergeGroup>* groups = nullptr);

  const TirvaneEngineAPI::RenIncList& Instances() const { return m_Instances; }
  int PrimitiveCount() const { return m_PrimitiveCount; }

 private:
  TirvaneEngineAPI::RenIncList m_Instances;
  int m_PrimitiveCount = 0;
};
