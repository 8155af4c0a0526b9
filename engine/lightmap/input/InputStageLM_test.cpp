// The lightmap input stage: the first-fit plan, the assignment buffer and
// its remote variant, and whole scenes (generated buildings and the COLLADA
// test documents) turned into lightmap groups whose atlases are checked
// texel by texel.

#include "lightmap/input/InputStageLM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "api/EngineRoot.h"
#include "bake/Pipeline.h"
#include "bake/stages/StageTestScenes.h"
#include "bake/stages/SunLightStage.h"
#include "document/SceneData.h"
#include "exchange/DaeLoader.h"
#include "foundation/text/Encodings.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/unwrap/ArchTestScenes.h"
#include "lightmap/unwrap/MeshTestScenes.h"
#include "platform/MessageBox.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using RavelPipeline::AssignList;
using RavelPipeline::AssignRecord;
using RavelPipeline::CInputStageLM;

std::vector<std::vector<int>> Maps(const AssignList& list) {
  std::vector<std::vector<int>> out;
  for (const auto& d : list) out.emplace_back(d->m_pIndices.get(), d->m_pIndices.get() + d->m_count);
  return out;
}

AssignList MakeList(const std::vector<std::vector<int>>& maps) {
  AssignList list;
  for (size_t m = 0; m < maps.size(); ++m) {
    ref_pointer<AssignDownload> d = new AssignDownload(static_cast<int>(m), static_cast<int>(maps[m].size()));
    std::copy(maps[m].begin(), maps[m].end(), d->m_pIndices.get());
    list.push_back(d);
  }
  return list;
}

// ---- the plan -----------------------------------------------------------------------------

TEST(LightMapPlan, FirstFitByAreaAndTriangleBudget) {
  struct Case {
    const char* what;
    float maxArea;
    std::vector<std::pair<int, float>> records;  // triangles, area
    std::vector<std::vector<int>> maps;
  };
  const Case cases[] = {
      {"areas 6 5 4 3 in maps of 10", 10.0f, {{2, 6}, {2, 5}, {2, 4}, {2, 3}}, {{0, 3}, {1, 2}}},
      {"an instance larger than a map", 10.0f, {{2, 50}, {2, 1}}, {{0}, {1}}},
      {"triangle budget", 1000.0f, {{3000, 0.1f}, {3000, 0.1f}, {3000, 0.1f}}, {{0, 1}, {2}}},
      {"nothing", 10.0f, {}, {}},
  };
  for (const Case& k : cases) {
    std::vector<AssignRecord> records;
    for (size_t i = 0; i < k.records.size(); ++i)
      records.push_back({static_cast<int32_t>(i), k.records[i].first, k.records[i].second});
    const AssignList plan = CInputStageLM::ComputeAssignLocal(k.maxArea, static_cast<int>(records.size()), records.data());
    EXPECT_EQ(Maps(plan), k.maps) << k.what;
    for (size_t m = 0; m < plan.size(); ++m) EXPECT_EQ(plan[m]->m_id, static_cast<int16_t>(m));
  }
}

// ---- the assignment buffer --------------------------------------------------------------------

TEST(LightMapPlan, TheAssignmentBufferIsReadBackAndDamageEndsTheReading) {
  const std::vector<unsigned char> expected{1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0,
                                            0, 0, 1, 0, 1, 0, 0, 0, 7, 0, 0, 0};
  const std::vector<unsigned char> bytes = RavelPipeline::SerializeRetDownloadsToBuffer(MakeList({{2, 5}, {7}}));
  EXPECT_EQ(bytes, expected);

  struct Case {
    const char* what;
    std::vector<unsigned char> buffer;
    size_t size;
    std::vector<std::vector<int>> maps;
  };
  std::vector<unsigned char> wrongMark = expected, negative = expected;
  wrongMark[0] = 2;
  std::memset(&negative[20], 0xFF, 4);  // the second block's count becomes -1
  const Case cases[] = {
      {"whole", expected, expected.size(), {{2, 5}, {7}}},
      {"another mark", wrongMark, wrongMark.size(), {}},
      {"cut inside the second block", expected, 25, {{2, 5}}},
      {"negative count", negative, negative.size(), {{2, 5}}},
      {"only the mark", expected, 4, {}},
  };
  for (const Case& k : cases) {
    AssignList list = MakeList({{9}});
    RavelPipeline::BufferToRetDownloads(list, k.size, k.buffer.data());
    EXPECT_EQ(Maps(list), k.maps) << k.what;
  }
  AssignList list = MakeList({{9}});
  RavelPipeline::BufferToRetDownloads(list, 28, nullptr);
  EXPECT_TRUE(list.empty());
}

// ---- the remote assignment ------------------------------------------------------------------------

std::string Reply(const AssignList& list, int maps, int sizeDelta) {
  const std::vector<unsigned char> bytes = RavelPipeline::SerializeRetDownloadsToBuffer(list);
  std::ostringstream s;
  s << "<AssignComputeOutput NumMaps=\"" << maps << "\" OutDataSize=\"" << bytes.size() + sizeDelta << "\">"
    << Base64Encode(bytes.data(), bytes.size()) << "</AssignComputeOutput>";
  return s.str();
}

