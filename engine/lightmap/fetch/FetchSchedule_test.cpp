// The interpolating fetcher's passes on small maps, and the schedule's walk
// over groups and input stages.

#include <algorithm>
#include "lightmap/fetch/FetchSchedule.h"

#include <gtest/gtest.h>

#include <tuple>

#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/input/InputStageLM.h"
#include "lightmap/input/RadLMGroup.h"

namespace {

class Fetchers : public lightmap_test::LightMapTest {
 protected:
  // A map of every texel covered and waiting, band 1 present and black.
  void Map(int width, int height) {
    record.Init(1, width, height);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) record.SetPixelState(r, c, LightMapPixel::kWaiting);
  }
  // Hands out batches until the fetcher is exhausted, "computing" each
  // record with the light; per batch: records handed out, texels settled.
  std::vector<std::pair<int, int>> Run(CFetcher& fetcher, float light) {
    std::vector<std::pair<int, int>> passes;
    std::vector<DataRef> out;
    while (fetcher.Fetch(out) != kFetcherExhausted) {
      for (const DataRef& ref : out) {
        ref.m_pDirect->Set(PixelFloat(light, light, light, 1));
        ref.PixelState() = LightMapPixel::kDone;
      }
      passes.emplace_back(static_cast<int>(out.size()), fetcher.GetLastSkipedCount());
      EXPECT_LT(passes.size(), 100u);
      if (passes.size() >= 100) break;
    }
    return passes;
  }
  CLightMapInfo record;
};

TEST_F(Fetchers, StridesHalveAndUniformLightIsInterpolated) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<std::pair<int, int>> passes;
  };
  const Case cases[] = {
      // 9 on the coarse grid; 6, 6, 4 midpoints at stride 4; 20, 20, 16 at 2.
      {"9 x 9", 9, 9, {{9, 0}, {0, 6}, {0, 6}, {0, 4}, {0, 20}, {0, 20}, {0, 16}}},
      // Column 6 has no right neighbour at distance 2: computed, never settled.
      {"7 x 5, last column", 7, 5, {{4, 0}, {2, 2}, {0, 2}, {1, 1}, {0, 9}, {0, 8}, {0, 6}}},
  };
  for (const Case& k : cases) {
    Map(k.width, k.height);
    CPixelFetcherInterp fetcher(4, 0.1f, &record, 1, 0x4D);
    const auto passes = Run(fetcher, 0.5f);
    EXPECT_EQ(passes, k.passes) << k.what;
    int total = 0;
    for (const auto& [handed, settled] : passes) total += handed + settled;
    EXPECT_EQ(total, k.width * k.height) << k.what;
    for (int r = 0; r < k.height; ++r)
      for (int c = 0; c < k.width; ++c) {
        EXPECT_EQ(record.GetPixelState(r, c), LightMapPixel::kDone) << k.what << r << "," << c;
        EXPECT_NEAR(record.GetTexelColor(r, c, 1).r, 0.5f, 1.0f / 255) << k.what;
      }
  }
}

TEST_F(Fetchers, TexelsNextToBlackOrUncoveredOnesAreComputed) {
  Map(9, 9);
  record.SetPixelState(4, 4, LightMapPixel::kUncovered);  // a hole in the middle of the coarse grid
  CPixelFetcherInterp fetcher(4, 0.1f, &record, 1, 0x4D);
  const auto passes = Run(fetcher, 0.5f);
  // The hole is never handed out; the midpoints between it and its
  // neighbours are computed instead of settled.
  int total = 0;
  for (const auto& [handed, settled] : passes) total += handed + settled;
  EXPECT_EQ(total, 80);
  EXPECT_EQ(passes[0].first, 8);
  EXPECT_EQ(passes[1], std::make_pair(2, 4));  // (4, 2) and (4, 6) sit beside the hole
  EXPECT_EQ(record.GetPixelState(4, 4), LightMapPixel::kUncovered);
}

