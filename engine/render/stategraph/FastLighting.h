#pragma once
// The light of the fast frame: one forward pass that gives a surface what
// the deferred frame's sun pass gives it without its screen-space work and
// its shadows: the sun's diffuse light (while the sun is up and switched
// on), the ambient light scaled by the baked occlusion, and the baked light
// of its lightmap (or the unbaked colour), all times the surface colour,
// then the output's exposure. The material colour comes as the vertex
// colour, the diffuse texture on unit 0, the lightmap on unit 1.
//
// Threads: the rendering thread, with the GL context current.

#include <cstdint>

#include "foundation/core/GLNameGeneration.h"
#include "foundation/math/MathLib.h"

struct RenderingParam;

namespace RavelStateGraph {

// The bound program's switches that change per material and per instance.
struct FastLighting {
  int textured = -1;  // uniform locations
  int baked = -1;
  void SetTextured(bool on) const;
  void SetBaked(bool on) const;
};

class CFastLitProgram {
 public:
  CFastLitProgram() = default;
  ~CFastLitProgram();
  CFastLitProgram(const CFastLitProgram&) = delete;
  CFastLitProgram& operator=(const CFastLitProgram&) = delete;

  // Builds the program on first use (again after the context changed),
  // binds it with the frame's light (sun direction in world space, pointing
  // from the sun; the frame's view matrix; the render state's colour of
  // unbaked surfaces) and returns its switches; null when it cannot be
  // built (the fixed-function rule draws then). exposure multiplies the
  // result (the output's lightness and tone mapping).
  const FastLighting* Begin(const RenderingParam& param, const VERTEX3D& sunDir, const MATH_LIB::Matrixd& view,
                            const float unbaked[4], float exposure);
  // Unbinds it.
  void End();

 private:
  bool Build();

  unsigned m_Program = 0;
  bool m_bFailed = false;
  CGLNameGeneration m_Names;
  FastLighting m_Switches;
  int m_SunEye = -1, m_SunColour = -1, m_Ambient = -1, m_Unbaked = -1, m_Lightness = -1;
};

// Draws a quad from client arrays with no buffer object bound: four corners
// (x, y, z; counter-clockwise as seen), their texture coordinates on unit 0
// and, where given, three-component coordinates on unit 1; no normal, colour
// or other unit's coordinates (the current colour holds). The client array
// state is as it was afterwards. The gamma pass, the imposters' squares and
// the deferred passes' screen quads draw with it.
void DrawClientQuad(const float (&corners)[4][3], const float (&coords)[4][2],
                    const float (*unit1)[3] = nullptr);

// The gamma of the fast frame, as the full frame's output gives it
// (RenderingParam::OutputGamma): the pixels of the viewport of the bound
// frame buffer are copied and drawn back with each channel raised to
// 1 / gamma. Nothing is done at gamma 1; a gamma that is not a positive
// number is ignored.
class CFastGamma {
 public:
  CFastGamma() = default;
  ~CFastGamma();
  CFastGamma(const CFastGamma&) = delete;
  CFastGamma& operator=(const CFastGamma&) = delete;

  void Apply(int x, int y, int width, int height, float gamma);

 private:
  bool Build();

  unsigned m_Program = 0, m_Texture = 0;
  int m_Width = 0, m_Height = 0;
  int m_InverseGamma = -1;
  bool m_bFailed = false;
  CGLNameGeneration m_Names;
};

}  // namespace RavelStateGraph