TEST(LightMapPlan, TheRemotePlanIsTakenOnlyWhenEveryCountAndIndexChecksOut) {
  const std::vector<AssignRecord> records{{0, 10, 1.0f}, {1, 20, 2.0f}, {2, 30, 3.0f}};
  struct Case {
    const char* what;
    int sent;
    std::string reply;
    int result;
  };
  const Case cases[] = {
      {"good", 0, Reply(MakeList({{0, 2}, {1}}), 2, 0), 0},
      {"transport error", -3, "", -3},
      {"map count differs", 0, Reply(MakeList({{0, 2}, {1}}), 3, 0), RavelPipeline::kRemoteAssignMismatch},
      {"size differs", 0, Reply(MakeList({{0, 2}, {1}}), 2, 4), RavelPipeline::kRemoteAssignMismatch},
      {"index past the records", 0, Reply(MakeList({{0, 2}, {3}}), 2, 0), RavelPipeline::kRemoteAssignMismatch},
      {"instance twice", 0, Reply(MakeList({{0, 2}, {2, 1}}), 2, 0), RavelPipeline::kRemoteAssignMismatch},
      {"instance left out", 0, Reply(MakeList({{0, 2}}), 1, 0), RavelPipeline::kRemoteAssignMismatch},
      {"not a document", 0, "<<<", RavelPipeline::kRemoteAssignMismatch},
  };
  for (const Case& k : cases) {
    std::string request;
    auto call = [&](const std::string& req, std::string& reply, const std::string& user) {
      request = req;
      EXPECT_EQ(user, "someone");
      reply = k.reply;
      return k.sent;
    };
    AssignList out = MakeList({{5}});
    EXPECT_EQ(RavelPipeline::ComputeAssignRemote(records.data(), 3, 12.5f, out, "someone", call), k.result) << k.what;
    EXPECT_EQ(out.empty(), k.result != 0) << k.what;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(request.c_str())) << k.what;
    const pugi::xml_node input = doc.child("AssignComputeInput");
    EXPECT_EQ(input.attribute("InputDataSize").as_int(), 36);
    EXPECT_EQ(input.attribute("TotlModelNum").as_int(), 3);
    EXPECT_FLOAT_EQ(input.attribute("fMaxAreaPerLightmap").as_float(), 12.5f);
    char decoded[64];
    int length = sizeof(decoded);
    const std::string text = input.text().as_string();
    ASSERT_TRUE(Base64Decode(text.c_str(), static_cast<int>(text.size()), decoded, &length));
    ASSERT_EQ(length, 36);
    EXPECT_EQ(0, std::memcmp(decoded, records.data(), 36));
  }
  AssignList out;
  EXPECT_EQ(RavelPipeline::ComputeAssignRemote(records.data(), 3, 1.0f, out, "", nullptr), E_FAIL);
}

// A group whose objects hold more area than a lightmap (one finely modelled
// object gets a map of its own) is given a larger map: its side doubles while
// the area exceeds nine tenths of what the map holds at the planned density
// (as much as a piece of a cut mesh may fill of its map).
TEST(LightMapPlan, OversizedGroupsGetLargerMapsAtThePlannedDensity) {
  InputStageParam p;
  p.LightmapSize = 512;
  p.AreaPerLightmap = 10.0f;
  p.TexelArea = 10.0f / (512.0f * 512.0f);
  struct Case {
    double area;
    int side;
  };
  const Case cases[] = {{0.0, 512},    {9.0, 512},    {9.5, 1024},   {36.0, 1024},
                        {36.5, 2048},  {144.0, 2048}, {145.0, 4096},
                        {1e9, RavelPipeline::kLargestLightMapSide}, {std::nan(""), 512}};
  for (const Case& c : cases) {
    EXPECT_EQ(RavelPipeline::PlannedMapSide(p, c.area), c.side) << c.area;
    const InputStageParam g = RavelPipeline::GroupParams(p, c.area);
    EXPECT_EQ(g.LightmapSize, c.side) << c.area;
    EXPECT_FLOAT_EQ(g.AreaPerLightmap / (static_cast<float>(g.LightmapSize) * g.LightmapSize),
                    p.AreaPerLightmap / (512.0f * 512.0f)) << c.area;
    EXPECT_EQ(g.TexelArea, p.TexelArea);
  }
  p.AreaPerLightmap = 0.0f;  // no plan of area: the map stays
  EXPECT_EQ(RavelPipeline::PlannedMapSide(p, 1e9), 512);
}

// ---- meshes larger than the largest lightmap ------------------------------------------------------

// A flat sheet of w × d cells of 1 m in the plane z = 0, facing up (the
// sheets of the bake tests), as an indexed grid.
ref_pointer<SGNode> FlatSheet(float w, float d) {
  return stage_test::Sheet(VERTEX3D(0, 0, 0), VERTEX3D(w, 0, 0), VERTEX3D(0, d, 0), static_cast<int>(w),
                           static_cast<int>(d));
}

SGGeometryTri& GeometryOf(const ref_pointer<SGNode>& node) {
  return *AsGeometryTri(dynamic_cast<SGRenderable&>(*node).Geometry().get());
}

// Texels of 0.1 m (0.01 m² each): a largest map of 128² holds 163.84 m².
InputStageParam PieceTestParams() {
  InputStageParam p;
  p.LightmapSize = 32;
  p.Padding = 2;
  p.TexelArea = 0.01f;
  p.AreaPerLightmap = p.TexelArea * 32 * 32;
  return p;
}

