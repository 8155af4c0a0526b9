// Static geometry merging: which instances share a group, the merged
// geometry in world space with its name and bake data, the inputs that
// merge into nothing, and the merged nodes' wind buffers.

#include "render/VertexBufferObjects.h"
#include "render/stategraph/MergeGroup.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "foundation/text/Encodings.h"

using namespace stategraph_test;
using namespace RavelStateGraph;

namespace {

class MergeTest : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
  }
  // An instance of the geometry under root -> node (placed by m).
  ref_pointer<SGRenderableInstance> Place(SGGeometry* g, const MATH_LIB::Matrixd& m = MATH_LIB::Matrixd(),
                                          SGAdvanceMaterial* material = nullptr) {
    SGNode* node = m_Scene->GetRoot()->AddChild(new SGNode());
    node->GetOrCreateTransform() = m;
    ref_pointer<SGRenderable> r = Renderable(g, material ? material : m_Material.get());
    node->AddChild(r.get());
    return new SGRenderableInstance({m_Scene->GetRoot(), node, r.get()});
  }

  ref_pointer<SceneData> m_Scene;
  ref_pointer<SGAdvanceMaterial> m_Material = Material(1, 1, 1);
};

TEST_F(MergeTest, WhoMayJoinAGroup) {
  ref_pointer<SGGeometryTri> plain = Triangles(2);
  ref_pointer<SGGeometryTri> tangents = Triangles(2);
  tangents->Tangents().assign(tangents->Vertices().size(), VERTEX3D(1, 0, 0));
  ref_pointer<SGGeometryTri> indexed = Triangles(2);
  indexed->ConvertToIndexed();
  ref_pointer<SGAdvanceMaterial> other = Material(0, 1, 0);
  auto probed = [&](ReflectProbe* probe) {
    ref_pointer<SGRenderableInstance> inc = Place(plain.get());
    inc->SetRefProbe(probe);
    return inc;
  };
  auto dynamic = [&] {
    ref_pointer<SGRenderableInstance> inc = Place(plain.get());
    inc->State() |= RenIncStateMask::kDynamic;
    return inc;
  };
  auto billboard = [&] {
    ref_pointer<SGRenderableInstance> inc = Place(plain.get());
    inc->State() |= RenIncStateMask::kFaceCamera;
    return inc;
  };
  ReflectProbe* probeA = reinterpret_cast<ReflectProbe*>(0x100);
  ReflectProbe* probeB = reinterpret_cast<ReflectProbe*>(0x200);
  struct Case {
    const char* what;
    ref_pointer<SGRenderableInstance> first, joining;
    bool compareMaterials;
    bool joins;
  };
  const Case cases[] = {
      {"same attributes", Place(plain.get()), Place(plain.get()), true, true},
      {"no probes on either", probed(nullptr), probed(nullptr), false, true},
      {"different probes", probed(probeA), probed(probeB), false, false},
      {"the same probe", probed(probeA), probed(probeA), false, true},
      {"tangents against none", Place(plain.get()), Place(tangents.get()), false, false},
      {"indexed against plain arrays", Place(plain.get()), Place(indexed.get()), false, false},
      {"other material, compared", Place(plain.get()), Place(plain.get(), {}, other.get()), true, false},
      {"other material, not compared", Place(plain.get()), Place(plain.get(), {}, other.get()), false, true},
      {"a dynamic instance never joins", Place(plain.get()), dynamic(), false, false},
      {"a billboard never joins", Place(plain.get()), billboard(), false, false},
      {"a group started by a dynamic instance takes static ones", dynamic(), Place(plain.get()), false, true},
  };
  for (const Case& c : cases) {
    CMergeGroup group;
    EXPECT_TRUE(group.CanMergeIn(c.first.get(), c.compareMaterials)) << "an empty group takes anything";
    group.AddRenderable(c.first.get());
    EXPECT_EQ(group.CanMergeIn(c.joining.get(), c.compareMaterials), c.joins) << c.what;
  }
}

