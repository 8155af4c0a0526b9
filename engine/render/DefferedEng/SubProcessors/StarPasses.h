#pragma once
// Star and glare: streaks of light drawn out of the star bright pass along
// the lines of a star shape, each line into its own 256 x 256 texture in a
// few passes of growing reach, then merged into the star texture. The shape
// and the colouring come from a built-in table of twelve glare types,
// chosen by the glare-type index of the scene's RenderingParam.
//
// The tables are built once on first use (or by CreateTable) and never
// change afterwards; they may be read from any thread after that.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/DefferedEng/SubProcessors/SubProcessor.h"

class IShaderFx;

using StarColour = std::array<float, 4>;

struct StarLineDef {
  int passes = 0;
  float sampleLength = 0.0f;
  float attenuation = 0.0f;
  float inclination = 0.0f;  // radians
};

struct StarShapeDef {
  static constexpr int kCount = 6;
  // The degree-to-radian factor of the tables.
  static constexpr float kDegree = 0.01745f;

  std::string name;
  int lineCount = 0;
  std::vector<StarLineDef> lines;
  float inclination = 0.0f;  // of the whole star, radians

  // n lines alike, line i inclined by i x 360 / n degrees.
  static StarShapeDef Make(const char* name, int lines, int passes, float sampleLength, float attenuation,
                           float inclination);
  // Builds the table once; E_OUTOFMEMORY when it could not be allocated.
  static long CreateTable();
  // Entry 0..kCount-1 of the table (built on first use).
  static const StarShapeDef& Get(int index);
};

struct GlareTypeDef {
  static constexpr int kCount = 12;

  std::string name;
  StarShapeDef shape;
  float starInclination = 0.0f;  // radians
  float chromaticAberration = 0.0f;
  int index = 0;

  // Builds the star shapes, then this table, once; E_OUTOFMEMORY when it
  // could not be allocated.
  static long CreateTable();
  // Entry 0..kCount-1 of the table (built on first use).
  static const GlareTypeDef& Get(int index);
};

// The colour of sample position 0..7.
StarColour GetChromaticColour(int index);
// The colour of sample s in the p-th colour step of a line: the chromatic
// colour pushed away from the star white by (p + 1) / 3, then mixed back
// around the white by the aberration.
StarColour StarSampleColour(int step, int sample, float chromaticAberration);

// One draw of a star line: source and destination target ids, the eight
// sample weights and offsets.
struct StarLinePass {
  int source = 0;
  int destination = 0;
  std::array<StarColour, 8> weights{};
  std::array<std::array<float, 2>, 8> offsets{};
};
// Target ids: the first line texture; a star of n lines uses n line
// textures and then two work textures.
constexpr int kStarFirstLineTarget = 13;
constexpr int kStarSize = 256;
// The line draws of a glare type, line by line, reading `source` first.
std::vector<StarLinePass> PlanStarLines(const GlareTypeDef& glare, int source);

class CStar : public CSubProcessor {
 public:
  CStar(int source, int destination);
  ~CStar() override;
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;
  const GlareTypeDef& Glare() const { return m_Glare; }

 private:
  GlareTypeDef m_Glare;
  int m_Source, m_Destination;
  int m_BadIndex = 0;
  ref_pointer<IShaderFx> m_Line, m_Merge;
};