// A mesh is cut only where its texels at the planned texel area exceed a
// largest map; it is then cut for the side (the largest, a half or a
// quarter of it) whose maps hold it in the fewest texels, each piece at most
// sqrt(0.9) of the side across (12.14 m for 128 texels of 0.1 m).
TEST(LightMapPlan, AMeshIsCutOnlyWhereALargestMapCannotHoldIt) {
  const InputStageParam p = PieceTestParams();
  struct Case {
    const char* what;
    float w, d;
    double area;
    int pieces, side;
  };
  const Case cases[] = {
      {"fits a largest map", 12, 12, 144.0, 1, 128},
      {"just within a largest map", 16.35f, 10, 163.5, 1, 128},
      {"two maps side by side", 24, 10, 240.0, 2, 128},
      // 128: 2 × 2 maps of 16384 texels; 64 (6.07 m): 4 × 4 of 4096; 32
      // (3.04 m): 8 × 7 of 1024, the fewest texels.
      {"a wide sheet", 24, 20, 480.0, 56, 32},
      {"no area", 24, 10, 0.0, 1, 128},
      {"an area that is not a number", 24, 10, std::nan(""), 1, 128},
  };
  for (const Case& c : cases) {
    const SGBoundingBox box(VERTEX3D(0, 0, 0), VERTEX3D(c.w, c.d, 0));
    const RavelPipeline::MeshPiecePlan plan = RavelPipeline::PlanMeshPieces(p, c.area, box, 128);
    EXPECT_EQ(plan.pieces, c.pieces) << c.what;
    EXPECT_EQ(plan.mapSide, c.side) << c.what;
  }
  InputStageParam none = p;
  none.TexelArea = 0.0f;  // no planned density: nothing is cut
  EXPECT_EQ(RavelPipeline::PlanMeshPieces(none, 1e6, SGBoundingBox(VERTEX3D(0, 0, 0), VERTEX3D(1000, 1000, 0)), 128)
                .pieces,
            1);
}

// A sheet of 40 × 30 cells cut for maps of 128 texels of 0.1 m (pieces of
// at most 12.14 m): four slabs of 10 m across x, each in three of 10 m
// across y, every piece a square of the grid's own lines with each triangle
// in exactly one piece; a piece's geometry keeps the corners it uses (11 × 11
// of the grid), their normals and the piece's area.
TEST(LightMapPlan, AGridIsCutAlongItsLinesIntoPiecesOfEqualArea) {
  ref_pointer<SGNode> sheet = FlatSheet(40, 30);
  SGGeometryTri& whole = GeometryOf(sheet);
  const std::vector<std::vector<uint32_t>> pieces =
      RavelPipeline::PartitionTriangles(whole, MATH_LIB::Matrixd(), PieceTestParams(), 128);
  ASSERT_EQ(pieces.size(), 12u);
  std::vector<int> seen(static_cast<size_t>(whole.PrimitiveCount()), 0);
  std::set<std::pair<int, int>> corners;
  for (const auto& piece : pieces) {
    EXPECT_EQ(piece.size(), 200u);
    for (uint32_t t : piece) ++seen[t];
    ref_pointer<SGGeometryTri> g = RavelPipeline::GeometryOfTriangles(whole, piece);
    EXPECT_EQ(g->PrimitiveCount(), 200);
    EXPECT_EQ(g->VertexCount(), 121);
    EXPECT_EQ(g->NormalCount(), 121);
    EXPECT_FLOAT_EQ(g->Area(), 100.0f);
    const SGBoundingBox& box = g->BoundBox();
    EXPECT_FLOAT_EQ(box.Max().x - box.Min().x, 10.0f);
    EXPECT_FLOAT_EQ(box.Max().y - box.Min().y, 10.0f);
    corners.insert({static_cast<int>(box.Min().x), static_cast<int>(box.Min().y)});
  }
  EXPECT_EQ(corners.size(), 12u);
  for (int n : seen) EXPECT_EQ(n, 1);
}

// ---- whole scenes ------------------------------------------------------------------------------------

class LightMapInput : public lightmap_test::LightMapTest {
 protected:
  LightMapInput() {
    m_previousBoxes = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      boxes.push_back(text + " | " + caption);
      return IDOK;
    });
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
  }
  ~LightMapInput() override { SetMessageBoxHandler(m_previousBoxes); }

  // A stage on the scene's parameters, planned.
  ref_pointer<CInputStageLM> Stage() {
    ref_pointer<CInputStageLM> stage = new CInputStageLM(&scene->GetInputParam(), pipeline.get());
    EXPECT_EQ(stage->AssignInstances(scene.get(), scene->GetInputParam()), 0);
    return stage;
  }

  // One mesh alone at 512 texels a map, packed: its stage, run with one
  // group whose atlas is sound, and that atlas's report.
  struct PackedMesh {
    ref_pointer<CInputStageLM> stage;
    arch_test::AtlasReport report;
  };
  void PackOneMesh(const ref_pointer<SGGeometryTri>& mesh, PackedMesh* packed) {
    arch_test::AddPiece(*scene->GetRoot(), mesh, MATH_LIB::Matrixd());
    scene->GetInputParam() = arch_test::ProfileLikeParams(*scene->GetRoot(), 512, 4, 3000);
    packed->stage = Stage();
    ASSERT_EQ(packed->stage->Run(0xF), 0);
    ASSERT_EQ(packed->stage->GetGroupCount(), 1u);
    ExpectSoundAtlases(*packed->stage, 1e-3f);
    RavelPipeline::RadLMGroup& group = *packed->stage->GetLMGroup(0);
    packed->report = arch_test::CheckAtlas(group.GetCharts(), group.GetRecord(), scene->GetInputParam().Padding, 1e30f);
  }

  // Every group's atlas: UVs inside the map, no texel claimed twice, the
  // padding kept, and every texel's position and normal on its triangle.
  void ExpectSoundAtlases(CInputStageLM& stage, float positionTolerance) {
    long covered = 0, texels = 0;
    for (size_t g = 0; g < stage.GetGroupCount(); ++g) {
      RavelPipeline::RadLMGroup& group = *stage.GetLMGroup(static_cast<int>(g));
      const arch_test::AtlasReport r =
          arch_test::CheckAtlas(group.GetCharts(), group.GetRecord(), group.GetParam().Padding, positionTolerance);
      EXPECT_EQ(r.uvOutside, 0) << group.GetName();
      EXPECT_EQ(r.doubleCovered, 0) << group.GetName();
      EXPECT_EQ(r.tooClose, 0) << group.GetName();
      EXPECT_EQ(r.offTriangle, 0) << group.GetName();
      EXPECT_LE(r.stateMismatch, r.covered / 10000 + 2) << group.GetName();
      EXPECT_GT(r.covered, 0) << group.GetName();
      covered += r.covered;
      texels += static_cast<long>(group.GetWidth()) * group.GetHeight();
    }
    std::printf("%zu lightmaps, %.1f %% of their texels covered\n", stage.GetGroupCount(), 100.0 * covered / texels);
  }

  std::vector<std::string> boxes;
  ref_pointer<SceneData> scene;
  ref_pointer<RavelPipeline::CPipeline> pipeline;

 private:
  MessageBoxHandler m_previousBoxes;
};

