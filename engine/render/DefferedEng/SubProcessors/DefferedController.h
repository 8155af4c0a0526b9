#pragma once
// The pass-chain controller: turns the post-effect flag word of the
// scene's rendering parameters into the processor's ordered pass list.
//
// Per eye: the geometry and lighting of the opaque layer, the transparent
// forward pass and the transparency map, the geometry and lighting of the
// transparent layer, the sharing passes, the post passes and the output.
// With stereo the eye chain is built twice (outputs 142 and 143) and a
// stereo pass combines them.

#include <cstdint>

#include "foundation/core/Refobj.h"
#include "foundation/params/RenderingParam.h"

class CEffectsProcessor;

class CBaseController : public Refobj {
 public:
  ~CBaseController() override = default;
  virtual void Build(CEffectsProcessor* processor, RenderingParam& param) = 0;
  // The parameters of the last build.
  const RenderingParam& Param() const { return m_Param; }

 protected:
  RenderingParam m_Param;
};

class CDefferedController : public CBaseController {
 public:
  // mode 0: the full chain; otherwise the simple chain of reflections and
  // probes (no anti-aliasing pass, no kept targets, a plain output).
  explicit CDefferedController(int mode) : m_Mode(mode) {}
  // Rebuilds the processor's passes; empties its targets, values and kept
  // targets. Nothing for a null processor.
  void Build(CEffectsProcessor* processor, RenderingParam& param) override;
  int GetMode() const { return m_Mode; }
  CEffectsProcessor* GetProcessor() const { return m_Processor.get(); }

 private:
  void BuildEye(uint8_t eye, int output);
  void BuildGeometry(uint8_t eye);
  void BuildPost(int normalDepthKept, int dofColour, int output);

  ref_pointer<CEffectsProcessor> m_Processor;
  int m_Mode;
};
