// Vertex-colour bake input: grouping by vertex count, the samples of the
// vertices, and the light written back into the vertex colours.

#include "lightmap/input/InputStageVertexCo.h"

#include <gtest/gtest.h>

#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "lightmap/data/DataRef.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "render/IShaderState.h"
#include "render/ShaderStateMask.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using RavelPipeline::CInputStageVertexCo;
using RavelPipeline::CVertexBakeData;

// A strip of vertexCount / 3 separate triangles in the plane z = 0 (plain
// arrays, so the vertices stay apart), normals +z.
ref_pointer<SGGeometryTri> Strip(int vertexCount) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int t = 0; t < vertexCount / 3; ++t) {
    const float x = 2.0f * t;
    g->Vertices().insert(g->Vertices().end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
  }
  g->Normals().assign(g->Vertices().size(), VERTEX3D(0, 0, 1));
  g->ReBuildBoundBox();
  return g;
}

class VertexInput : public lightmap_test::LightMapTest {
 protected:
  VertexInput() {
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
  }
  SGRenderable* Add(const ref_pointer<SGGeometryTri>& g) {
    ref_pointer<SGRenderable> r = new SGRenderable(g.get(), nullptr);
    r->Flags() = NodeFlag::kVertexColor;
    scene->GetRoot()->AddChild(r);
    return r.get();
  }
  ref_pointer<CInputStageVertexCo> Run() {
    ref_pointer<CInputStageVertexCo> stage = new CInputStageVertexCo(&scene->GetInputParam(), pipeline.get());
    EXPECT_EQ(stage->Run(0xF00), 0);
    return stage;
  }

  ref_pointer<SceneData> scene;
  ref_pointer<RavelPipeline::CPipeline> pipeline;
};

TEST_F(VertexInput, InstancesAreGroupedByAboutTenThousandVertices) {
  struct Case {
    std::vector<int> vertices;
    std::vector<size_t> groups;  // instances per group
  };
  const Case cases[] = {{{6000, 3000, 2000, 501}, {3, 1}}, {{25002}, {1}}, {{}, {}}};
  for (const Case& k : cases) {
    scene->GetRoot()->ClearChildren();
    size_t samples = 0;
    for (int v : k.vertices) {
      Add(Strip(v));
      samples += static_cast<size_t>(v / 3 * 3);
    }
    // A lightmapped renderable is not collected.
    ref_pointer<SGRenderable> lit = new SGRenderable(Strip(3).get(), nullptr);
    scene->GetRoot()->AddChild(lit);
    ref_pointer<CInputStageVertexCo> stage = Run();
    ASSERT_EQ(stage->GetGroupCount(), k.groups.size());
    for (size_t g = 0; g < k.groups.size(); ++g)
      EXPECT_EQ(stage->GetVertexGroup(static_cast<int>(g))->GetRenderableInstances().size(), k.groups[g]);
    EXPECT_EQ(stage->GetWorkCount(), samples);
    EXPECT_EQ(stage->GetType(), 0xF00);
  }
}

// A quad of two triangles in plain arrays (six corners, four places) shared
// by three objects: the geometry is indexed once, and every object's
// samples and vertex colours follow the four merged vertices.
TEST_F(VertexInput, AGeometrySharedByManyObjectsIsIndexedOnce) {
  ref_pointer<SGGeometryTri> quad = new SGGeometryTri();
  quad->Vertices() = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad->Normals().assign(6, VERTEX3D(0, 0, 1));
  quad->ReBuildBoundBox();
  for (int i = 0; i < 3; ++i) Add(quad);
  ref_pointer<CInputStageVertexCo> stage = Run();
  EXPECT_TRUE(quad->bIndexed());
  EXPECT_EQ(quad->VertexCount(), 4);
  ASSERT_EQ(stage->GetGroupCount(), 1u);
  auto& entries = stage->GetVertexGroup(0)->Entries();
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) {
    EXPECT_EQ(e.samples.size(), 4u);
    ASSERT_NE(e.bakeInfo, nullptr);
    EXPECT_EQ(e.bakeInfo->VertexColorCount(), 4);
  }
  EXPECT_EQ(stage->GetWorkCount(), 12u);
}

