// Star and glare tables and the star pass (declared in StarPasses.h).

#include "render/DefferedEng/SubProcessors/StarPasses.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>

#include "api/IScene.h"
#include "foundation/params/RenderingParam.h"
#include "render/DefferedEng/SubProcessors/BloomPasses.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/effects/ShaderFx.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

constexpr long kOk = 0;
constexpr long kOutOfMemory = static_cast<long>(static_cast<int32_t>(0x8007000E));

constexpr StarColour kChromatic[8] = {{0.5f, 0.5f, 0.5f, 0.0f}, {0.8f, 0.3f, 0.3f, 0.0f}, {1.0f, 0.2f, 0.2f, 0.0f},
                                      {0.5f, 0.2f, 0.6f, 0.0f}, {0.2f, 0.2f, 1.0f, 0.0f}, {0.2f, 0.3f, 0.7f, 0.0f},
                                      {0.2f, 0.6f, 0.2f, 0.0f}, {0.3f, 0.5f, 0.3f, 0.0f}};
constexpr StarColour kStarWhite = {0.63f, 0.63f, 0.63f, 0.0f};

std::once_flag g_TablesBuilt;
long g_TablesResult = kOk;
// Released with the library.
std::vector<StarShapeDef> g_Shapes;
std::vector<GlareTypeDef> g_Glares;

void BuildTables() {
  try {
    std::vector<StarShapeDef> shapes;
    shapes.push_back(StarShapeDef::Make("Disable", 0, 0, 0.0f, 0.0f, 0.0f));
    shapes.push_back(StarShapeDef::Make("Cross", 4, 3, 1.0f, 0.85f, 0.0f));
    shapes.push_back(StarShapeDef::Make("CrossFilter", 4, 3, 1.0f, 0.95f, 0.0f));
    shapes.push_back(StarShapeDef::Make("snowCross", 6, 3, 1.0f, 0.96f, 0.349f));
    shapes.push_back(StarShapeDef::Make("Vertical", 2, 3, 1.0f, 0.96f, 0.0f));
    StarShapeDef sunny = StarShapeDef::Make("SunnyCross", 8, 3, 1.0f, 0.95f, 0.0f);
    for (int i = 1; i < 8; i += 2) sunny.lines[static_cast<size_t>(i)].attenuation = 0.88f;
    shapes.push_back(std::move(sunny));

    struct Row {
      const char* name;
      int shape;
      float inclination, aberration;
    };
    static constexpr Row kGlares[GlareTypeDef::kCount] = {
        {"Disable", 0, 0.0f, 0.5f},
        {"Camera", 1, 0.0f, 0.5f},
        {"Natural Bloom", 0, 0.0f, 0.0f},
        {"Cheap Lens Camera", 1, 0.0f, 0.5f},
        {"Cross Screen Filter", 2, 0.43625f, 0.5f},
        {"Spectral Cross Filter", 2, 1.2215f, 1.5f},
        {"Snow Cross Filter", 3, 0.1745f, 0.5f},
        {"Spectral Snow Cross", 3, 0.698f, 1.5f},
        {"Sunny Cross Filter", 5, 0.0f, 0.5f},
        {"Spectral Sunny Cross", 5, 0.78525f, 1.5f},
        {"Cine Camera Vertical Slits", 4, 1.5705f, 0.5f},
        {"Cine Camera Horizontal Slits", 4, 0.0f, 0.5f},
    };
    std::vector<GlareTypeDef> glares;
    for (int i = 0; i < GlareTypeDef::kCount; ++i) {
      const Row& row = kGlares[i];
      glares.push_back({row.name, shapes[static_cast<size_t>(row.shape)], row.inclination, row.aberration, i});
    }
    g_Shapes = std::move(shapes);
    g_Glares = std::move(glares);
  } catch (const std::bad_alloc&) {
    g_TablesResult = kOutOfMemory;
  }
}

long EnsureTables() {
  std::call_once(g_TablesBuilt, BuildTables);
  return g_TablesResult;
}

}  // namespace

// ---- tables ------------------------------------------------------------------------------

StarShapeDef StarShapeDef::Make(const char* name, int lines, int passes, float sampleLength, float attenuation,
                                float inclination) {
  StarShapeDef shape;
  shape.name = name;
  shape.lineCount = lines;
  shape.inclination = inclination;
  for (int i = 0; i < lines; ++i)
    shape.lines.push_back({passes, sampleLength, attenuation,
                           static_cast<float>(i) * (360.0f / static_cast<float>(lines) * kDegree)});
  return shape;
}

long StarShapeDef::CreateTable() { return EnsureTables(); }

const StarShapeDef& StarShapeDef::Get(int index) {
  static const StarShapeDef kNone;
  if (EnsureTables() != kOk || index < 0 || index >= kCount) return kNone;
  return g_Shapes[static_cast<size_t>(index)];
}

long GlareTypeDef::CreateTable() { return EnsureTables(); }

const GlareTypeDef& GlareTypeDef::Get(int index) {
  static const GlareTypeDef kNone;
  if (EnsureTables() != kOk || index < 0 || index >= kCount) return kNone;
  return g_Glares[static_cast<size_t>(index)];
}

StarColour GetChromaticColour(int index) { return kChromatic[index & 7]; }

StarColour StarSampleColour(int step, int sample, float chromaticAberration) {
  const float r = static_cast<float>(step + 1) / 3.0f;
  const StarColour a = GetChromaticColour(sample);
  StarColour out{};
  for (size_t c = 0; c < 4; ++c) {
    const float pushed = a[c] + (a[c] - kStarWhite[c]) * r;
    out[c] = kStarWhite[c] + (kStarWhite[c] - pushed) * chromaticAberration;
  }
  return out;
}