TEST_F(Fetchers, AMapWithoutItsOutputBandIsComputedTexelByTexel) {
  record.Init(4, 5, 5);  // positions only
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) record.SetPixelState(r, c, LightMapPixel::kWaiting);
  CPixelFetcherInterp fetcher(2, 0.1f, &record, 1, 0x4D);
  std::vector<DataRef> out;
  int handed = 0;
  while (fetcher.Fetch(out) != kFetcherExhausted) {
    EXPECT_EQ(fetcher.GetLastSkipedCount(), 0);
    handed += static_cast<int>(out.size());
  }
  EXPECT_EQ(handed, 25);
}

// The fetcher's records are those of GetDataRef, field for field: for
// masks with and without bands the map has, over holes and the reserved
// corner.
TEST_F(Fetchers, RecordsAreThoseOfTheTexelReferences) {
  const int width = 13, height = 11;
  record.Init(TirvaneEngineAPI::DB_DIRECT | TirvaneEngineAPI::DB_POSITION | TirvaneEngineAPI::DB_NORMAL |
                  TirvaneEngineAPI::DB_AO,
              width, height);
  record.UseReservedCorner();
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      record.SetPixelState(r, c, (r * 7 + c * 3) % 5 == 0 ? LightMapPixel::kUncovered : LightMapPixel::kWaiting);
  for (int mask : {0x2D, 0x2C, 0x4D, -1, 0}) {
    CPixelFetcherInterp fetcher(1, 0.1f, &record, TirvaneEngineAPI::DB_AO, mask);
    std::vector<DataRef> out;
    ASSERT_EQ(fetcher.Fetch(out), 0);
    EXPECT_GT(out.size(), 50u);
    for (const DataRef& got : out) {
      const DataRef want = record.GetDataRef(got.m_nRow, got.m_nCol, nullptr, mask);
      const auto fields = [](const DataRef& d) {
        return std::make_tuple(d.m_pDirect, d.m_pIndirect, d.m_pDirectGI, d.m_pNormal, d.m_pPosition, d.m_pAlpha,
                               d.m_bInReserved, d.m_pAO, d.m_nRow, d.m_nCol, d.m_pInfo, d.m_pState);
      };
      EXPECT_TRUE(fields(got) == fields(want)) << "mask " << mask << " at " << got.m_nRow << ", " << got.m_nCol;
    }
  }
}

// The edge collection of a one-byte band finds what the texel-by-texel
// tests of either side find, in row order: on a map of random bytes (a few
// levels, so that equal, similar and dissimilar neighbours all occur) with
// holes, a reserved corner and the map's border.
TEST_F(Fetchers, ByteBandEdgesAreThoseOfTheTexelTests) {
  const int width = 23, height = 17;
  for (int reserved = 0; reserved < 2; ++reserved) {
    record.Init(TirvaneEngineAPI::DB_AO, width, height);
    if (reserved) record.UseReservedCorner();
    auto* ao = dynamic_cast<LightMapData::CLMDataSetFloat_BYTE*>(record.GetBand(TirvaneEngineAPI::DB_AO));
    ASSERT_NE(ao, nullptr);
    unsigned seed = 7u + static_cast<unsigned>(reserved);
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFFu; };
    const uint8_t levels[] = {0, 0, 40, 60, 61, 200, 255};
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        record.SetPixelState(r, c, next() % 9 == 0 ? LightMapPixel::kUncovered : LightMapPixel::kDone);
        ao->GetPixel(r, c)->b = levels[next() % 7];
      }
    for (float threshold : {0.0f, 0.6f, 0.99f, 1.0f}) {
      std::vector<std::pair<int, int>> expected, found;
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
          if (record.IsColorEdgeEx(r, c, threshold, TirvaneEngineAPI::DB_AO, true) ||
              record.IsColorEdgeEx(r, c, threshold, TirvaneEngineAPI::DB_AO, false))
            expected.emplace_back(r, c);
      std::vector<DataRef> out;
      EXPECT_EQ(RefineEdges(TirvaneEngineAPI::DB_AO, threshold, out, record), 0);
      for (const DataRef& ref : out) {
        found.emplace_back(ref.m_nRow, ref.m_nCol);
        EXPECT_EQ(ref.m_pAO, ao->GetPixel(ref.m_nRow, ref.m_nCol));
      }
      EXPECT_GT(expected.size(), 10u) << threshold;
      EXPECT_EQ(found, expected) << "threshold " << threshold << ", reserved corner " << reserved;
    }
  }
}

