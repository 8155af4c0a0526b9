// What the "Bake post" page's controls read and write in the scene's baking
// parameters, without windows: each slider stands for exactly its field,
// the float fields on a step of a hundredth, the tips follow what moved, a
// typed value outside its slider's range is refused and never stored, and
// the two update buttons compose again without baking.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/bake/BakeTestScene.h"
#include "app/pages/BakePostPage.h"
#include "foundation/params/BakingParam.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using BakePostLogic::kSliderCount;
using BakePostLogic::Positions;

// The fields of the record after its vtable pointer, to compare all of
// them but the ones a row names.
struct FieldBytes {
  static constexpr size_t kOffset = sizeof(void*);
  unsigned char bytes[BakingParam::kFieldCount * 4];
  explicit FieldBytes(const BakingParam& p) {
    std::memcpy(bytes, reinterpret_cast<const unsigned char*>(&p) + kOffset, sizeof bytes);
  }
  bool operator==(const FieldBytes& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }
};

struct RowCase {
  int row;
  const char* label;
  int minimum, maximum;
  int position;   // a slider position within the range
  std::function<bool(const BakingParam&)> holds;  // the field shows the position
  std::function<void(BakingParam&)> set;          // the field as the position gives it
};

TEST(BakePostLogic, EachSliderStandsForExactlyItsField) {
  const RowCase cases[] = {
      {0, "Bleeding", 1, 20, 13, [](const BakingParam& p) { return p.DilatePasses == 13; },
       [](BakingParam& p) { p.DilatePasses = 13; }},
      {1, "Shadow Thickness", 0, 200, 85, [](const BakingParam& p) { return p.ShadowThickness == 0.85f; },
       [](BakingParam& p) { p.ShadowThickness = 0.85f; }},
      {2, "DI Pow", 0, 200, 150, [](const BakingParam& p) { return p.DIPower == 1.5f; },
       [](BakingParam& p) { p.DIPower = 1.5f; }},
      {3, "GI Pow", 0, 200, 7, [](const BakingParam& p) { return p.GIPower == 0.07f; },
       [](BakingParam& p) { p.GIPower = 0.07f; }},
      {4, "DI", 0, 10, 3, [](const BakingParam& p) { return p.DISmallBlurPasses == 3; },
       [](BakingParam& p) { p.DISmallBlurPasses = 3; }},
      {5, "GI", 0, 10, 4, [](const BakingParam& p) { return p.GISmallBlurPasses == 4; },
       [](BakingParam& p) { p.GISmallBlurPasses = 4; }},
      {6, "AO", 0, 10, 5, [](const BakingParam& p) { return p.AOSmallBlurPasses == 5; },
       [](BakingParam& p) { p.AOSmallBlurPasses = 5; }},
      {7, "DI", 0, 10, 6, [](const BakingParam& p) { return p.DILargeBlurPasses == 6; },
       [](BakingParam& p) { p.DILargeBlurPasses = 6; }},
      {8, "GI", 0, 10, 7, [](const BakingParam& p) { return p.GILargeBlurPasses == 7; },
       [](BakingParam& p) { p.GILargeBlurPasses = 7; }},
      {9, "AO", 0, 10, 10, [](const BakingParam& p) { return p.AOLargeBlurPasses == 10; },
       [](BakingParam& p) { p.AOLargeBlurPasses = 10; }},
  };
  for (const RowCase& c : cases) {
    const auto& row = BakePostLogic::SliderRows()[static_cast<size_t>(c.row)];
    EXPECT_STREQ(row.label, c.label);
    EXPECT_EQ(row.minimum, c.minimum) << c.row;
    EXPECT_EQ(row.maximum, c.maximum) << c.row;
    // A record already on the sliders' steps: moving one slider writes its
    // field and nothing else.
    BakingParam param;
    param.ShadowThickness = 0.5f;
    Positions positions = BakePostLogic::PositionsOfParam(param);
    BakePostLogic::StorePositions(positions, param);
    BakingParam expected = param;
    c.set(expected);
    positions[static_cast<size_t>(c.row)] = c.position;
    BakePostLogic::StorePositions(positions, param);
    EXPECT_TRUE(c.holds(param)) << c.row;
    EXPECT_TRUE(FieldBytes(param) == FieldBytes(expected)) << "row " << c.row << " changed another field";
    EXPECT_EQ(BakePostLogic::PositionsOfParam(param)[static_cast<size_t>(c.row)], c.position) << c.row;
  }
}

