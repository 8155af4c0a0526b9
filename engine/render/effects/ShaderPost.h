#pragma once
// The full-screen post effects: down-sampling, the separable blur, the
// bright pass ("light collection"), star lines and their merge, the
// depth-of-field blur factor and the stereo combine. The wrappers build
// their variant; the passes set the values and textures every time they run
// (the down-sampling wrapper computes its filter weights itself).
//
// GL contract: builds and parameter uploads need the GL context current;
// nothing is uploaded before a build succeeds.

#include <cstdint>
#include <string>
#include <vector>

#include "render/effects/ShaderFx.h"

namespace ShaderResource {
constexpr unsigned kDownsample = 101;
constexpr unsigned kGaussBlur = 102;
constexpr unsigned kLightCollection = 103;
constexpr unsigned kStar = 104;
constexpr unsigned kDOFFactor = 109;
constexpr unsigned kStereo = 114;
}  // namespace ShaderResource

// Reach of the down-sampling filter each side of the centre: the effect's
// weight table holds 2 x 24 + 1 entries.
constexpr int kDownsampleMaxReach = 24;

// The 2d + 1 filter weights, d = ss x radius truncated and clamped to
// 0..kDownsampleMaxReach: no weight at the centre, 1 / e^3 with
// e = (|j| - 1) / ss (integer division) + 0.5 elsewhere, normalised to sum 1.
std::vector<float> DownsampleWeights(float radius, int ss);

// Full-screen effects share the build: compile, demand a technique (E_FAIL
// with "<name>: No valid technique" otherwise), set the built flag.
class CShaderPostBase : public IShaderFx {
 public:
  CShaderPostBase(ShaderTypes type, uint32_t mask, TirvaneEngineAPI::IXContext* context, const char* name);
  long BuildShader(const std::string& source) override;

 private:
  const char* m_Name;
};

// Mask 0x1 blurs along x (techniques GaussBlurV*), 0x2 along y (GaussBlurH*).
class CShaderGaussBlur : public CShaderPostBase {
 public:
  CShaderGaussBlur(uint32_t mask, TirvaneEngineAPI::IXContext* context);
  long GenerateSource(std::string& out) override;
};

// Mask 0x1 tone-maps the bright part with the adapted brightness.
class CShaderLightCollection : public CShaderPostBase {
 public:
  CShaderLightCollection(uint32_t mask, TirvaneEngineAPI::IXContext* context);
  long GenerateSource(std::string& out) override;
};

// Mask 0x1 draws one star line, 0x2 merges the line textures.
class CShaderStar : public CShaderPostBase {
 public:
  CShaderStar(uint32_t mask, TirvaneEngineAPI::IXContext* context);
  long GenerateSource(std::string& out) override;
};

// Mask 0x1 the 4 x 4 box, else 0x2 the horizontal filter, else the vertical.
// The filter variants read a 2-D texture by texel position / InputRect, with
// nearest filtering the texel a rectangle texture would give.
class CShaderDownsample : public CShaderPostBase {
 public:
  CShaderDownsample(uint32_t mask, TirvaneEngineAPI::IXContext* context);
  long GenerateSource(std::string& out) override;
  // Source size, ss, radius and the weights of the filter variants; the box
  // variant has none of them and ignores the call. Returns the number of
  // weights uploaded.
  int UpdateParam(float filterRadius, int ss, int width, int height);
};

class CShaderDOF : public CShaderPostBase {
 public:
  explicit CShaderDOF(TirvaneEngineAPI::IXContext* context);
  long GenerateSource(std::string& out) override;
};

class CShaderStereo : public CShaderPostBase {
 public:
  explicit CShaderStereo(TirvaneEngineAPI::IXContext* context);
  long GenerateSource(std::string& out) override;
};

