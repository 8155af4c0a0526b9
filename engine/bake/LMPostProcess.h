#pragma once
// Re-makes finished lightmaps and vertex colours from the bands a bake left
// in the lightmap records, with the smoothing passes and band weights of the
// settings handed in. The bands themselves never change (every pass works
// on copies), so settings can be tried again and again without baking again.
//
// Threads: UI thread, never while a stage computes; the filters open their
// own OpenMP regions.

#include <vector>

#include "bake/BakeParts.h"

class BakingParam;
class UICallBack;

namespace RavelPipeline {

class CPipeline;
class RadLMGroup;

class CLMPostProcess : public ILMPostProcess {
 public:
  explicit CLMPostProcess(CPipeline* owner) : m_pOwner(owner) {}

  HRESULT PostProcess(BakingParam* settings, UICallBack* ui) override;
  HRESULT PostProcessSelection(BakingParam* settings, UICallBack* ui,
                               const std::vector<SGRenderableInstance*>& selection) override;
  // One group's lightmap from smoothed copies of its bands; nothing for a
  // null group.
  void ProcessGroup(BakingParam* settings, RadLMGroup* group);

 private:
  void NotifyScene();

  CPipeline* m_pOwner;  // not owned; owns this
};

}  // namespace RavelPipeline