TEST_F(VertexInput, SamplesSitOffTheSurfaceOnTheSideOfTheirTriangles) {
  // A wedge: one triangle facing +z, with a box depth of 2 from a second
  // triangle; vertex 1's normal points away from its triangle, vertex 2 has
  // none.
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 2}, {4, 0, 2}, {0, 4, 2}};
  g->Normals() = {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  g->ReBuildBoundBox();
  SGRenderable* r = Add(g);
  r->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(10, 0, 0);
  ref_pointer<CInputStageVertexCo> stage = Run();
  ASSERT_EQ(stage->GetGroupCount(), 1u);
  CVertexBakeData::Entry& e = stage->GetVertexGroup(0)->Entries().at(0);
  ASSERT_EQ(e.samples.size(), 6u);
  // Smallest world extent 2: pushed 0.2 along the normal.
  EXPECT_EQ(e.samples[0].position, VERTEX3D(10, 0, 0.2f));
  EXPECT_EQ(e.samples[0].normal, VERTEX3D_SignedChar(VERTEX3D(0, 0, 1)));
  EXPECT_EQ(e.samples[1].position, VERTEX3D(14, 0, 0.2f)) << "flipped to its triangle's side";
  EXPECT_EQ(e.samples[2].normal, VERTEX3D_SignedChar(VERTEX3D(0, 0, 1))) << "no normal: up";
  EXPECT_EQ(e.samples[0].alpha.b, 255);
  EXPECT_EQ(e.samples[0].state, 0);
  EXPECT_EQ(e.samples[0].direct, g_LogLuvBlack);
}

TEST_F(VertexInput, TheLightOfTheMaskGoesIntoTheVertexColoursAndTheFrameDrawsThem) {
  ref_pointer<SGGeometryTri> g = Strip(3);
  Add(g);
  ref_pointer<CInputStageVertexCo> stage = Run();
  CVertexBakeData& group = *stage->GetVertexGroup(0);
  ASSERT_EQ(scene->GetRenderingParam().UseUnbakedColor, 0);
  for (auto& s : group.Entries()[0].samples) {
    s.direct = PixelFloat(1, 1, 1, 1);
    s.indirect = PixelFloat(0.5f, 0.5f, 0.5f, 1);
    s.ao.b = 51;
  }
  BakingParam settings;
  settings.DIPower = 1.0f;
  settings.GIPower = 2.0f;
  struct Case {
    int mask;
    float thickness;
    float colour, alpha;
  };
  const Case cases[] = {{35, 1.0f, 2.0f, 0.8f}, {35, 0.5f, 2.0f, 0.9f}, {3, 1.0f, 2.0f, 1.0f}, {1, 1.0f, 1.0f, 1.0f}};
  for (const Case& k : cases) {
    settings.ShadowThickness = k.thickness;
    EXPECT_EQ(group.ApplyData(k.mask, &settings), 0);
    const PixelFloat c = group.Entries()[0].bakeInfo->VtCoPointer()[0];
    EXPECT_NEAR(c.r, k.colour, 0.01f) << k.mask;
    EXPECT_NEAR(c.a, k.alpha, 0.002f) << k.mask << " " << k.thickness;
  }
  // The frame draws the baked vertex colours: a scene baked only into
  // vertex colours has its light-map switch on as well.
  EXPECT_EQ(scene->GetRenderingParam().UseUnbakedColor, 1);
  const TirvaneEngineAPI::IShaderState frame(*scene);
  EXPECT_NE(StateFromGStateLState(frame, ShaderStateBit::kVertexColor) & ShaderStateBit::kVertexColor, 0u);
  // Colour bands clear to black; other bands are refused.
  EXPECT_EQ(group.ClearBand(TirvaneEngineAPI::DB_INDIRECT), 0);
  EXPECT_EQ(group.Entries()[0].samples[0].indirect, g_LogLuvBlack);
  EXPECT_EQ(group.Entries()[0].samples[0].direct.c[0], 255);
  EXPECT_EQ(group.ClearBand(TirvaneEngineAPI::DB_POSITION), E_FAIL);
}

}  // namespace

namespace {

// Band 128 feeds the indirect pass, which the second direct pass adds onto:
// every bake starts it from black, for vertex samples as for texels.
TEST_F(VertexInput, EveryBakeStartsTheIndirectSourceOfTheSamplesFromBlack) {
  Add(Strip(3));
  ref_pointer<CInputStageVertexCo> stage = Run();
  pipeline->AddInputStage(stage.get());
  auto& samples = stage->GetVertexGroup(0)->Entries()[0].samples;
  for (auto& s : samples) s.directGI = PixelFloat(1, 1, 1, 1);
  pipeline->StartBake();
  for (auto& s : samples) EXPECT_EQ(s.directGI, g_LogLuvBlack);
}

}  // namespace
