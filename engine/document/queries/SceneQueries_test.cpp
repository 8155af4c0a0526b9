// Counts, lowest point and the line list on hand-built scenes.

#include <cfloat>

#include <gtest/gtest.h>

#include "document/SceneTestFixtures.h"

using namespace scene_test;

namespace {

ref_pointer<SGNode> TrianglesAt(float z, int count) {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  for (int i = 0; i < count; ++i) {
    const float x = float(i);
    geometry->Vertices().insert(geometry->Vertices().end(), {{x, 0, z}, {x + 1, 0, z}, {x, 1, z + 5}});
  }
  geometry->Normals().assign(geometry->Vertices().size(), VERTEX3D(0, 0, 1));
  return ref_pointer<SGNode>(new SGRenderable(geometry.get(), nullptr));
}

struct CountCase {
  const char* name;
  std::vector<std::pair<float, int>> renderables;  // (lowest z, triangles) under their own node each
  bool sharedTwice;                                // the first renderable also hangs under a second node
  int nodes;
  int faces;
  float minHeight;
};

}  // namespace

TEST(SceneQueries, CountsAndLowestPointOfHandBuiltScenes) {
  const CountCase cases[] = {
      {"empty root", {}, false, 0, 0, FLT_MAX},
      {"one renderable", {{-2.5f, 2}}, false, 1, 2, -2.5f},
      {"two renderables", {{1.0f, 1}, {-4.0f, 3}}, false, 2, 4, -4.0f},
      {"one renderable reached twice", {{3.0f, 2}}, true, 2, 4, 3.0f},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = NewScene();
    scene->GetRoot()->ClearChildren();
    SGNode* first = nullptr;
    for (auto [z, count] : c.renderables) {
      SGNode* holder = scene->GetRoot()->AddChild(new SGNode());
      SGNode* renderable = holder->AddChild(TrianglesAt(z, count));
      if (!first) first = renderable;
    }
    if (c.sharedTwice) scene->GetRoot()->AddChild(new SGNode())->AddChild(first);
    EXPECT_EQ(scene->CountNodes(nullptr), c.nodes);
    EXPECT_EQ(scene->CountFaces(nullptr), c.faces);
    EXPECT_EQ(scene->HasRenderables(), c.faces != 0);
    EXPECT_EQ(scene->GetMinHeight(), c.minHeight);
    EXPECT_EQ(scene->CollectNodeListRenderables({scene->GetRoot()}).size(), size_t(c.nodes));
    if (first) {
      EXPECT_EQ(scene->CountFaces(first), c.renderables[0].second);
    }
  }
}

TEST(SceneQueries, NewLinePointsGoBeforeTheListedOnes) {
  auto scene = NewScene();
  const VERTEX3D a(1, 0, 0), b(2, 0, 0), c(3, 0, 0), d(4, 0, 0);
  scene->AddLinePoints({a, b});
  scene->AddLinePoints({c, d});
  const auto& points = scene->GetLinePoints();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].x, 3);
  EXPECT_EQ(points[1].x, 4);
  EXPECT_EQ(points[2].x, 1);
  EXPECT_EQ(points[3].x, 2);
}
