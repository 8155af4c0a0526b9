#pragma once
// The post passes the chain appends after the lit image: HDR exposure and
// bloom (BloomPasses.h), star (StarPasses.h), depth of field, the final
// output and the stereo combine. Depth of field, output and stereo carry
// their targets and predicates here; until their effects come, the output
// pass copies the lit colour as it is into its output (the frame buffer
// bound by the caller, or an eye's image), the stereo pass copies the first
// eye's image and depth of field draws nothing.

#include "render/DefferedEng/SubProcessors/BloomPasses.h"
#include "render/DefferedEng/SubProcessors/StarPasses.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"

// Passes that need the whole image and draw nothing yet.
class CWholeImagePass : public CSubProcessor {
 public:
  bool NeedsWholeImage() const override { return true; }
  void Execute(CEffectsProcessor&, TirvaneEngineAPI::IScene&) override {}
};

class CDOF : public CWholeImagePass {
 public:
  CDOF(int depth, int destination) : m_Depth(depth), m_Destination(destination) {}
  std::string Describe() const override { return DescribePass("CDOF", {m_Depth, m_Destination}); }

 private:
  int m_Depth, m_Destination;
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

class COutputProcessor : public CSubProcessor {
 public:
  explicit COutputProcessor(const OutputInputs& inputs) : m_In(inputs) {}
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;
  const OutputInputs& Inputs() const { return m_In; }

 private:
  OutputInputs m_In;
};

class CStereoProc : public CSubProcessor {
 public:
  CStereoProc(int left, int right) : m_Left(left), m_Right(right) {}
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override { return DescribePass("CStereoProc", {m_Left, m_Right}); }

 private:
  int m_Left, m_Right;
};