// Edges found a band of rows at a time, in consecutive bands of any
// height (a row, several, the whole map, past its end), are those found
// over the whole map, in the same order: for a colour band and a one-byte
// band of random levels with holes.
TEST_F(Fetchers, EdgesFoundInBandsOfRowsAreThoseOfTheWholeMap) {
  const int width = 19, height = 13;
  const int bands[] = {1, TirvaneEngineAPI::DB_AO};
  for (const int band : bands) {
    record.Init(band, width, height);
    unsigned seed = 11u + static_cast<unsigned>(band);
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFFu; };
    const float levels[] = {0.0f, 0.0f, 0.16f, 0.24f, 0.25f, 0.8f, 1.0f};
    auto* colour = dynamic_cast<LightMapData::CLMDataSetColor*>(record.GetBand(band));
    auto* bytes = dynamic_cast<LightMapData::CLMDataSetFloat_BYTE*>(record.GetBand(band));
    ASSERT_TRUE(colour || bytes) << band;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        record.SetPixelState(r, c, next() % 9 == 0 ? LightMapPixel::kUncovered : LightMapPixel::kDone);
        const float v = levels[next() % 7];
        if (colour) colour->GetPixel(r, c)->Set(PixelFloat(v, v, v, 1));
        if (bytes) *bytes->GetPixel(r, c) = v;
      }
    auto cells = [](const std::vector<DataRef>& refs) {
      std::vector<std::pair<int, int>> out;
      for (const DataRef& ref : refs) out.emplace_back(ref.m_nRow, ref.m_nCol);
      return out;
    };
    std::vector<DataRef> whole;
    ASSERT_EQ(RefineEdges(band, 0.6f, whole, record), 0);
    EXPECT_GT(whole.size(), 10u) << band;
    for (const int rows : {1, 4, height, height + 5}) {
      std::vector<DataRef> banded;
      // A band before the map adds nothing.
      ASSERT_EQ(RefineEdgeRows(band, 0.6f, -3, 0, banded, record), 0);
      EXPECT_TRUE(banded.empty());
      for (int first = 0; first < height; first += rows)
        ASSERT_EQ(RefineEdgeRows(band, 0.6f, first, first + rows, banded, record), 0);
      EXPECT_EQ(cells(banded), cells(whole)) << "band " << band << ", rows " << rows;
    }
  }
}

}  // namespace

// The walk of a schedule with lightmap input only (mask 0xF) over a
// lightmap stage of an enabled and a disabled 4 x 4 group and a
// vertex-colour stage.
class ScheduleWalk : public lightmap_test::LightMapTest {
 protected:
  // An input stage of the vertex-colour kind without groups.
  class VertexStage : public TirvaneEngineAPI::CInputStage {
   public:
    using CInputStage::CInputStage;
    HRESULT Run(int) override { return 0; }
    int GetType() override { return TirvaneEngineAPI::kInputVertexColour; }
    size_t GetGroupCount() override { return 0; }
    TirvaneEngineAPI::IBakeGroup* GetGroup(int) override { return nullptr; }
    unsigned GetWorkCount() override { return 0; }
  };

