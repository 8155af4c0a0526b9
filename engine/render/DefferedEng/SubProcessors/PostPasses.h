#pragma once
// The post passes the chain appends after the lit image: HDR exposure and
// bloom, star, depth of field, the final output and the stereo combine.
// Here they carry their targets and predicates; the effects they run
// (exposure, bloom, star, depth of field, anaglyph) come with the post
// effects. Until then the output pass copies the lit colour as it is into
// its output (the frame buffer bound by the caller, or an eye's image), and
// the stereo pass copies the first eye's image; the others draw nothing.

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

class CDownsample : public CWholeImagePass {
 public:
  // filter 0 box, 1 horizontal, 2 vertical.
  CDownsample(int filter, int factor, int source, int destination)
      : m_Filter(filter), m_Factor(factor), m_Source(source), m_Destination(destination) {}
  std::string Describe() const override {
    return DescribePass("CDownsample", {m_Filter, m_Factor, m_Source, m_Destination});
  }

 private:
  int m_Filter, m_Factor, m_Source, m_Destination;
};

class CCaculateAverageIllumin : public CWholeImagePass {
 public:
  CCaculateAverageIllumin(int source, unsigned value) : m_Source(source), m_Value(value) {}
  std::string Describe() const override {
    return DescribePass("CCaculateAverageIllumin", {m_Source, static_cast<int>(m_Value)});
  }

 private:
  int m_Source;
  unsigned m_Value;
};

class CCaculateAdaptiveIllumin : public CWholeImagePass {
 public:
  CCaculateAdaptiveIllumin(unsigned average, unsigned adapted) : m_Average(average), m_Adapted(adapted) {}
  std::string Describe() const override {
    return DescribePass("CCaculateAdaptiveIllumin", {static_cast<int>(m_Average), static_cast<int>(m_Adapted)});
  }

 private:
  unsigned m_Average, m_Adapted;
};

class CLightCollect : public CWholeImagePass {
 public:
  CLightCollect(int source, int destination, bool adaptive, bool star)
      : m_Source(source), m_Destination(destination), m_bAdaptive(adaptive), m_bStar(star) {}
  std::string Describe() const override {
    return DescribePass("CLightCollect", {m_Source, m_Destination, m_bAdaptive, m_bStar});
  }

 private:
  int m_Source, m_Destination;
  bool m_bAdaptive, m_bStar;
};

class CGaussBlur : public CWholeImagePass {
 public:
  CGaussBlur(int source, int destination) : m_Source(source), m_Destination(destination) {}
  std::string Describe() const override { return DescribePass("CGaussBlur", {m_Source, m_Destination}); }

 private:
  int m_Source, m_Destination;
};

class CStar : public CWholeImagePass {
 public:
  CStar(int source, int destination) : m_Source(source), m_Destination(destination) {}
  std::string Describe() const override { return DescribePass("CStar", {m_Source, m_Destination}); }

 private:
  int m_Source, m_Destination;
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