TEST_F(LightMapInput, ABuildingBecomesSoundLightmaps) {
  arch_test::Building building = arch_test::BuildBuilding(6000);
  scene->GetRoot()->AddChild(building.root);
  scene->GetInputParam() = arch_test::ProfileLikeParams(*scene->GetRoot(), 512, 4, 3000);
  ref_pointer<CInputStageLM> stage = Stage();
  ASSERT_EQ(stage->GetInstances().size(), static_cast<size_t>(building.renderables));
  const unsigned planned = stage->GetPlannedLightMapCount();
  ASSERT_GE(planned, 2u);
  ASSERT_EQ(stage->Run(0xF), 0);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(stage->GetGroupCount(), planned);
  size_t charts = 0;
  unsigned work = 0;
  for (size_t g = 0; g < stage->GetGroupCount(); ++g) {
    RavelPipeline::RadLMGroup& group = *stage->GetLMGroup(static_cast<int>(g));
    charts += group.GetCharts().size();
    work += static_cast<unsigned>(group.GetRecord().m_nTexelCount);
    EXPECT_EQ(group.GetWidth(), 512);
    EXPECT_TRUE(group.IsPrepared());
  }
  // Many charts (small pieces are joined to their neighbours, so fewer
  // than the building has flat faces).
  EXPECT_GT(charts, 500u);
  EXPECT_EQ(stage->GetWorkCount(), work);
  ExpectSoundAtlases(*stage, 1e-3f);

  // Names count on from one build to the next; a disabled group does no work.
  const int first = std::atoi(stage->GetLMGroup(0)->GetName() + 8);
  stage->GetLMGroup(0)->Disabled() = true;
  EXPECT_EQ(stage->GetWorkCount(), work - stage->GetLMGroup(0)->GetRecord().m_nTexelCount);
  ASSERT_EQ(stage->Run(0xF), 0);
  EXPECT_EQ(std::atoi(stage->GetLMGroup(0)->GetName() + 8), first + static_cast<int>(planned));
  EXPECT_EQ(stage->GetWorkCount(), work);
}

// One curved mesh of more than two lightmaps' world area (a figure of
// ellipsoids; seven by EstArea, which counts an unscaled mesh three times)
// is baked into one larger map, texel by texel sound, with at least the
// texels the planned texel area gives its surface (one map of the planned
// size could not hold half of them), and the engine's memory estimate
// counts the larger map: the map is sized by the world area (twice the
// side, not four times).
TEST_F(LightMapInput, AnObjectLargerThanALightmapKeepsItsTexelDensity) {
  ref_pointer<SGGeometryTri> figure = mesh_test::Figure();
  arch_test::AddPiece(*scene->GetRoot(), figure, MATH_LIB::Matrixd());
  scene->GetInputParam() = arch_test::ProfileLikeParams(*scene->GetRoot(), 256, 4, 5000);
  const InputStageParam& param = scene->GetInputParam();
  ref_pointer<CInputStageLM> stage = Stage();
  ASSERT_EQ(stage->GetPlannedLightMapCount(), 1u);
  const int side = RavelPipeline::PlannedMapSide(param, RavelPipeline::WorldSurfaceArea(*stage->GetInstances()[0]));
  EXPECT_EQ(side, 512);
  EXPECT_EQ(stage->GetPlannedTexelCount(param.LightmapSize), 512u * 512u);
  pipeline->AddInputStage(stage.get());
  EXPECT_EQ(pipeline->EstimateDataMemory(), int64_t{512} * 512 * 26);
  ASSERT_EQ(stage->Run(0xF), 0);
  ASSERT_EQ(stage->GetGroupCount(), 1u);
  RavelPipeline::RadLMGroup& group = *stage->GetLMGroup(0);
  EXPECT_EQ(group.GetWidth(), side);
  ExpectSoundAtlases(*stage, 1e-3f);
  const arch_test::AtlasReport r = arch_test::CheckAtlas(group.GetCharts(), group.GetRecord(), param.Padding, 1e30f);
  const double planned = figure->Area() / param.TexelArea;
  EXPECT_GE(r.covered, planned);
  EXPECT_GT(planned, 2.0 * 256 * 256);
}

