// Traffic: road-network and traffic files as the simulation writes them,
// unit changes, and the car nodes with their tracks.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/traffic/Traffic.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

std::string Write(const std::string& name, const std::string& text) {
  const std::string path = testing_support::MakeTempSubdir("traffic") + name;
  EXPECT_TRUE(testing_support::WriteFileBytes(path, text));
  return path;
}

TEST(RoadNetworkTest, LinksKeepThePointsACommaFollows) {
  const struct {
    const char* text;
    std::vector<size_t> points;  // per link
  } cases[] = {
      {"link 1\r\n2,[0,0,0],[1,0,0],\r\nEndLinks", {2}},
      {"link 1\r\n2,[0,0,0],[1,0,0]\r\nEndLinks", {1}},
      {"empty\r\n0,\r\nEndLinks", {}},
      // Text where the count belongs is read as the next header.
      {"header\r\nnot a count\r\n3,[1,2,3],\r\n", {1}},
      {"a\n1,[0,0,0],\nb\n2,[1,1,1],[2,2,2],\n", {1, 2}},
  };
  for (const auto& c : cases) {
    RoadNetwork roads;
    ASSERT_TRUE(roads.LoadFromFile(Write("roads.txt", c.text))) << c.text;
    std::vector<size_t> got;
    for (const RoadLink& link : roads.m_Links) got.push_back(link.points.size());
    EXPECT_EQ(got, c.points) << c.text;
  }
  RoadNetwork roads;
  roads.LoadFromFile(Write("roads.txt", "x\n2,[3,4,5],[6,7,8],\n"));
  EXPECT_EQ(roads.m_Links[0].points[1], VERTEX3D(6, 7, 8));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(roads.LoadFromFile("/nonexistent/roads.txt"));
  EXPECT_FALSE(TFAnimation().LoadFromFile("/nonexistent/cars.txt", 0));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("\"/nonexistent/roads.txt\" cannot be opened (No such file"), std::string::npos) << said;
  EXPECT_NE(said.find("\"/nonexistent/cars.txt\" cannot be opened"), std::string::npos) << said;
  EXPECT_TRUE(roads.m_Links.empty()) << "cleared all the same";
}

const char* kTraffic =
    "10,30.0\n"
    "7,0,\"Sedan\",[1,2,3],0.5,0.25,[255,0,51],1,2.5,3,4,5_\n"
    "7,0,\"Van\",[2,2,3],0.5,0.25,[255,0,51],1,2.5,3,4,5_\n"
    "8,1,\" \",[0,0,0],0,0,[0,0,0],0,0,0,0,0_\n"
    "11,15.5\n"
    "7,0,\"Van\",[3,2,3],0.5,0.25,[255,0,51],1,2.5,3,4,5_\n"
    "9,0,\"\",[0,0,0],0,0,[0,0,0],0,0,0,0,0_\n"
    "12,0.0\n"
    "-1,2,\"Bus\",[4,4,4],0,0,[0,0,0],0,0,0,0,0_\n";

TEST(TrafficTest, StatesGoToTheirCarsTracksWithTheirTimes) {
  TFAnimation traffic;
  ASSERT_TRUE(traffic.LoadFromFile(Write("traffic.txt", kTraffic), 0));
  ASSERT_EQ(traffic.m_Tracks.size(), 2u) << "the blank and the nameless cars make no track";
  const TFCarTrack& car = traffic.m_Tracks.at(7);
  ASSERT_EQ(car.states.size(), 3u);
  EXPECT_EQ(car.modelName, "Van") << "the later line's name";
  // The minima of minutes and of seconds are taken apart: 10 and 0.
  EXPECT_FLOAT_EQ(car.states[0].time, 30.0f);
  EXPECT_FLOAT_EQ(car.states[2].time, 75.5f);
  EXPECT_EQ(car.states[2].position, VERTEX3D(3, 2, 3));
  EXPECT_FLOAT_EQ(car.states[0].colour.b, 0.2f);
  EXPECT_FLOAT_EQ(car.states[0].extra2, 2.5f);
  EXPECT_EQ(traffic.m_Tracks.count((int64_t{2} << 32) | 0xFFFFFFFFu), 1u) << "keys -1, 2";
  EXPECT_EQ(traffic.m_CarModels.size(), 2u);

  // Moments at 10:30.0 and 11:15.5 alone: 14.5 and 60 seconds.
  TFAnimation two;
  two.LoadFromFile(Write("two.txt", "10,30.0\n1,0,\"A\",[0,0,0],0,0,[0,0,0],0,0,0,0,0_\n11,15.5\n"
                                     "1,0,\"A\",[0,0,0],0,0,[0,0,0],0,0,0,0,0_\n"),
                   0);
  ASSERT_EQ(two.m_Tracks.at(1).states.size(), 2u);
  EXPECT_FLOAT_EQ(two.m_Tracks.at(1).states[0].time, 14.5f);
  EXPECT_FLOAT_EQ(two.m_Tracks.at(1).states[1].time, 60.0f);

  // At most two car lines: reading stops after the moment that passes it
  // (the blank car counts).
  TFAnimation limited;
  limited.LoadFromFile(Write("limited.txt", kTraffic), 2);
  EXPECT_EQ(limited.m_Tracks.at(7).states.size(), 2u);
  EXPECT_EQ(limited.m_Tracks.count((int64_t{2} << 32) | 0xFFFFFFFFu), 0u);
  EXPECT_FALSE(limited.LoadFromFile("/nonexistent/t.txt", 0));
}

