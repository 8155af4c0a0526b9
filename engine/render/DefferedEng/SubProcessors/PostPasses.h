#pragma once
// The post passes the chain appends after the lit image: HDR exposure and
// bloom and the star carry their targets and predicates here and draw
// nothing yet; depth of field, the final output and the stereo combine are
// in OutputPasses.h.

#include "render/DefferedEng/SubProcessors/OutputPasses.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"

// Passes that need the whole image and draw nothing yet.
class CWholeImagePass : public CSubProcessor {
 public:
  bool NeedsWholeImage() const override { return true; }
  void Execute(CEffectsProcessor&, TirvaneEngineAPI::IScene&) override {}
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