// One lightmap of two models: a rolling terrain, whose grid is also
// offered unrolled (its box charts pack best, before the unrolled set is
// packed last), and a small block that every chart set shares. The block's
// UVs are those of the set that was kept, not of the set packed last: no
// texel is claimed twice.
TEST_F(LightMapInput, ChartSetsSharingAModelKeepTheUVsOfTheSetThatPackedBest) {
  mesh_test::GridMesh terrain;
  terrain.Grid([](float u, float v) {
    const float x = 20.0f * u, y = 20.0f * v;
    return VERTEX3D(x, y, 2.0f * std::sin(0.3f * x) * std::cos(0.25f * y) + 0.5f * std::sin(1.1f * x + 0.7f * y));
  }, 40, 40, false, false);
  arch_test::AddPiece(*scene->GetRoot(), terrain.Build(), MATH_LIB::Matrixd());
  arch_test::MeshBuilder block;
  block.Box(VERTEX3D(10, 10, 3), VERTEX3D(12, 13, 5));
  arch_test::AddPiece(*scene->GetRoot(), block.Build(), MATH_LIB::Matrixd());
  InputStageParam& param = scene->GetInputParam();
  param = arch_test::ProfileLikeParams(*scene->GetRoot(), 512, 4, 40000);
  ref_pointer<CInputStageLM> stage = Stage();
  ASSERT_EQ(stage->Run(0xF), 0);
  ASSERT_EQ(stage->GetGroupCount(), 1u);
  ExpectSoundAtlases(*stage, 1e-3f);
}

// A tube wound into a knot unwraps into ragged charts that leave half of
// their rectangles empty: packed by their texel footprints they interlock,
// and the map is far fuller than their rectangles could make it (they
// reach under half); its grids unrolled into rectangles fill it fuller
// still, and the fuller pack stands, with every texel still sound and at
// least the planned texels for the surface.
TEST_F(LightMapInput, AKnotsChartsFillTheirMapByTheFullerOfTheirPacks) {
  ref_pointer<SGGeometryTri> knot = mesh_test::Knot();
  PackedMesh packed;
  ASSERT_NO_FATAL_FAILURE(PackOneMesh(knot, &packed));
  const InputStageParam& param = scene->GetInputParam();
  RavelPipeline::RadLMGroup& group = *packed.stage->GetLMGroup(0);
  const arch_test::AtlasReport& r = packed.report;
  const double texels = static_cast<double>(group.GetWidth()) * group.GetHeight();
  EXPECT_GT(r.covered, 0.9 * texels);
  EXPECT_GE(r.covered, knot->Area() / param.TexelArea);
}

// A rolling height field is one smooth sheet, all of it within 60° of the
// vertical: its triangles take the face of their neighbourhood rather than
// each its own, so the sheet is one chart without islands or saws along its
// hills, and it fills nearly all of its map.
TEST_F(LightMapInput, ASmoothSheetIsOneChartThatFillsItsMap) {
  ref_pointer<SGGeometryTri> terrain = mesh_test::Terrain();
  PackedMesh packed;
  ASSERT_NO_FATAL_FAILURE(PackOneMesh(terrain, &packed));
  const InputStageParam& param = scene->GetInputParam();
  RavelPipeline::RadLMGroup& group = *packed.stage->GetLMGroup(0);
  EXPECT_EQ(group.GetCharts().size(), 1u);
  const arch_test::AtlasReport& r = packed.report;
  EXPECT_GT(r.covered, 0.9 * group.GetWidth() * group.GetHeight());
  EXPECT_GE(r.covered, terrain->Area() / param.TexelArea);
}

TEST_F(LightMapInput, AGroupThatCannotBePackedFailsTheRunWithAMessage) {
  arch_test::Building building = arch_test::BuildBuilding(3000);
  scene->GetRoot()->AddChild(building.root);
  InputStageParam& param = scene->GetInputParam();
  param = arch_test::ProfileLikeParams(*scene->GetRoot(), 16, 4, 100000);  // 16² texels for everything
  ref_pointer<CInputStageLM> stage = Stage();
  EXPECT_EQ(stage->Run(0xF), E_FAIL);
  EXPECT_EQ(stage->GetGroupCount(), 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Generate failed, please reduce bake resolution and try again. | Failed");
  EXPECT_NE(stage->LastFailure().find("PackAdjGroup Fail"), std::string::npos) << stage->LastFailure();
  EXPECT_NE(stage->LastFailure().find("padding"), std::string::npos) << stage->LastFailure();
}

TEST_F(LightMapInput, ScenesWithoutLightmappedGeometryPlanNothing) {
  ref_pointer<CInputStageLM> stage = new CInputStageLM(&scene->GetInputParam(), pipeline.get());
  EXPECT_EQ(stage->AssignInstances(nullptr, scene->GetInputParam()), E_FAIL);
  // Only vertex-coloured geometry.
  arch_test::Building building = arch_test::BuildBuilding(100);
  for (auto& room : building.root->Children())
    for (auto& piece : room->Children()) piece->Flags() = NodeFlag::kVertexColor;
  scene->GetRoot()->AddChild(building.root);
  EXPECT_EQ(stage->AssignInstances(scene.get(), scene->GetInputParam()), 0);
  EXPECT_EQ(stage->GetPlannedLightMapCount(), 0u);
  EXPECT_EQ(stage->Run(0xF), 0);
  EXPECT_EQ(stage->GetGroupCount(), 0u);
  EXPECT_EQ(stage->GetWorkCount(), 0u);
}

TEST_F(LightMapInput, TheColladaTestDocumentsBecomeSoundLightmaps) {
  CTirvaneEngine::Parts parts;
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
  CTirvaneEngine root(nullptr, parts);
  int documents = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TIRVANE_DAE_TESTDATA)) {
    if (entry.path().extension() != ".dae") continue;
    ref_pointer<CDaeLoader> loader = new CDaeLoader(&root, scene.get());
    if (!loader->Load(entry.path().c_str(), nullptr) || !loader->GetRoot()) continue;
    scene->GetRoot()->AddChild(loader->GetRoot());
    ++documents;
  }
  ASSERT_GE(documents, 4);
  scene->GetInputParam() = arch_test::ProfileLikeParams(*scene->GetRoot(), 256, 2, 10000);
  ref_pointer<CInputStageLM> stage = Stage();
  ASSERT_GT(stage->GetInstances().size(), 0u);
  ASSERT_EQ(stage->Run(0xF), 0);
  ASSERT_GT(stage->GetGroupCount(), 0u);
  ExpectSoundAtlases(*stage, 1e-3f);
}

