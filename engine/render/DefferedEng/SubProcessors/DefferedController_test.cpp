// The pass chain built from the post-effect flag word: names and target ids
// of every pass in order, for the full and the simple chain.
#include "render/DefferedEng/SubProcessors/DefferedController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"

namespace {

using Names = std::vector<std::string>;

// The ten geometry and lighting passes of one eye (eight in the simple chain).
Names Geometry(bool simple) {
  Names n;
  if (!simple) n.push_back("CGBufferGenProcessor 164");
  n.push_back("CGBufferGenProcessor 157 158 159 160");
  n.push_back("CDefSunLightProcessor 157 158 159 160 0 6 168 163");
  n.push_back("CDefLightsProcessor 6 157 158 159 160 168");
  n.push_back("CTransForwardPass 168");
  n.push_back("CTransMapGen 168 165");
  if (!simple) n.push_back("CGBufferGenProcessor 164");
  n.push_back("CGBufferGenProcessor 157 158 159 160");
  n.push_back("CDefSunLightProcessor 157 158 159 160 165 4 168 163");
  n.push_back("CDefLightsProcessor 4 157 158 159 160 168");
  return n;
}

Names Chain(Names tail, bool simple = false) {
  Names n = Geometry(simple);
  n.insert(n.end(), tail.begin(), tail.end());
  return n;
}

Names Describe(const CEffectsProcessor& p) {
  Names n;
  for (const auto& pass : p.Passes()) n.push_back(pass->Describe());
  return n;
}

const char* const kDown168 = "CDownsample 0 4 168 5";
const char* const kShareNmDe = "CTextureIndexShare 160 163";

TEST(DefferedController, ThePassListFollowsTheFlagWord) {
  // Output: simple, star, colour, bloom4, bloom16, normal-depth, kept
  // normal-depth, anti-aliasing normal-depth, DOF map, DOF colour, output.
  const Names hdrPost = {kDown168, "CDownsample 0 4 5 9", "CCaculateAverageIllumin 9 1",
                         "CCaculateAdaptiveIllumin 1 2", "CLightCollect 5 1 1 0", "CLightCollect 9 2 1 0",
                         "CGaussBlur 1 151", "CGaussBlur 2 154"};
  auto with = [](Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    uint32_t flags;
    Names expect;
  };
  const Case cases[] = {
      {0x0, Chain({"COutputProcessor 0 0 168 0 0 160 0 164 0 0 0"})},
      {0x80, Chain({"COutputProcessor 0 0 168 0 0 160 0 164 0 0 0"})},
      {0x1, Chain(with(hdrPost, {"COutputProcessor 0 0 168 151 154 160 0 164 0 0 0"}))},
      {0x2, Chain({kShareNmDe, "COutputProcessor 0 0 168 0 0 160 163 164 0 0 0"})},
      {0x40, Chain({kShareNmDe, "COutputProcessor 0 0 168 0 0 160 163 164 0 0 0"})},
      {0x4, Chain({kShareNmDe, "CTextureIndexShare 168 144", "CDOF 160 148",
                   "COutputProcessor 0 0 168 0 0 160 163 164 148 144 0"})},
      {0x8, Chain({kDown168, "CLightCollect 5 3 0 1", "CStar 3 10",
                   "COutputProcessor 0 10 168 0 0 160 0 164 0 0 0"})},
      {0x20, with(with(Chain({"COutputProcessor 0 0 168 0 0 160 0 164 0 0 142"}),
                       Chain({"COutputProcessor 0 0 168 0 0 160 0 164 0 0 143"})),
                  {"CStereoProc 142 143"})},
      {0x21, with(with(Chain(with(hdrPost, {"COutputProcessor 0 0 168 151 154 160 0 164 0 0 142"})),
                       Chain(with(hdrPost, {"COutputProcessor 0 0 168 151 154 160 0 164 0 0 143"}))),
                  {"CStereoProc 142 143"})},
      {0xF, Chain({kShareNmDe, "CTextureIndexShare 168 144", "CDOF 160 148", kDown168, "CDownsample 0 4 5 9",
                   "CCaculateAverageIllumin 9 1", "CCaculateAdaptiveIllumin 1 2", "CLightCollect 5 1 1 0",
                   "CLightCollect 9 2 1 0", "CLightCollect 5 3 0 1", "CGaussBlur 1 151", "CGaussBlur 2 154",
                   "CStar 3 10", "COutputProcessor 0 10 168 151 154 160 163 164 148 144 0"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ref_pointer<CEffectsProcessor> p = new CEffectsProcessor(nullptr);
    ref_pointer<CDefferedController> controller = new CDefferedController(0);
    RenderingParam param;
    param.RenderFlags = c.flags;
    controller->Build(p.get(), param);
    EXPECT_EQ(Describe(*p), c.expect);
    EXPECT_EQ(controller->Param().RenderFlags, c.flags);
    // HDR starts both luminance values at 0.5; otherwise none is set.
    EXPECT_EQ(p->HasFloatValue(1), (c.flags & 0x1) != 0);
    if (c.flags & 0x1) {
      EXPECT_EQ(p->GetFloatValue(1), 0.5f);
      EXPECT_EQ(p->GetFloatValue(2), 0.5f);
    }
  }
}

TEST(DefferedController, TheSimpleChainHasNoAntiAliasingNoKeptTargetsAndAPlainOutput) {
  for (uint32_t flags : {0x0u, 0x1u, 0x4u}) {
    ref_pointer<CEffectsProcessor> p = new CEffectsProcessor(nullptr);
    ref_pointer<CDefferedController> controller = new CDefferedController(1);
    RenderingParam param;
    param.RenderFlags = flags;
    controller->Build(p.get(), param);
    Names tail;
    if (flags & 0x4) tail = {kShareNmDe, "CTextureIndexShare 168 144"};
    tail.push_back(std::string("COutputProcessor 1 0 168 0 0 160 ") + ((flags & 0x4) ? "163" : "0") + " 0 0 0 0");
    EXPECT_EQ(Describe(*p), Chain(tail, true)) << flags;
    EXPECT_FALSE(p->HasFloatValue(1)) << flags;
  }
}

TEST(DefferedController, StereoDrawsTheFirstImageForTheSecondEye) {
  ref_pointer<CEffectsProcessor> p = new CEffectsProcessor(nullptr);
  CDefferedController controller(0);
  RenderingParam param;
  param.RenderFlags = 0x22;
  controller.Build(p.get(), param);
  const auto& passes = p->Passes();
  ASSERT_EQ(passes.size(), 2u * 12u + 1u);
  for (size_t i = 0; i < passes.size(); ++i) {
    // Only the geometry and lighting passes of the first image carry eye 1.
    EXPECT_EQ(passes[i]->GetEye(), i < 10 ? 1 : 0) << passes[i]->Describe() << " at " << i;
  }
}

TEST(DefferedController, ABuildReplacesPassesValuesAndTargets) {
  ref_pointer<CEffectsProcessor> p = new CEffectsProcessor(nullptr);
  CDefferedController controller(0);
  RenderingParam param;
  param.RenderFlags = 0x1;
  controller.Build(p.get(), param);
  p->GetFloatValue(7) = 3.0f;
  param.RenderFlags = 0x0;
  controller.Build(p.get(), param);
  EXPECT_EQ(p->Passes().size(), 11u);
  EXPECT_FALSE(p->HasFloatValue(7));
  EXPECT_FALSE(p->HasFloatValue(1));
  // The kept ids are registered by the full chain, each once.
  const std::vector<int>& kept = KeptTargetIds();
  for (int id : {151, 154, 152, 153, 155, 156, 148, 149, 150, 10, 11, 12, 144, 145, 146, 163})
    EXPECT_EQ(std::count(kept.begin(), kept.end(), id), 1) << id;
  controller.Build(nullptr, param);
  EXPECT_EQ(controller.GetProcessor(), p.get()) << "a null processor changes nothing";
}

}  // namespace