// ---- line plan ---------------------------------------------------------------------------

std::vector<StarLinePass> PlanStarLines(const GlareTypeDef& glare, int source) {
  const StarShapeDef& shape = glare.shape;
  const int n = shape.lineCount;
  const int work0 = kStarFirstLineTarget + n, work1 = work0 + 1;
  const float attenuationScale = (std::atan(0.39269906f) + 0.1f) * 280.0f / 512.0f * 1.2f;
  std::vector<StarLinePass> plan;
  for (int d = 0; d < n; ++d) {
    const StarLineDef& line = shape.lines[static_cast<size_t>(d)];
    const float angle = glare.starInclination + shape.inclination + line.inclination;
    float stepX = std::sin(angle) / kStarSize * line.sampleLength;
    float stepY = std::cos(angle) / kStarSize * line.sampleLength;
    float scale = attenuationScale;
    int previous = source;
    for (int j = 0; j < line.passes; ++j) {
      StarLinePass pass;
      pass.source = previous;
      if (j == line.passes - 1)
        pass.destination = kStarFirstLineTarget + d;
      else
        pass.destination = (j % 2 == 0) ? work0 : work1;
      for (int i = 0; i < 8; ++i) {
        const float fi = static_cast<float>(i);
        const StarColour colour = StarSampleColour(line.passes - 1 - j, i, glare.chromaticAberration);
        const float fade = std::pow(line.attenuation, scale * fi) * static_cast<float>(j + 1) * 0.5f;
        const float ox = stepX * fi, oy = stepY * fi;
        const size_t s = static_cast<size_t>(i);
        if (std::fabs(ox) >= 0.9f || std::fabs(oy) >= 0.9f) continue;  // weight and offset stay 0
        for (size_t c = 0; c < 4; ++c) pass.weights[s][c] = colour[c] * fade;
        pass.offsets[s] = {ox, oy};
      }
      plan.push_back(pass);
      previous = pass.destination;
      stepX *= 8.0f;
      stepY *= 8.0f;
      scale *= 8.0f;
    }
  }
  return plan;
}

// ---- pass --------------------------------------------------------------------------------

CStar::CStar(int source, int destination) : m_Source(source), m_Destination(destination) {}

CStar::~CStar() = default;

std::string CStar::Describe() const { return DescribePass("CStar", {m_Source, m_Destination}); }

void CStar::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  const int index = scene.GetRenderingParam().GlareType;
  const bool known = index >= 0 && index < GlareTypeDef::kCount;
  if (!known) {
    if (index != m_BadIndex) std::printf("CStar::Execute glare type %d is not one of 0..11\n", index);
    m_BadIndex = index;
  }
  if (!known || index == 0) {
    // A star of an earlier frame would still be added by the output.
    if (SGTextureImage* stale = processor.FindTarget(m_Destination)) {
      if (stale->GetID() != 0 && processor.BindColorTarget(stale->Width(), stale->Height(), stale)) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        processor.FrameBuffer().End();
      }
    }
    return;
  }
  if (index != m_Glare.index) m_Glare = GlareTypeDef::Get(index);
  SGTextureImage* source = processor.FindTarget(m_Source);
  if (source == nullptr || source->GetID() == 0) return;
  const uint32_t internal = source->InternalFormat(), format = source->Format(), type = source->DataType();
  ref_pointer<SGTextureImage> out =
      processor.GetSizedTarget(kStarSize, kStarSize, internal, format, type, m_Destination, GL_TEXTURE_2D);
  IShaderFx* line = TakePostEffect(processor, scene, SHADER_STAR, 1, m_Line);
  IShaderFx* merge = TakePostEffect(processor, scene, SHADER_STAR, 2, m_Merge);
  if (line == nullptr || merge == nullptr) return;
  const int n = m_Glare.shape.lineCount;
  for (int id = kStarFirstLineTarget; id <= kStarFirstLineTarget + n + 1; ++id)
    processor.GetSizedTarget(kStarSize, kStarSize, internal, format, type, id, GL_TEXTURE_2D);

  for (const StarLinePass& pass : PlanStarLines(m_Glare, m_Source)) {
    SGTextureImage* from = processor.FindTarget(pass.source);
    line->UseSampler("framebuffer", from ? from->GetID() : 0);
    line->SetFloats("g_avSampleWeights", pass.weights[0].data(), 32);
    line->SetFloats("g_avSampleOffsets", pass.offsets[0].data(), 16);
    DrawEffectOver(processor, *line, processor.FindTarget(pass.destination));
  }

  std::array<StarColour, 8> weights{};
  for (int k = 0; k < n && k < 8; ++k) weights[static_cast<size_t>(k)].fill(1.0f / static_cast<float>(n));
  static const char* const kSamplers[6] = {"s0", "s1", "s2", "s3", "s4", "s5"};
  for (int k = 0; k < 6; ++k) {
    // Pairs of lines: s0 s1 with more than one line, s2 s3 with more than
    // three, s4 s5 with more than five.
    SGTextureImage* texture = n > (k / 2) * 2 + 1 ? processor.FindTarget(kStarFirstLineTarget + k) : nullptr;
    merge->UseSampler(kSamplers[k], texture ? texture->GetID() : 0);
  }
  merge->SetFloats("g_avSampleWeights", weights[0].data(), 32);
  merge->SetInt("glarelines", n);
  DrawEffectOver(processor, *merge, out.get());
}