// A sheet of 24 × 10 m needs 24,000 texels of 0.01 m² where a largest map
// (here 128²) holds 16,384: it becomes two renderables beside each other,
// each baked into a lightmap of its own at the planned density, the atlases
// sound. In a component shown twice both occurrences show both pieces (four
// lightmaps). A mesh that a reference renderable shows as well stays whole
// (the other occurrence would show one piece): each occurrence gets one map
// at a lower density.
TEST_F(LightMapInput, AMeshLargerThanTheLargestMapIsSplitOverMapsAtThePlannedDensity) {
  enum Shown { kOnce, kComponentTwice, kByReferenceRenderable };
  struct Case {
    const char* what;
    Shown shown;
    size_t maps;
  };
  const Case cases[] = {{"one occurrence", kOnce, 2u},
                        {"a component shown twice", kComponentTwice, 4u},
                        {"shown by a reference renderable", kByReferenceRenderable, 2u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene->GetRoot()->ClearChildren();
    ref_pointer<SGNode> sheet = FlatSheet(24, 10);
    if (c.shown == kComponentTwice) {
      ref_pointer<SGNode> component = new SGNode();
      component->AddChild(sheet);
      scene->GetRoot()->AddChild(component);
      ref_pointer<SGNode> again = component->CreateRefNode();
      again->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, 0, 5);
      scene->GetRoot()->AddChild(again);
    } else {
      scene->GetRoot()->AddChild(sheet);
    }
    if (c.shown == kByReferenceRenderable) {
      ref_pointer<SGNode> again = sheet->CreateRefNode();
      again->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, 0, 5);
      scene->GetRoot()->AddChild(again);
    }
    scene->GetInputParam() = PieceTestParams();
    const InputStageParam& param = scene->GetInputParam();
    ref_pointer<CInputStageLM> stage = new CInputStageLM(&scene->GetInputParam(), pipeline.get());
    stage->SetLargestMapSide(128);
    // The plan (what the estimate before a bake shows) leaves the scene as it
    // is, however often it is made, and counts the pieces to come.
    const size_t nodes = scene->GetRoot()->Children().size();
    for (int plan = 0; plan < 2; ++plan) {
      ASSERT_EQ(stage->AssignInstances(scene.get(), scene->GetInputParam()), 0);
      EXPECT_EQ(GeometryOf(sheet).PrimitiveCount(), 480);
      EXPECT_EQ(scene->GetRoot()->Children().size(), nodes);
      EXPECT_EQ(stage->GetPlannedLightMapCount(), c.maps);
      EXPECT_EQ(stage->GetPlannedTexelCount(param.LightmapSize), c.maps * 128u * 128u);
    }
    ASSERT_EQ(stage->Run(0xF), 0);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(stage->GetGroupCount(), c.maps);
    if (c.shown == kByReferenceRenderable) {
      EXPECT_EQ(GeometryOf(sheet).PrimitiveCount(), 480);
      continue;
    }
    ASSERT_EQ(stage->GetPlannedLightMapCount(), c.maps);
    EXPECT_EQ(stage->GetPlannedTexelCount(param.LightmapSize), c.maps * 128u * 128u);
    ExpectSoundAtlases(*stage, 1e-3f);
    float area = 0.0f;
    int triangles = 0;
    for (size_t g = 0; g < stage->GetGroupCount(); ++g) {
      RavelPipeline::RadLMGroup& group = *stage->GetLMGroup(static_cast<int>(g));
      ASSERT_EQ(group.GetInstances().size(), 1u);
      EXPECT_EQ(group.GetWidth(), 128);
      SGGeometryTri& piece = *getGeometryTri(group.GetInstances()[0].get());
      area += piece.Area();
      triangles += piece.PrimitiveCount();
      // At the planned texel area or finer, and not much finer: the map is
      // filled by the planned texels. (Texel centres that fall on the
      // grid's edges belong to no triangle: a few rows of the texels are
      // not counted as covered.)
      EXPECT_LE(group.GetTexelArea(), param.TexelArea * 1.0001f);
      EXPECT_GE(group.GetTexelArea(), param.TexelArea / RavelPipeline::kPieceDensityStart * 0.9999f);
      const arch_test::AtlasReport r = arch_test::CheckAtlas(group.GetCharts(), group.GetRecord(), param.Padding, 1e30f);
      EXPECT_GE(r.covered, 0.9 * piece.Area() / param.TexelArea);
      EXPECT_GT(r.covered, 0.65 * 128 * 128);
    }
    EXPECT_FLOAT_EQ(area, 120.0f * static_cast<float>(c.maps));
    EXPECT_EQ(triangles, 240 * static_cast<int>(c.maps));
  }
}