// Files that are no road network or traffic file: read to their end, each
// character at most once more, with no more links or cars than they have
// bytes.
TEST(TrafficTest, NonsenseFilesAreReadToTheirEnd) {
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 65536; ++i) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 24));
  }
  std::string punctuation;  // the characters the readers look for, shuffled
  for (int i = 0; i < 65536; ++i) {
    x = x * 1103515245u + 12345u;
    punctuation.push_back("0123456789,.-+[]\"_\n\r EndLinks"[(x >> 24) % 27]);
  }
  const std::string texts[] = {
      noise,
      punctuation,
      std::string("+\n-\n,\n\n\n"),
      std::string("1,2"),
      std::string("1,2\n3,4,\"never closed"),
      std::string("h\n") + std::string(5000, '7') + ",[1,2,3],",
      std::string("h\n2,") + std::string(3000, ',') ,
      std::string("a\0b\n1,[1,1,1],\0", 16),
      std::string("2147483647,0\n1,1,\"Car\",[0,0,0],0,0,[0,0,0],0,0,0,0,0_\n-2147483648,0\n"),
  };
  for (const std::string& text : texts) {
    const std::string path = Write("nonsense.txt", text);
    RoadNetwork roads;
    EXPECT_TRUE(roads.LoadFromFile(path));
    size_t points = 0;
    for (const RoadLink& link : roads.m_Links) points += link.points.size();
    EXPECT_LE(roads.m_Links.size() + points, text.size());
    TFAnimation traffic;
    EXPECT_TRUE(traffic.LoadFromFile(path, 0));
    size_t states = 0;
    for (const auto& [key, track] : traffic.m_Tracks) states += track.states.size();
    EXPECT_LE(states, text.size());
  }
  // Moments 2^32 minutes apart: the car's time is that far from the start.
  TFAnimation far;
  far.LoadFromFile(Write("far.txt", texts[std::size(texts) - 1]), 0);
  ASSERT_EQ(far.m_Tracks.size(), 1u);
  EXPECT_FLOAT_EQ(far.m_Tracks.begin()->second.states[0].time, 4294967295.0f * 60.0f);
}

TEST(TrafficTest, ScalingChangesUnitsOfRoadsAndCars) {
  RoadNetwork roads(1.0f);
  roads.LoadFromFile(Write("roads.txt", "x\n2,[2,4,6],[8,8,8],\n"));
  roads.m_Animation.LoadFromFile(Write("traffic.txt", kTraffic), 0);
  roads.Scale(2.0f);
  EXPECT_EQ(roads.m_Links[0].points[0], VERTEX3D(1, 2, 3));
  EXPECT_EQ(roads.m_Animation.m_Tracks.at(7).states[0].position, VERTEX3D(0.5f, 1, 1.5f));
  EXPECT_EQ(roads.m_fScale, 0.5f);
  EXPECT_EQ(roads.m_fUnit, 2.0f);
}

TEST(TrafficTest, CarsBecomeHiddenNodesOnTracksShowingAModel) {
  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  RoadNetwork roads;
  EXPECT_FALSE(roads.BuildTrafficNode(*scene)) << "no car models";
  roads.m_Animation.LoadFromFile(Write("traffic.txt", kTraffic), 0);
  EXPECT_FALSE(roads.BuildTrafficNode(*scene)) << "models without nodes";
  // Only the bus has a model: every car shows it.
  ref_pointer<SGNode> bus = new SGNode();
  bus->GetOrCreateTransform().makeTranslate(5, 5, 5);
  roads.m_Animation.m_CarModels["Bus"] = bus;
  ref_pointer<SGNode> traffic = roads.BuildTrafficNode(*scene);
  ASSERT_TRUE(traffic);
  EXPECT_EQ(traffic->m_Name, "TrafficNode");
  EXPECT_TRUE(traffic->HasFlag(NodeFlag::kNotCompFlipNM));
  ASSERT_EQ(traffic->Children().size(), 2u);
  for (const auto& car : traffic->Children()) {
    EXPECT_EQ(car->m_Name, "CarNode");
    EXPECT_TRUE(car->HasFlag(NodeFlag::kHidden));
    ASSERT_EQ(car->Children().size(), 1u);
    const MATH_LIB::Matrixd* local = car->Children().front()->GetTransform();
    if (local) {
      EXPECT_EQ(local->getTrans(), VERTEX3D(0, 0, 0)) << "the model's offset goes";
    }
  }
  // Tracks in key order: car 7 before the bus (key -1, 2).
  ANITRACK::CAniTrack* track = traffic->Children().front()->GetOrCreateTrack(scene->GetAniTrackMan(), scene.get(), true);
  ASSERT_EQ(track->m_Points.size(), 3u);
  EXPECT_FALSE(track->m_bLoop);
  EXPECT_FLOAT_EQ(track->m_Points[2]->m_fTime, 75.5f);
  const MATH_LIB::Matrixd expected = MATH_LIB::Matrixd::rotate(0.5f, 0, 0, 1) *
                                     MATH_LIB::Matrixd::rotate(0.25f, 0, 1, 0) * MATH_LIB::Matrixd::translate(1, 2, 3);
  EXPECT_EQ(track->m_Points[0]->m_Matrix, expected);
}

}  // namespace
