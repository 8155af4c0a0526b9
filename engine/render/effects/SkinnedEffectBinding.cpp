// The renderer's side of drawing skinned characters: the scene's geometry
// effect of the asked kind for the material's state plus the skeletal bit,
// set up for one triangle list. Installed when the library loads.

#include "api/IScene.h"
#include "exchange/characters/SkinnedEffect.h"
#include "render/ShaderStateMask.h"
#include "render/effects/ShaderForward.h"

namespace {

class CSkinnedEffectBinding : public ISkinnedEffectBinding {
 public:
  bool Begin(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state, int shaderType,
             SGAdvanceMaterial* material, const MATH_LIB::Matrixd& world,
             const std::vector<MATH_LIB::Matrixd>& palette, const MATH_LIB::Matrixd& bindShape) override {
    const uint32_t bits = StateFromMaterial(material) | ShaderStateBit::kSkeletalAni;
    CShaderEffect* handle = shaderType == SHADER_GEN_SM
                                ? scene.GetShaderForMaterial(material, bits, &state)
                                : scene.GetShaderForState(shaderType, static_cast<int>(bits), {}, &state);
    // The scene's effect handles are its effects (see SceneData::EffectOf).
    auto* effect = dynamic_cast<CShaderForwardBase*>(reinterpret_cast<IShaderFx*>(handle));
    if (!effect) return false;
    effect->UpdateGlobalState(state);
    effect->UpdateMaterialState(material);
    effect->SetWorldMatrix(world);
    effect->UpdateSkeletalMatrixes(palette, bindShape);
    if (effect->SetPassState() < 0) return false;
    m_Effect = effect;
    return true;
  }

  void End() override {
    if (m_Effect) m_Effect->ReSetPassState();
    m_Effect = nullptr;
  }

 private:
  CShaderForwardBase* m_Effect = nullptr;
};

const bool g_installed = [] {
  static CSkinnedEffectBinding binding;
  SetSkinnedEffectBinding(&binding);
  return true;
}();

}  // namespace