// A knot whose surface needs 97 % of a largest map at the planned
// texel area is planned whole, but its ragged charts do not reach the planned
// density in one map: it is cut and planned again, and every map then holds
// its piece at the planned density or finer, texel by texel sound.
TEST_F(LightMapInput, AMeshWhoseChartsFallShortOfThePlannedDensityIsCutAfterItsPack) {
  ref_pointer<SGGeometryTri> knot = mesh_test::Knot();
  const float area = knot->Area();
  arch_test::AddPiece(*scene->GetRoot(), knot, MATH_LIB::Matrixd());
  InputStageParam& param = scene->GetInputParam();
  param = arch_test::ProfileLikeParams(*scene->GetRoot(), 32, 2, 1000000);
  param.TexelArea = area / (0.97f * 128 * 128);
  param.AreaPerLightmap = param.TexelArea * 32 * 32;
  ref_pointer<CInputStageLM> stage = new CInputStageLM(&scene->GetInputParam(), pipeline.get());
  stage->SetLargestMapSide(128);
  ASSERT_EQ(stage->AssignInstances(scene.get(), scene->GetInputParam()), 0);
  ASSERT_EQ(stage->GetPlannedLightMapCount(), 1u);  // whole at first
  ASSERT_EQ(stage->Run(0xF), 0);
  ASSERT_GT(stage->GetGroupCount(), 1u);
  EXPECT_EQ(stage->GetPlannedLightMapCount(), stage->GetGroupCount());
  EXPECT_EQ(stage->GetInstances().size(), stage->GetGroupCount());
  ExpectSoundAtlases(*stage, 1e-3f);
  float pieces = 0.0f;
  for (size_t g = 0; g < stage->GetGroupCount(); ++g) {
    RavelPipeline::RadLMGroup& group = *stage->GetLMGroup(static_cast<int>(g));
    EXPECT_LE(group.GetTexelArea(), param.TexelArea * RavelPipeline::kDensityTolerance) << group.GetName();
    pieces += getGeometryTri(group.GetInstances()[0].get())->Area();
  }
  EXPECT_NEAR(pieces, area, 1e-3f * area);
}

// A sheet of 55 × 12 m (66,000 texels of 0.01 m² where a largest map, here
// 256², holds 65,536) is cut by the first bake into five pieces of 11 × 12 m
// for maps of 128² (132 m² each: 13,200 texels). A second bake of the same
// scene (a new stage) plans the pieces as the ordinary meshes they now are,
// by their world area as the cut measured them: the same maps of 128² (not
// of 256², as three times their area would plan), covering the same texels.
TEST_F(LightMapInput, ALaterBakeOfACutMeshPlansTheMapsTheCutMade) {
  scene->GetRoot()->AddChild(FlatSheet(55, 12));
  scene->GetInputParam() = PieceTestParams();
  const InputStageParam& param = scene->GetInputParam();
  struct Bake {
    unsigned maps = 0;
    uint64_t planned = 0;
    std::vector<int> widths;
    unsigned covered = 0;
  };
  auto bake = [&](Bake& out) {
    ref_pointer<CInputStageLM> stage = new CInputStageLM(&scene->GetInputParam(), pipeline.get());
    stage->SetLargestMapSide(256);
    ASSERT_EQ(stage->AssignInstances(scene.get(), scene->GetInputParam()), 0);
    out.maps = stage->GetPlannedLightMapCount();
    out.planned = stage->GetPlannedTexelCount(param.LightmapSize);
    ASSERT_EQ(stage->Run(0xF), 0);
    EXPECT_EQ(stage->GetPlannedLightMapCount(), out.maps);
    EXPECT_EQ(stage->GetPlannedTexelCount(param.LightmapSize), out.planned);
    for (size_t g = 0; g < stage->GetGroupCount(); ++g) out.widths.push_back(stage->GetLMGroup(static_cast<int>(g))->GetWidth());
    out.covered = stage->GetWorkCount();
    ExpectSoundAtlases(*stage, 1e-3f);
  };
  Bake first, second;
  ASSERT_NO_FATAL_FAILURE(bake(first));
  EXPECT_EQ(scene->GetRoot()->Children().size(), 5u);
  ASSERT_NO_FATAL_FAILURE(bake(second));
  EXPECT_EQ(first.maps, 5u);
  EXPECT_EQ(second.maps, first.maps);
  EXPECT_EQ(first.planned, 5u * 128u * 128u);
  EXPECT_EQ(second.planned, first.planned);
  EXPECT_EQ(first.widths, std::vector<int>(5, 128));
  EXPECT_EQ(second.widths, first.widths);
  // About the planned texels of each piece (texel centres on the grid's
  // edges belong to no triangle), in either bake.
  EXPECT_GE(first.covered, 0.9 * 5 * 13200);
  EXPECT_NEAR(second.covered, first.covered, 0.05 * first.covered);
}

