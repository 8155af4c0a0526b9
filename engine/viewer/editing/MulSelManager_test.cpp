// The multi-selection manager's summaries and setters over a selection of
// boxes and a group.

#include "viewer/editing/MulSelManager.h"

#include <gtest/gtest.h>

#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;

TEST(MulSelManagerTest, MixedLightmapStatesBecomeOneAndTheSubtreeInherits) {
  EditingScene s({"A", "B", "G"});
  CMulSelManager manager;
  s.Find("A")->Flags() = NodeFlag::kLightmap;
  s.Find("B")->Flags() = 0;
  SGNode* inner = s.Find("G.in");
  inner->Flags() = NodeFlag::kVertexColor;
  s.Select({"A", "B"});
  EXPECT_EQ(manager.GetEnableLMState(&s.Engine(), s.scene.get()), LMStateMixed);
  manager.SetEnableLMState(1, &s.Engine(), s.scene.get());
  EXPECT_EQ(manager.GetEnableLMState(&s.Engine(), s.scene.get()), LMStateOn);
  EXPECT_EQ(s.Find("B")->Flags() & (NodeFlag::kLightmap | NodeFlag::kVertexColor), NodeFlag::kLightmap);

  s.Select({"G"});
  manager.SetEnableLMState(0, &s.Engine(), s.scene.get());
  EXPECT_EQ(manager.GetEnableLMState(&s.Engine(), s.scene.get()), LMStateOff);
  EXPECT_TRUE(s.Find("G")->HasFlag(NodeFlag::kVertexColor));
  // The child inherits again: neither mode of its own.
  EXPECT_FALSE(inner->HasFlag(NodeFlag::kVertexColor));
  EXPECT_FALSE(inner->HasFlag(NodeFlag::kLightmap));
  EXPECT_EQ(s.DescribeHistory(), "0/0");
}

TEST(MulSelManagerTest, SmoothNeedsBothBitsAndKeepsTheLightmapBits) {
  EditingScene s({"A", "B"});
  CMulSelManager manager;
  s.Find("A")->Flags() = NodeFlag::kLightmap | NodeFlag::kAtlas;
  s.Find("B")->Flags() = NodeFlag::kAtlas;
  s.Select({"A", "B"});
  EXPECT_EQ(manager.GetEnableSmoothLMState(&s.Engine(), s.scene.get()), LMStateMixed);
  manager.SetEnableSmoothLMState(0, &s.Engine(), s.scene.get());
  EXPECT_EQ(manager.GetEnableSmoothLMState(&s.Engine(), s.scene.get()), LMStateOff);
  EXPECT_TRUE(s.Find("A")->HasFlag(NodeFlag::kLightmap));
}

TEST(MulSelManagerTest, NothingToReportAndTheMeanDepth) {
  EditingScene s({"A", "B", "C"});
  CMulSelManager manager;
  EXPECT_EQ(manager.GetEnableLMState(&s.Engine(), s.scene.get()), LMStateNone);
  EXPECT_EQ(manager.GetEnableSmoothLMState(nullptr, s.scene.get()), LMStateNone);
  EXPECT_EQ(manager.GetEnableLMState(&s.Engine(), nullptr), LMStateNone);
  EXPECT_EQ(manager.GetZDepth(&s.Engine(), s.scene.get()), -1.0f);
  s.Find("A")->m_fDepthOffset = 0.1f;
  s.Find("B")->m_fDepthOffset = 0.2f;
  s.Find("C")->m_fDepthOffset = 0.3f;
  s.Select({"A", "B", "C"});
  EXPECT_NEAR(manager.GetZDepth(&s.Engine(), s.scene.get()), 0.2f, 1e-6f);
  manager.SetZDepth(0.25f, &s.Engine(), s.scene.get());
  EXPECT_FLOAT_EQ(manager.GetZDepth(&s.Engine(), s.scene.get()), 0.25f);
}

}  // namespace