TEST(BakePostLogic, FloatsShowTruncatedAndBecomeTheStepValue) {
  BakingParam param;
  // The default thickness before a mode is estimated shows at 0 and becomes
  // 0 once the sliders are written.
  ASSERT_EQ(param.ShadowThickness, -1.0f);
  param.DIPower = 1.234f;
  param.GIPower = 1.999f;
  Positions positions = BakePostLogic::PositionsOfParam(param);
  EXPECT_EQ(positions[1], 0);
  EXPECT_EQ(positions[2], 123);
  EXPECT_EQ(positions[3], 199);
  BakePostLogic::StorePositions(positions, param);
  EXPECT_EQ(param.ShadowThickness, 0.0f);
  EXPECT_FLOAT_EQ(param.DIPower, 1.23f);
  EXPECT_FLOAT_EQ(param.GIPower, 1.99f);
  // Values beyond the ranges (from a scene file) stay within them.
  param.DilatePasses = 50;
  param.DIPower = 7.0f;
  param.AOLargeBlurPasses = -3;
  param.GIPower = std::nanf("");
  positions = BakePostLogic::PositionsOfParam(param);
  EXPECT_EQ(positions[0], 20);
  EXPECT_EQ(positions[2], 200);
  EXPECT_EQ(positions[9], 0);
  EXPECT_EQ(positions[3], 0);
}

TEST(BakePostLogic, TheTipFollowsWhatMoved) {
  const struct {
    int row;
    unsigned tip;
  } cases[] = {{4, 133}, {5, 133}, {6, 133}, {7, 133}, {8, 133}, {9, 133}, {3, 134}, {2, 149}, {0, 0}, {1, 0}};
  for (const auto& c : cases) {
    BakingParam before;
    before.ShadowThickness = 0.5f;
    Positions positions = BakePostLogic::PositionsOfParam(before);
    BakePostLogic::StorePositions(positions, before);
    BakingParam after = before;
    positions[static_cast<size_t>(c.row)] += 1;
    BakePostLogic::StorePositions(positions, after);
    EXPECT_EQ(BakePostLogic::TipOfChange(before, after), c.tip) << c.row;
  }
  // A blur pass wins over the powers.
  BakingParam before, after;
  after.GIPower = 0.5f;
  after.DIPower = 0.5f;
  after.GILargeBlurPasses = 2;
  EXPECT_EQ(BakePostLogic::TipOfChange(before, after), 133u);
  after.GILargeBlurPasses = before.GILargeBlurPasses;
  EXPECT_EQ(BakePostLogic::TipOfChange(before, after), 134u);
}

TEST(BakePostLogic, ATypedValueOutsideItsRangeIsRefusedAndNeverStored) {
  const struct {
    int row;
    const char* text;
    bool taken;
    int position;
  } cases[] = {
      {0, "12", true, 12},   {0, "0", false, 0},     {0, "21", false, 0},  {0, "2.5", false, 0},
      {1, "1.5", true, 150}, {1, "2", true, 200},    {1, "2.01", false, 0}, {1, "-0.1", false, 0},
      {2, "0", true, 0},     {2, "abc", false, 0},   {2, "", false, 0},    {2, "1e9", false, 0},
      {3, "nan", false, 0},  {3, "1.5x", false, 0},  {4, "10", true, 10},  {4, "11", false, 0},
      {9, "-1", false, 0},   {9, " 3 ", true, 3},
  };
  for (const auto& c : cases) {
    BakingParam param;
    const FieldBytes before(param);
    std::string message;
    const std::optional<int> position = BakePostLogic::StoreTyped(param, c.row, c.text, &message);
    EXPECT_EQ(position.has_value(), c.taken) << c.row << " '" << c.text << "'";
    if (c.taken) {
      EXPECT_EQ(*position, c.position) << c.text;
      EXPECT_TRUE(message.empty());
      std::string shown = c.text;
      shown.erase(0, shown.find_first_not_of(' '));
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(BakePostLogic::FieldText(param, c.row), shown);
    } else {
      EXPECT_TRUE(FieldBytes(param) == before) << "stored a refused '" << c.text << "'";
      EXPECT_NE(message.find(BakePostLogic::SliderRows()[static_cast<size_t>(c.row)].label), std::string::npos) << message;
    }
  }
}

class BakePostSceneTest : public BakeSceneTest {};

TEST_F(BakePostSceneTest, UpdateAllAndUpdateSelOnlyComposeAgainWithTheScenesSettings) {
  EXPECT_TRUE(BakePostLogic::UpdateAll(context, nullptr));
  EXPECT_EQ(engine->postProcessCalls, 1);
  EXPECT_EQ(engine->postProcessSettings, &scene->GetBakingParam());
  // Nothing selected: an empty list.
  EXPECT_TRUE(BakePostLogic::UpdateSelection(context, nullptr));
  TirvaneEngineAPI::RenIncList all;
  scene->CollectAllRenIncs(all, true);
  ASSERT_GE(all.size(), 2u);
  opera.selection = {all[0], all[1]};
  EXPECT_TRUE(BakePostLogic::UpdateSelection(context, nullptr));
  EXPECT_EQ(engine->postProcessSelections, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(engine->postProcessCalls, 1) << "the selection does not compose everything";
  // Without an engine or a scene both do nothing.
  BakeContext none = context;
  none.engine = nullptr;
  EXPECT_FALSE(BakePostLogic::UpdateAll(none, nullptr));
  none = context;
  none.scene = nullptr;
  EXPECT_FALSE(BakePostLogic::UpdateSelection(none, nullptr));
  EXPECT_EQ(engine->postProcessCalls, 1);
  EXPECT_EQ(engine->postProcessSelections.size(), 2u);
}

}  // namespace
