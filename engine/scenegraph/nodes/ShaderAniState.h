#pragma once
// A node's shader animation state (attachment type 4): the hardness with
// which the node's surfaces sway in the wind. A new state holds the largest
// float, which sways nothing until a value is set. Nodes make it on demand
// (SGNode::GetOrCreateAniState); it stands once per node, never in the
// scene's attachment index, and renderable instances below the node take
// it as their wind-animation data (ApplyAniState).
//
// Threads: UI thread only.

#include <cfloat>

#include "scenegraph/nodes/Attatchment.h"

class SGRenderableInstance;

class ShaderAniState : public Attatchment {
 public:
  ShaderAniState() : Attatchment(ATT_SHADER_ANI_STATE) {}

  bool bNeedInstantiation() override { return false; }
  ref_pointer<Attatchment> Clone() override { return nullptr; }
  VERTEX3D GetPos() override { return VERTEX3D(); }
  void SetPos(VERTEX3D) override {}
  void Transform(MATH_LIB::Matrixd) override {}
  float GetRadius() override { return 0.0f; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene&) override { return nullptr; }
  // True when both hold the same value.
  virtual bool IsSame(const ShaderAniState& other) const { return Hardness == other.Hardness; }

  // True while the state sways (a value was set).
  bool Sways() const { return Hardness != FLT_MAX; }

  float Hardness = FLT_MAX;
};

// Gives the instance the wind-animation data of the deepest swaying state
// along its node path (rigidity = the hardness, anchored at the bottom
// centre of its world box); without a swaying state the instance keeps the
// animation data it has.
void ApplyAniState(SGRenderableInstance& instance);
