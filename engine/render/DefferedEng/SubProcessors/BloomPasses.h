#pragma once
// HDR exposure and bloom: the downsample, the average-luminance read-back,
// the eye adaptation, the bright pass and the two-pass blur. All need the
// whole image and do not run in every tile. The passes read their strengths
// from the scene's RenderingParam at every execution and keep references to
// the effects they last used.
//
// GL contract: Execute runs on the GL context's thread, draws through the
// processor's frame buffer and leaves it ended.

#include <cstdint>

#include "foundation/core/GLNameGeneration.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"

class IShaderFx;
class SGTextureImage;

// The full-screen effect of the kind and variant, from the scene's effect
// cache; when the cache has none, a variant made and built for the
// processor's context and kept in `held`. Null when no built effect exists.
IShaderFx* TakePostEffect(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene, unsigned kind,
                          uint32_t mask, ref_pointer<IShaderFx>& held);
// Begins the frame buffer on the whole target, draws the effect's pass over
// it and ends the frame buffer. False when nothing could be drawn (an empty
// target draws nothing, quietly).
bool DrawEffectOver(CEffectsProcessor& processor, IShaderFx& fx, SGTextureImage* target);

class CDownsample : public CSubProcessor {
 public:
  enum Filter { kBox = 0, kHorizontal = 1, kVertical = 2 };
  CDownsample(int filter, int factor, int source, int destination);
  ~CDownsample() override;
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;

 private:
  int m_Filter, m_Factor, m_Source, m_Destination;
  ref_pointer<IShaderFx> m_Effect;
};

// Reads the mean luminance (0.27 |R| + 0.67 |G| + 0.06 |B|) of a texture
// through a pixel-buffer object: a read started in one frame is mapped in
// the next, so the frame never waits for its own image.
class CLuminanceReadBack {
 public:
  CLuminanceReadBack() = default;
  ~CLuminanceReadBack();
  CLuminanceReadBack(const CLuminanceReadBack&) = delete;
  CLuminanceReadBack& operator=(const CLuminanceReadBack&) = delete;

  // Gives the mean of the texture passed at the previous call in `mean`
  // (false when no read was pending), then starts reading `texture`.
  bool Exchange(SGTextureImage& texture, double& mean);
  // Drops a pending read.
  void Forget() { m_Pending = 0; }

 private:
  uint32_t m_Buffer = 0;
  CGLNameGeneration m_Names;
  size_t m_Capacity = 0;  // bytes
  size_t m_Pending = 0;   // texels of the read in flight
};

// Float value `value` = the mean luminance of the source, clamped to
// 0..100. A whole frame takes the previous frame's measurement (0.75 before
// the first one); the tile prepass measures its own image at once.
class CCaculateAverageIllumin : public CSubProcessor {
 public:
  static constexpr float kUnmeasured = 0.75f;
  CCaculateAverageIllumin(int source, unsigned value) : m_Source(source), m_Value(value) {}
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;

 private:
  int m_Source;
  unsigned m_Value;
  CLuminanceReadBack m_ReadBack;
};

// Float value `adapted` follows `average` like an eye:
// adapted += (average - adapted) x (1 - 0.98^(30 dt)), dt the running time of
// the frame clock since the last adaptation anywhere in the library (at most
// 1 s), the result clamped to 0..10.
class CCaculateAdaptiveIllumin : public CSubProcessor {
 public:
  CCaculateAdaptiveIllumin(unsigned average, unsigned adapted) : m_Average(average), m_Adapted(adapted) {}
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;
  // One adaptation step (NaN gives the average).
  static float Step(float adapted, float average, double dt);

 private:
  unsigned m_Average, m_Adapted;
};

// The bright pass into an RGBA16F target of the source size: the bloom
// threshold, tone-mapped with the adapted brightness when adaptive; the star
// threshold when star.
class CLightCollect : public CSubProcessor {
 public:
  CLightCollect(int source, int destination, bool adaptive, bool star);
  ~CLightCollect() override;
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;

 private:
  int m_Source, m_Destination;
  bool m_bAdaptive, m_bStar;
  ref_pointer<IShaderFx> m_Effect;
};

// The separable blur: along the texture's vertical axis into a pool
// texture, then along the horizontal axis into the destination; both steps
// blur width / source width apart.
class CGaussBlur : public CSubProcessor {
 public:
  CGaussBlur(int source, int destination);
  ~CGaussBlur() override;
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;

 private:
  int m_Source, m_Destination;
  ref_pointer<IShaderFx> m_First, m_Second;
};
