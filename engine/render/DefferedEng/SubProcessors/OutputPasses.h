#pragma once
// The passes that end the chain: the depth-of-field blur map, the final
// output (tone mapping with bloom and star, depth of field, edges,
// anti-aliasing, modulation and gamma in one full-screen draw) and the
// anaglyph combine of the two eyes of a stereo frame.
//
// Every pass reads its parameters from the scene's rendering parameters
// each time it runs and keeps only its effect between frames. A missing
// input is bound as texture 0; only the depth-of-field pass reports one.
// GL state: the passes end the frame buffers they begin; the output and
// stereo passes draw into the frame buffer bound by the caller (output 0)
// at the viewport the processor's run set.

#include <cstdint>
#include <string>

#include "foundation/core/Refobj.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"

class IShaderFx;

// The blur amount of every pixel from its distance to the focal plane.
class CDOF : public CSubProcessor {
 public:
  CDOF(int depth, int destination);
  ~CDOF() override;
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;

 private:
  int m_Depth, m_Destination;
  ref_pointer<IShaderFx> m_Effect;
};

// The inputs of the final output; 0 for an input the chain does not make.
struct OutputInputs {
  bool simple = false;
  int star = 0;
  int colour = 0;
  int bloom4 = 0;
  int bloom16 = 0;
  int normalDepth = 0;
  int keptNormalDepth = 0;
  int aaNormalDepth = 0;
  int dofMap = 0;
  int dofColour = 0;
  int output = 0;  // 0: the frame buffer bound by the caller
};

// The twelve depth-of-field gather taps (x, y), in image units of one pixel.
extern const float kDOFFilterTaps[12][2];

class COutputProcessor : public CSubProcessor {
 public:
  explicit COutputProcessor(const OutputInputs& inputs);
  ~COutputProcessor() override;
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;
  const OutputInputs& Inputs() const { return m_In; }

  // The variant bits of the final-output effect for the flag word and the
  // anti-aliasing switch: none in the simple chain, no anti-aliasing in tiles.
  static uint32_t VariantFor(uint32_t renderFlags, bool antiAliasing, bool simple, bool tile);
  // The effect of the last execution (null before it).
  IShaderFx* Effect() const { return m_Effect.get(); }

 private:
  OutputInputs m_In;
  ref_pointer<IShaderFx> m_Effect;
};

// The two eye images mixed with the anaglyph colours of the left and the
// right eye into the frame buffer bound by the caller.
class CStereoProc : public CSubProcessor {
 public:
  CStereoProc(int left, int right);
  ~CStereoProc() override;
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;

 private:
  int m_Left, m_Right;
  ref_pointer<IShaderFx> m_Effect;
};