  ScheduleWalk() {
    scene->GetBakingParam().FetchStep = 1;
    for (int g = 0; g < 2; ++g) {
      ref_pointer<RavelPipeline::RadLMGroup> group = lightmaps->NewLoadedGroup();
      CLightMapInfo& r = group->GetRecord();
      r.Init(1, 4, 4);
      for (int i = 0; i < 16; ++i) r.SetPixelState(i / 4, i % 4, LightMapPixel::kDone);
      r.m_nTexelCount = 16;
      r.GetBand(1)->GetData();  // resident, so that a clear shows
      static_cast<LightMapData::CLMDataSetColor*>(r.GetBand(1))->GetPixel(1, 1)->Set(PixelFloat(1, 1, 1, 1));
    }
    lightmaps->Groups()[1]->Disabled() = true;
    pipeline->AddInputStage(lightmaps.get());
    pipeline->AddInputStage(new VertexStage(pipeline.get()));
  }
  CLightMapInfo& Record(int g) { return lightmaps->Groups()[static_cast<size_t>(g)]->GetRecord(); }
  // The walk of the lightmap input only, composing nothing.
  static FetchParam LightMapsUnapplied() {
    FetchParam p(1, 1, false);
    p.m_nInputMask = TirvaneEngineAPI::kInputLightMap;
    p.m_nApplyBands = 0;
    return p;
  }
  // A group of side² covered texels put first, then the small enabled one
  // and the disabled one; from a side of 256 (65,536 texels) it is finished
  // in parts.
  void AddLargeGroupFirst(int side) {
    ref_pointer<RavelPipeline::RadLMGroup> large = lightmaps->NewLoadedGroup();
    CLightMapInfo& big = large->GetRecord();
    big.Init(1, side, side);
    for (int i = 0; i < side * side; ++i) big.SetPixelState(i / side, i % side, LightMapPixel::kDone);
    big.m_nTexelCount = side * side;
    auto& groups = lightmaps->Groups();
    std::rotate(groups.begin(), groups.begin() + 2, groups.end());
  }

  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
  InputStageParam param;
  ref_pointer<RavelPipeline::CInputStageLM> lightmaps = new RavelPipeline::CInputStageLM(&param, pipeline.get());
};

TEST_F(ScheduleWalk, GroupsAndInputStagesFollowInOrderWithTheirCodes) {
  CFetcherSchedule schedule(*pipeline, LightMapsUnapplied());
  EXPECT_EQ(schedule.TotalWork(), 16);  // the disabled group does not count
  EXPECT_EQ(schedule.FetchAndPop().m_pState, nullptr);
  EXPECT_EQ(schedule.Fetched(), 0);

  EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
  // The group started: band 1 emptied, every covered texel waiting.
  EXPECT_EQ(Record(0).GetTexelColor(1, 1, 1).r, 0.0f);
  EXPECT_EQ(Record(0).GetPixelState(1, 1), LightMapPixel::kWaiting);
  EXPECT_EQ(schedule.PrepareFetch(), 0);
  EXPECT_EQ(schedule.NumFetched(), 16);  // stride 1: one pass over every texel
  while (schedule.NumFetched() > 0) schedule.FetchAndPop().PixelState() = LightMapPixel::kDone;
  EXPECT_FLOAT_EQ(schedule.GetProcess(), 1.0f);

  // Exhausted: the next group, disabled, is passed by at the next call
  // without a record; its band and pixel states stay as they were.
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextInput);
  EXPECT_EQ(schedule.NumFetched(), 0);
  EXPECT_EQ(Record(1).GetTexelColor(1, 1, 1).r, 1.0f);
  EXPECT_EQ(Record(1).GetPixelState(1, 1), LightMapPixel::kDone);
  // The vertex-colour stage lies outside the mask.
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleDone);
  EXPECT_EQ(schedule.GetProcess(), 0.0f);
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleDone);
  EXPECT_EQ(schedule.GetCurrInputStage(), nullptr);
}

