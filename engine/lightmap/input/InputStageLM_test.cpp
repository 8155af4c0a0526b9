// The lightmap input stage: the first-fit plan, the assignment buffer and
// its remote variant, and whole scenes (generated buildings and the COLLADA
// test documents) turned into lightmap groups whose atlases are checked
// texel by texel.

#include "lightmap/input/InputStageLM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "api/EngineRoot.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "exchange/DaeLoader.h"
#include "foundation/text/Encodings.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/unwrap/ArchTestScenes.h"
#include "lightmap/unwrap/MeshTestScenes.h"
#include "platform/MessageBox.h"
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
// the area exceeds one and a half times what the map holds at the planned
// density.
TEST(LightMapPlan, OversizedGroupsGetLargerMapsAtThePlannedDensity) {
  InputStageParam p;
  p.LightmapSize = 512;
  p.AreaPerLightmap = 10.0f;  // 11 per map with the plan's margin
  p.TexelArea = 10.0f / (512.0f * 512.0f);
  struct Case {
    double area;
    int side;
  };
  const Case cases[] = {{0.0, 512},    {11.0, 512},   {16.5, 512},  {17.0, 1024},
                        {66.0, 1024},  {67.0, 2048},  {264.0, 2048}, {265.0, 4096},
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

// One curved mesh of about seven lightmaps' area (a figure of ellipsoids)
// is baked into one larger map, texel by texel sound, with at least the
// texels the planned texel area gives its surface (one map of the planned
// size could not hold half of them), and the engine's memory estimate
// counts the larger map.
TEST_F(LightMapInput, AnObjectLargerThanALightmapKeepsItsTexelDensity) {
  ref_pointer<SGGeometryTri> figure = mesh_test::Figure();
  arch_test::AddPiece(*scene->GetRoot(), figure, MATH_LIB::Matrixd());
  scene->GetInputParam() = arch_test::ProfileLikeParams(*scene->GetRoot(), 256, 4, 5000);
  const InputStageParam& param = scene->GetInputParam();
  ref_pointer<CInputStageLM> stage = Stage();
  ASSERT_EQ(stage->GetPlannedLightMapCount(), 1u);
  const int side = RavelPipeline::PlannedMapSide(param, EstAreas(stage->GetInstances())[0]);
  EXPECT_EQ(side, 1024);
  EXPECT_EQ(stage->GetPlannedTexelCount(param.LightmapSize), 1024u * 1024u);
  pipeline->AddInputStage(stage.get());
  EXPECT_EQ(pipeline->EstimateDataMemory(), int64_t{1024} * 1024 * 26);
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
TEST_F(LightMapInput, RaggedChartsOfACurvedMeshInterlockInTheirMap) {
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

}  // namespace