TEST_F(MergeTest, BakeRecordsMustAgree) {
  ref_pointer<SGGeometryTri> g = Triangles(2);
  ref_pointer<SGTextureImage> mapA = new SGTextureImage(true), mapB = new SGTextureImage(true);
  auto baked = [&](int mode, SGTextureImage* map) {
    ref_pointer<SGRenderableInstance> inc = Place(g.get());
    BakeInfo* record = g->GetOrCreateBakInfo(inc->GetNodePath(), mode);
    record->m_Lightmap = map;
    return inc;
  };
  struct Case {
    const char* what;
    ref_pointer<SGRenderableInstance> first, joining;
    bool joins;
  };
  const Case cases[] = {
      {"lightmaps on one texture", baked(BAKE_INFO_LIGHTMAP, mapA.get()), baked(BAKE_INFO_LIGHTMAP, mapA.get()), true},
      {"lightmaps on two textures", baked(BAKE_INFO_LIGHTMAP, mapA.get()), baked(BAKE_INFO_LIGHTMAP, mapB.get()),
       false},
      {"lightmap against vertex colours", baked(BAKE_INFO_LIGHTMAP, nullptr), baked(BAKE_INFO_VERTEX_COLOR, nullptr),
       false},
      {"a record against none", baked(BAKE_INFO_LIGHTMAP, mapA.get()), Place(g.get()), false},
  };
  for (const Case& c : cases) {
    CMergeGroup group;
    group.AddRenderable(c.first.get());
    EXPECT_EQ(group.CanMergeIn(c.joining.get(), false), c.joins) << c.what;
  }
}

TEST_F(MergeTest, TheMergedGeometryLiesInWorldSpaceAndIsNamedByItsParts) {
  ref_pointer<SGGeometryTri> a = Quad(0, 0, 1, 1), b = Quad(0, 0, 2, 1);
  a->m_Name = "a";
  b->m_Name = "b";
  ref_pointer<SGRenderableInstance> ia = Place(a.get(), MATH_LIB::Matrixd::translate(10, 0, 0));
  ref_pointer<SGRenderableInstance> ib = Place(b.get(), MATH_LIB::Matrixd::rotate(1.5707964f, 0, 0, 1));
  std::vector<ref_pointer<SGRenderable>> out{Renderable(nullptr, nullptr)};
  ASSERT_EQ(CMergeGroup::MergeRenderable({ia.get(), ib.get()}, out, true), 0);
  ASSERT_EQ(out.size(), 1u) << "the output is emptied first";
  auto* merged = AsGeometryTri(out[0]->Geometry().get());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->m_Name, "Merged_" + MD5Codec(MD5Codec(MD5Codec("") + "a") + "b"));
  EXPECT_EQ(merged->VertexCount(), 8);
  EXPECT_EQ(merged->IndexCount(), 12);
  EXPECT_EQ(merged->Vertices()[0].x, 10.0f);
  EXPECT_NEAR(merged->Vertices()[4 + 1].y, 2.0f, 1e-5f) << "b's (2, 0) turned to (0, 2)";
  EXPECT_EQ(merged->Indices()[6], 4u) << "b's indices follow a's vertices";
  EXPECT_EQ(out[0]->Material().get(), m_Material.get());
  EXPECT_TRUE(out[0]->GetBoundingBox().IsValidate());

  std::vector<ref_pointer<SGRenderable>> reversed;
  CMergeGroup::MergeRenderable({ib.get(), ia.get()}, reversed, true);
  EXPECT_NE(AsGeometryTri(reversed[0]->Geometry().get())->m_Name, merged->m_Name) << "the order counts";

  std::vector<ref_pointer<SGRenderable>> untouched{out[0]};
  EXPECT_EQ(CMergeGroup::MergeRenderable({}, untouched, true), E_FAIL);
  EXPECT_EQ(untouched.size(), 1u);
}

