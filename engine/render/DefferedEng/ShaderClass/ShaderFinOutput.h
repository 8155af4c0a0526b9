#pragma once
// The final output effect: anti-aliasing, edge enhancement, depth of field,
// HDR tone mapping with bloom, the star, lightness, modulation and gamma, in
// the variant the output pass composes from the post-effect flags.
//
// GL contract: builds and parameter uploads need the GL context current.

#include <cstdint>
#include <string>

#include "foundation/math/MathLib.h"
#include "render/DefferedEng/ShaderClass/ShaderDeferred.h"
#include "render/effects/ShaderPost.h"

class IRenderScene;

namespace ShaderResource {
constexpr unsigned kDofFinal = 113;   // "DofFinal.cgh"
constexpr unsigned kFinalOutput = 106;
}  // namespace ShaderResource

// Variant bits of the final output (0x4 is not used).
namespace FinOutputBit {
constexpr uint32_t kHDR = 0x1;
constexpr uint32_t kStar = 0x2;
constexpr uint32_t kDOF = 0x8;
constexpr uint32_t kEnhanceEdge = 0x10;
constexpr uint32_t kSRAA = 0x20;
}  // namespace FinOutputBit

// The anti-aliasing normal-depth size of a viewport: twice its size, scaled
// down (truncated, at least one pixel a side) so that the larger side is at most 2048.
void SRAATargetSize(int viewportWidth, int viewportHeight, int& width, int& height);

class CShaderFinOutput : public CShaderDeferredBase {
 public:
  // The scene and the context are not owned; either may be null.
  CShaderFinOutput(uint32_t mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene);
  long BuildShader(const std::string& source) override;
  long GenerateSource(std::string& out) override;
  // The camera and tiling of the state (the deferred base's upload), then
  // with 0x20 the anti-aliasing steps of the state's viewport and depth range.
  virtual void UpdateOutputParam(TirvaneEngineAPI::IShaderState& state, MATH_LIB::Matrixd quad);
  // With 0x20: the pixel and sub-pixel steps of the viewport and the depth
  // scale 0.1 / (zfar - znear); nothing otherwise.
  void UpdateAntiAliasing(int viewportWidth, int viewportHeight, float znear, float zfar);
};

// A new unbuilt full-screen post effect of the kind and mask, the final
// output among them (null for other kinds); the caller builds and caches
// it. The scene (not owned, may be null) goes to the final output.
IShaderFx* NewPostShader(unsigned kind, uint32_t mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene);
