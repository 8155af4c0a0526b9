#include "scenegraph/nodes/ShaderAniState.h"

#include <algorithm>

#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

void ApplyAniState(SGRenderableInstance& instance) {
  const ShaderAniState* state = nullptr;
  for (SGNode* node : instance.GetNodePath())
    if (ShaderAniState* own = node ? node->GetAniState() : nullptr; own && own->Sways()) state = own;
  // Without a swaying state the instance keeps what it has (characters and
  // callers give instances wind data of their own).
  if (!state) return;
  ref_pointer<CIncData>& data = instance.IncData(INC_DATA_ANI);
  ref_pointer<CIncAniDatas> wind = dynamic_cast<CIncAniDatas*>(data.get());
  if (!wind) wind = new CIncAniDatas();
  const SGBoundingBox& box = instance.GetWorldBox();
  wind->m_fRigidity = state->Hardness;
  // A phase of its own for every instance, the same in every run.
  wind->m_fPhase = static_cast<float>(instance.Hash() % 1000u) / 1000.0f;
  wind->m_Center[0] = 0.5f * (box.Min().x + box.Max().x);
  wind->m_Center[1] = 0.5f * (box.Min().y + box.Max().y);
  wind->m_Center[2] = box.Min().z;
  wind->m_fRadius = std::max(box.Max().z - box.Min().z, 1e-3f);
  data = wind.get();
}