// The map of a mesh is sized by its world area: shown at twice its size the
// mesh plans four times the texels (a sheet of 6 × 4 m, 2,400 texels of
// 0.01 m²: a map of 64²; at twice the size 9,600 texels: 128²).
TEST_F(LightMapInput, AMeshShownAtTwiceItsSizePlansFourTimesTheTexels) {
  const struct {
    const char* what;
    float scale;
    uint64_t texels;
  } cases[] = {{"as modelled", 1.0f, 64u * 64u}, {"at twice its size", 2.0f, 128u * 128u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene->GetRoot()->ClearChildren();
    ref_pointer<SGNode> sheet = FlatSheet(6, 4);
    sheet->GetOrCreateTransform() = MATH_LIB::Matrixd::scale(c.scale, c.scale, c.scale);
    scene->GetRoot()->AddChild(sheet);
    scene->GetInputParam() = PieceTestParams();
    ref_pointer<CInputStageLM> stage = Stage();
    ASSERT_EQ(stage->GetPlannedLightMapCount(), 1u);
    EXPECT_EQ(stage->GetPlannedTexelCount(scene->GetInputParam().LightmapSize), c.texels);
    ASSERT_EQ(stage->Run(0xF), 0);
    ASSERT_EQ(stage->GetGroupCount(), 1u);
    EXPECT_EQ(static_cast<uint64_t>(stage->GetLMGroup(0)->GetWidth()) * stage->GetLMGroup(0)->GetWidth(), c.texels);
  }
}

// The sheet of 24 × 10 m cut in two at x = 12 (a map each), lit by the sun
// 60° high: looked up in the composed lightmaps as the renderer does, every
// point on either side of the cut, up to a hundredth of a metre from it,
// shows the sun's light on an open plane (twice colour × brightness × the
// cosine), as the points far from it do: no dark seam where the mesh
// crosses from one map to the next.
TEST(SplitMeshBake, TheSunLightsBothSidesOfTheCutAsTheWholeSheet) {
  stage_test::BakeRig rig;
  rig.Add(FlatSheet(24, 10));
  rig.scene->GetInputParam() = PieceTestParams();
  ref_pointer<CInputStageLM> stage = new CInputStageLM(&rig.scene->GetInputParam(), rig.pipeline.get());
  stage->SetLargestMapSide(128);
  ASSERT_EQ(stage->AssignInstances(rig.scene.get(), rig.scene->GetInputParam()), 0);
  ASSERT_EQ(stage->Run(0xF), 0);
  ASSERT_EQ(stage->GetGroupCount(), 2u);
  rig.pipeline->AddInputStage(stage.get());
  rig.Settings().FetchStep = 1;
  RenderingParam& view = rig.scene->GetRenderingParam();
  view.SunTime = 10.0f;  // 60° high
  view.SunLightColor = PixelFloat(1, 1, 1, 1);
  view.SunLightBright = 0.25f;
  const VERTEX3D sun = rig.scene->GetSunDir();
  ASSERT_LT(sun.z, -0.5f);
  rig.Bake({new RavelPipeline::CGenerateStageSunLight(&rig.Settings(), rig.pipeline.get())});
  const float want = 2.0f * 0.25f * std::fabs(sun.z);

  // The sun's band composed as it stands (below 1: 8-bit channels).
  BakingParam settings = rig.Settings();
  settings.OutputMask = BakingParam::kOutLighten | BakingParam::kOutColorize;
  settings.ExposureOn = 0;
  struct Piece {
    LightMapedModel* model;
    TextureMap* map;
  };
  std::vector<Piece> pieces;
  for (size_t g = 0; g < stage->GetGroupCount(); ++g) {
    RavelPipeline::RadLMGroup& group = *stage->GetLMGroup(static_cast<int>(g));
    ASSERT_EQ(group.UpdateLightMap(&settings, &group.GetRecord(), true, 128), 0);
    ASSERT_EQ(group.GetModels().size(), 1u);
    BakeInfo* info = group.GetInstances()[0]->GetBakInfo();
    ASSERT_TRUE(info && info->Lightmap());
    pieces.push_back({group.GetModels()[0].get(), info->Lightmap()->GetTextureMap()});
  }
  // The light at a point of the plane, through the piece whose triangle
  // holds it; the piece's index in `side`.
  auto lightAt = [&](float x, float y, int* side) {
    for (size_t k = 0; k < pieces.size(); ++k) {
      LightMapedModel& m = *pieces[k].model;
      for (int t = 0; t < m.getTriangleCount(); ++t) {
        VERTEX3D c[3];
        VERTEX2D uv[3];
        m.getTriangleVertex(t, &c[0], &c[1], &c[2]);
        m.getTriangleUV(t, &uv[0], &uv[1], &uv[2]);
        const float det = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
        const float b1 = ((x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (y - c[0].y)) / det;
        const float b2 = ((c[1].x - c[0].x) * (y - c[0].y) - (x - c[0].x) * (c[1].y - c[0].y)) / det;
        if (b1 < 0 || b2 < 0 || b1 + b2 > 1) continue;
        const VERTEX2D p = uv[0] + (uv[1] - uv[0]) * b1 + (uv[2] - uv[0]) * b2;
        *side = static_cast<int>(k);
        return stage_test::Bilinear(*pieces[k].map, p.x, p.y);
      }
    }
    *side = -1;
    return -1.0f;
  };
  int seen[2] = {0, 0};
  for (float dx : {-2.0f, -0.3f, -0.1f, -0.05f, -0.01f, 0.01f, 0.05f, 0.1f, 0.3f, 2.0f})
    for (float y : {1.3f, 3.7f, 5.2f, 8.9f}) {
      int side = -1;
      const float light = lightAt(12.0f + dx, y, &side);
      ASSERT_GE(side, 0) << dx << "," << y;
      ++seen[side];
      EXPECT_NEAR(light, want, 0.02f) << "at " << 12.0f + dx << ", " << y;
    }
  // Each side of the cut is a piece of its own.
  EXPECT_EQ(seen[0], 20);
  EXPECT_EQ(seen[1], 20);

  // Saved and opened again: two meshes, each with its lightmap as baked.
  const auto baked = stage_test::SceneLightMaps(*rig.scene);
  ASSERT_EQ(baked.size(), 2u);
  EXPECT_FALSE(baked[0].empty());
  EXPECT_FALSE(baked[1].empty());
  const std::string path = testing_support::MakeTempSubdir("split") + "sheet.kqv";
  ASSERT_EQ(rig.scene->SaveFile(path, nullptr), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  bool noView = false;
  ASSERT_EQ(opened->LoadFile(path, &noView), 0);
  EXPECT_EQ(stage_test::SceneLightMaps(*opened), baked);
}

}  // namespace