// A mirrored instance is merged from an aligned copy; the geometry it shares
// stays as it was.
TEST_F(MergeTest, AMirroredInstanceMergesFromACopy) {
  ref_pointer<SGGeometryTri> g = Quad(0, 0, 1, 1);
  const std::vector<uint32_t> indices = g->Indices();
  ref_pointer<SGRenderableInstance> mirrored = Place(g.get(), MATH_LIB::Matrixd::scale(-1, 1, 1));
  ASSERT_TRUE(mirrored->bNormalFlip());
  std::vector<ref_pointer<SGRenderable>> out;
  CMergeGroup::MergeRenderable({mirrored.get()}, out, false);
  ASSERT_EQ(out.size(), 1u);
  auto* merged = AsGeometryTri(out[0]->Geometry().get());
  EXPECT_EQ(g->Indices(), indices);
  EXPECT_EQ(g->Normals()[0].z, 1.0f);
  // Wound the other way, so that the world-space triangle still faces +z.
  const VERTEX3D a = merged->Vertices()[merged->Indices()[0]], b = merged->Vertices()[merged->Indices()[1]],
                 c = merged->Vertices()[merged->Indices()[2]];
  EXPECT_GT(((b - a) ^ (c - a)).z, 0.0f);
  EXPECT_GT(merged->Normals()[0].z, 0.0f);
}

// An instance without triangles as the first of a group would have left
// the whole group unmerged.
TEST_F(MergeTest, InstancesWithoutTrianglesTakeNoPart) {
  ref_pointer<SGRenderableInstance> empty = Place(new SGGeometryTri());
  ref_pointer<SGRenderableInstance> quad = Place(Quad(0, 0, 1, 1).get());
  std::vector<ref_pointer<SGRenderable>> out;
  ASSERT_EQ(CMergeGroup::MergeRenderable({empty.get(), quad.get()}, out, false), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(AsGeometryTri(out[0]->Geometry().get())->PrimitiveCount(), 2);
  CMergeGroup group;
  group.AddRenderable(empty.get());
  EXPECT_EQ(group.MergeToRenderable(), nullptr);
}

// Instances with and without tangents share a merged node but not a merged
// buffer; each wind buffer holds the values of its own buffer's instances.
TEST_F(MergeTest, WindValuesLandOnTheirOwnInstancesVertices) {
  ref_pointer<SGGeometryTri> plain = Triangles(2), tangents = Triangles(2);
  tangents->Tangents().assign(tangents->Vertices().size(), VERTEX3D(1, 0, 0));
  const std::pair<SGGeometryTri*, float> parts[] = {{plain.get(), 0.1f}, {tangents.get(), 0.7f}, {plain.get(), 0.3f}};
  TirvaneEngineAPI::RenIncList queued;
  for (const auto& [g, phase] : parts) {
    ref_pointer<SGRenderableInstance> inc = Place(g);
    ref_pointer<CIncAniDatas> wind = new CIncAniDatas();
    wind->m_fPhase = phase;
    wind->m_fRadius = 1.0f;
    inc->IncData(INC_DATA_ANI) = wind.get();
    queued.emplace_back(inc.get());
  }
  SGStateGraph& graph = Graph(*m_Scene);
  graph.AddUpdateRequest(kRequestAdd, queued);
  graph.DoUpdateFlush();
  auto* node = dynamic_cast<SGStateNodeMergedRens*>(graph.FindLeaf(*ToSGRenInc(queued)[0]));
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->InstanceCount(), 3);
  ASSERT_EQ(node->m_Buffers.size(), 2u);
  ASSERT_EQ(node->m_AniBuffers.size(), 2u);
  const std::vector<float> expected[] = {{0.1f, 0.3f}, {0.7f}};
  for (size_t k = 0; k < 2; ++k) {
    const int vertices = node->m_Buffers[k]->m_Count;  // indexed: 6 corners per instance
    std::vector<float> values(static_cast<size_t>(expected[k].size()) * 6 * 3);
    glBindBuffer(GL_ARRAY_BUFFER, node->m_AniBuffers[k]->GetID());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(values.size() * sizeof(float)), values.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(vertices, static_cast<int>(expected[k].size() * 6)) << k;
    for (size_t v = 0; v < values.size() / 3; ++v)
      EXPECT_FLOAT_EQ(values[v * 3], expected[k][v / 6]) << "buffer " << k << " vertex " << v;
  }
}

}  // namespace