// A group large enough to be finished in parts: its filter and its
// composition come one call each, with the group before the next one
// starts, and the walk then goes on as for a small group.
TEST_F(ScheduleWalk, ALargeGroupIsFinishedAPartPerCallBeforeTheNextGroupStarts) {
  constexpr int kSide = 256;
  AddLargeGroupFirst(kSide);
  CFetcherSchedule schedule(*pipeline, LightMapsUnapplied());

  EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
  EXPECT_EQ(schedule.PrepareFetch(), 0);
  EXPECT_EQ(schedule.NumFetched(), kSide * kSide);
  while (schedule.NumFetched() > 0) schedule.FetchAndPop().PixelState() = LightMapPixel::kDone;
  // The filter, then the composition: the small group has not started.
  for (int part = 0; part < 2; ++part) {
    EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextGroup) << part;
    EXPECT_EQ(schedule.NumFetched(), 0) << part;
    EXPECT_EQ(Record(1).GetTexelColor(1, 1, 1).r, 1.0f) << part;
    EXPECT_EQ(Record(1).GetPixelState(1, 1), LightMapPixel::kDone) << part;
  }
  // Then the small group, the disabled one and the next input, as ever.
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
  EXPECT_EQ(Record(1).GetTexelColor(1, 1, 1).r, 0.0f);
  EXPECT_EQ(Record(1).GetPixelState(1, 1), LightMapPixel::kWaiting);
  EXPECT_EQ(schedule.PrepareFetch(), 0);
  EXPECT_EQ(schedule.NumFetched(), 16);
  while (schedule.NumFetched() > 0) schedule.FetchAndPop().PixelState() = LightMapPixel::kDone;
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleNextInput);
  EXPECT_EQ(schedule.PrepareFetch(), kScheduleDone);
}

// In a step whose time is used up, a group's finish goes on only at the
// step's first call: the calls after it hand back the move without a part,
// and the next step's first call does the next part. A step with time left
// does the parts call after call.
TEST_F(ScheduleWalk, APartOfAFinishWaitsForTheNextStepWhenTheTimeIsUsedUp) {
  AddLargeGroupFirst(256);
  struct Case {
    float seconds;
    int startsAtStep, startsAtCall;  // where the small group starts
  };
  // Two parts (the filter, the composition), then the small group.
  const Case cases[] = {{0.0f, 1, 1}, {100.0f, 0, 2}};
  for (const Case& k : cases) {
    CFetcherSchedule schedule(*pipeline, LightMapsUnapplied());
    ASSERT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
    ASSERT_EQ(schedule.PrepareFetch(), 0);
    while (schedule.NumFetched() > 0) schedule.FetchAndPop().PixelState() = LightMapPixel::kDone;
    int step = 0, call = 0;
    for (; step < 4; ++step) {
      schedule.StartStep(k.seconds);
      for (call = 0; call < 3; ++call) {
        ASSERT_EQ(schedule.PrepareFetch(), kScheduleNextGroup) << k.seconds;
        if (Record(1).GetPixelState(1, 1) == LightMapPixel::kWaiting) break;
      }
      if (call < 3) break;
    }
    EXPECT_EQ(step, k.startsAtStep) << k.seconds;
    EXPECT_EQ(call, k.startsAtCall) << k.seconds;
    Record(1).SetPixelState(1, 1, LightMapPixel::kDone);
  }
}

// A stage may ask the schedule before its step begins: once a step has
// ended, its time holds no part of a finish back.
TEST_F(ScheduleWalk, AFinishGoesOnWhenAskedOutsideAStep) {
  AddLargeGroupFirst(256);
  CFetcherSchedule schedule(*pipeline, LightMapsUnapplied());
  ASSERT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
  ASSERT_EQ(schedule.PrepareFetch(), 0);
  while (schedule.NumFetched() > 0) schedule.FetchAndPop().PixelState() = LightMapPixel::kDone;
  schedule.StartStep(0.0f);
  ASSERT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);  // the step's first call: the filter
  schedule.EndStep();
  // The composition, then the small group.
  int calls = 0;
  while (Record(1).GetPixelState(1, 1) != LightMapPixel::kWaiting && calls < 4) {
    ASSERT_EQ(schedule.PrepareFetch(), kScheduleNextGroup);
    ++calls;
  }
  EXPECT_EQ(calls, 2);
}
