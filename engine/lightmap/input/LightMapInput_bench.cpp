// The lightmap input of generated buildings (rooms with windowed walls,
// stairs, a spiral ramp, columns and furniture) of 30,000 and 1,000,000
// triangles, planned and prepared as a bake does it: instances assigned to
// lightmaps, every lightmap's models unwrapped, packed and rasterised.
//
// Reported per run: triangles, charts, lightmaps, the atlas utilisation
// (covered texels / texels of all lightmaps) and the share of the maps that
// the charts' cells take, and the wall and CPU seconds of unwrapping and
// packing, of filling the texels, and of the whole input build, on one
// thread and on all. The reference is the figure of an open-source atlas
// packer on a mesh of this kind: 1.1 s of CPU for 30,000 triangles (taken
// as linear for larger meshes); ratio_to_reference is the unwrap-and-pack
// CPU time over that figure (goal: at most 2).
//
// The atlas benchmarks prepare the lightmaps of generated meshes (a figure,
// an engine block, a knot, a terrain and a rock, each placed once) and of the
// program's sample house, and of other architecture (a hall, a town, a room
// with mouldings), and check them texel by texel: utilisation beside
// the goal of 80 %, texels claimed twice or nearer than the padding to another
// chart (both must be 0), and the texel density reached over the planned one.
// The one-piece grid is a height field of a million triangles in one mesh,
// more than the largest lightmap holds at the planned density: reported with
// its maps, utilisation, density and the wall time of its input build.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/input/InputStageLM.h"
#include "lightmap/input/InputStageVertexCo.h"
#include "lightmap/unwrap/ArchTestScenes.h"
#include "lightmap/unwrap/ChartPacker.h"
#include "lightmap/unwrap/HeldOutTestScenes.h"
#include "lightmap/unwrap/MeshTestScenes.h"
#include "root/TirvaneEngine.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr double kReferenceCpuSeconds = 1.1;
constexpr double kReferenceTriangles = 30000.0;

CMemManager& Manager() {
  static CMemManager manager;
  return manager;
}

// Settings of the bake profile's densities: map size, padding, triangles
// per map. The last one is the 512 density without padding: beside it, the
// 512 run shows what the padding band costs (the packer's own loss is
// 100 - cell_fill_pct).
struct Density {
  int mapSize, padding, trianglesPerMap;
};
constexpr Density kDensities[] = {{256, 2, 10000}, {512, 4, 3000}, {512, 4, 2000}, {1024, 4, 2000}, {512, 0, 3000}};

// A scene holding a generated building of about that many triangles, with
// the input parameters the bake profile would give it at the density.
ref_pointer<SceneData> BuildingScene(int triangles, const Density& density, arch_test::Building& building) {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->ClearChildren();
  building = arch_test::BuildBuilding(triangles);
  scene->GetRoot()->AddChild(building.root);
  scene->GetInputParam() =
      arch_test::ProfileLikeParams(*scene->GetRoot(), density.mapSize, density.padding, density.trianglesPerMap);
  return scene;
}

void LightMapInput(benchmark::State& state) {
  Manager();
  const int triangles = static_cast<int>(state.range(0));
  const int threads = state.range(1) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(1));
  const Density density = kDensities[state.range(2)];
  omp_set_num_threads(threads);

  double charts = 0, maps = 0, covered = 0, texels = 0, cells = 0, rects = 0, small = 0, sceneTriangles = 0;
  RavelPipeline::InputBuildTimes times;
  double totalWall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    arch_test::Building building;
    ref_pointer<SceneData> scene = BuildingScene(triangles, density, building);
    ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
    ref_pointer<RavelPipeline::CInputStageLM> stage =
        new RavelPipeline::CInputStageLM(&scene->GetInputParam(), pipeline.get());
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    if (stage->AssignInstances(scene.get(), scene->GetInputParam()) != 0 || stage->Run(0xF) != 0) {
      state.SkipWithError(stage->LastFailure().c_str());
      break;
    }
    totalWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    state.PauseTiming();
    const RavelPipeline::InputBuildTimes& t = stage->LastBuildTimes();
    times.unwrapPackWall += t.unwrapPackWall, times.unwrapPackCpu += t.unwrapPackCpu;
    times.fillWall += t.fillWall, times.fillCpu += t.fillCpu;
    times.modelsWall += t.modelsWall;
    sceneTriangles = building.triangles;
    charts = maps = covered = texels = cells = rects = small = 0;
    for (size_t g = 0; g < stage->GetGroupCount(); ++g) {
      RavelPipeline::RadLMGroup& group = *stage->GetLMGroup(static_cast<int>(g));
      CLightMapInfo& record = group.GetRecord();
      const int side = group.GetWidth();
      const float e = static_cast<float>(density.padding) / side;
      charts += group.GetCharts().size();
      maps += 1;
      texels += static_cast<double>(side) * side;
      const auto states = record.m_pPixelState->Lock();
      for (size_t i = 0; i < states.Count(); ++i) covered += states.Data()[i] != 0;
      for (const auto& chart : group.GetCharts()) {
        if (chart->m_bInCorner || chart->m_lightmapUVs.empty()) continue;
        VERTEX2D lo, hi;
        CoordBounds(chart->m_lightmapUVs, lo, hi);
        const double cell = static_cast<double>(hi.x - lo.x + e) * (hi.y - lo.y + e) * side * side;
        cells += cell;
        rects += static_cast<double>(hi.x - lo.x) * (hi.y - lo.y) * side * side;
        if (cell < 400) small += cell;
      }
    }
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  const double reference = kReferenceCpuSeconds * sceneTriangles / kReferenceTriangles;
  state.counters["triangles"] = sceneTriangles;
  state.counters["threads"] = threads;
  state.counters["map_size"] = density.mapSize;
  state.counters["charts"] = charts;
  state.counters["lightmaps"] = maps;
  state.counters["utilisation_pct"] = 100.0 * covered / texels;
  state.counters["cell_fill_pct"] = 100.0 * cells / texels;
  state.counters["rect_fill_pct"] = 100.0 * rects / texels;
  state.counters["small_cells_pct"] = 100.0 * small / texels;
  state.counters["unwrap_pack_cpu_s"] = times.unwrapPackCpu / runs;
  state.counters["unwrap_pack_wall_s"] = times.unwrapPackWall / runs;
  state.counters["fill_wall_s"] = times.fillWall / runs;
  state.counters["fill_cpu_s"] = times.fillCpu / runs;
  state.counters["models_wall_s"] = times.modelsWall / runs;
  state.counters["input_wall_s"] = totalWall / runs;
  state.counters["reference_cpu_s"] = reference;
  state.counters["ratio_to_reference"] = times.unwrapPackCpu / runs / reference;
  omp_set_num_threads(omp_get_num_procs());
}

// Triangles, threads (0: all), density of kDensities.
BENCHMARK(LightMapInput)
    ->Args({30000, 1, 3})
    ->Args({30000, 0, 3})
    ->Args({30000, 1, 1})
    ->Args({30000, 1, 0})
    ->Args({30000, 1, 4})
    ->Args({1000000, 1, 1})
    ->Args({1000000, 0, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// Small fittings of fine triangles (5 cm, baked into vertex colours), one
// geometry shared by one instance per 800 triangles of the building, placed
// on a grid over the rooms.
void AddFittings(SGNode& root, int buildingTriangles) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int t = 0; t < 100; ++t) {
    const float x = 0.06f * (t % 10), y = 0.06f * (t / 10);
    g->Vertices().insert(g->Vertices().end(), {{x, y, 1}, {x + 0.05f, y, 1}, {x, y + 0.05f, 1}});
  }
  g->Normals().assign(g->Vertices().size(), VERTEX3D(0, 0, 1));
  g->ReBuildBoundBox();
  for (int i = 0; i < buildingTriangles / 800; ++i)
    arch_test::AddPiece(root, g, MATH_LIB::Matrixd::translate(1.0f + 2.0f * (i % 100), 1.0f + 2.0f * (i / 100), 0));
}

// The whole input build (instances classified, lightmap groups unwrapped,
// packed and filled, vertex-colour groups indexed and sampled) of buildings
// that share their room kit's and fittings' geometries among ever more
// instances (100, 400 and 1,600 fittings), at
// three sizes four times apart. ratio_to_quarter is the wall time over that
// of the size before (goal: at most 5 for 4 times the instances); the goal
// for the whole build is 10 s at 1,280,000 triangles (taken as linear).
// Stage times beside it: unwrapping and packing, the texel fill, the
// models, and the vertex-colour input stage.
void InputScaling(benchmark::State& state) {
  Manager();
  static double previousWall = 0;
  const int triangles = static_cast<int>(state.range(0));
  double wall = 0, unwrapPack = 0, fill = 0, models = 0, colourWall = 0, renderables = 0, groups = 0, vertexGroups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    arch_test::Building building;
    ref_pointer<SceneData> scene = BuildingScene(triangles, kDensities[1], building);
    AddFittings(*scene->GetRoot(), triangles);
    renderables = building.renderables + triangles / 800;
    ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
    ref_pointer<RavelPipeline::CInputStageLM> lightmaps =
        new RavelPipeline::CInputStageLM(&scene->GetInputParam(), pipeline.get());
    ref_pointer<RavelPipeline::CInputStageVertexCo> colours =
        new RavelPipeline::CInputStageVertexCo(&scene->GetInputParam(), pipeline.get());
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    scene->PrepareNodeVec();
    if (lightmaps->AssignInstances(scene.get(), scene->GetInputParam()) != 0 || lightmaps->Run(0xF) != 0) {
      state.SkipWithError("input build failed");
      break;
    }
    const auto colourStart = std::chrono::steady_clock::now();
    if (colours->Run(0xF0F) != 0) {
      state.SkipWithError("input build failed");
      break;
    }
    const auto end = std::chrono::steady_clock::now();
    wall += std::chrono::duration<double>(end - start).count();
    colourWall += std::chrono::duration<double>(end - colourStart).count();
    unwrapPack += lightmaps->LastBuildTimes().unwrapPackWall;
    fill += lightmaps->LastBuildTimes().fillWall;
    models += lightmaps->LastBuildTimes().modelsWall;
    groups = static_cast<double>(lightmaps->GetGroupCount());
    vertexGroups = static_cast<double>(colours->GetGroupCount());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["triangles"] = triangles;
  state.counters["renderables"] = renderables;
  state.counters["lightmaps"] = groups;
  state.counters["vertex_groups"] = vertexGroups;
  state.counters["input_wall_s"] = wall / runs;
  state.counters["unwrap_pack_wall_s"] = unwrapPack / runs;
  state.counters["fill_wall_s"] = fill / runs;
  state.counters["models_wall_s"] = models / runs;
  state.counters["vertex_colour_wall_s"] = colourWall / runs;
  state.counters["goal_input_wall_s"] = 10.0 * triangles / 1280000.0;
  state.counters["ratio_to_quarter"] = previousWall > 0 ? wall / runs / previousWall : 0.0;
  previousWall = wall / runs;
}

BENCHMARK(InputScaling)->Arg(80000)->Arg(320000)->Arg(1280000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();


// ---- atlas fill on meshes and on the sample ----------------------------------------

// The lightmaps of a scene prepared at the 512 density, checked texel by
// texel: utilisation (covered texels over the texels of all maps), texels
// claimed twice or nearer than the padding to another chart, and the texel
// density reached over the one planned (100: as planned).
struct AtlasFill {
  double covered = 0, texels = 0, doubleCovered = 0, tooClose = 0, maps = 0, charts = 0, density = 0, cells = 0,
         rects = 0;
  double emptyPadding = 0, emptyInBox = 0, emptyTop = 0, emptyBetween = 0;  // see AtlasReport
  double planWall = 0, inputWall = 0;  // AssignInstances, and with Run
  RavelPipeline::InputBuildTimes times;
  bool ok = false;
};

AtlasFill MeasureAtlas(SceneData& scene, const Density& density) {
  AtlasFill out;
  scene.GetInputParam() =
      arch_test::ProfileLikeParams(*scene.GetRoot(), density.mapSize, density.padding, density.trianglesPerMap);
  const float planned = scene.GetInputParam().TexelArea;
  ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(&scene, nullptr, nullptr);
  ref_pointer<RavelPipeline::CInputStageLM> stage =
      new RavelPipeline::CInputStageLM(&scene.GetInputParam(), pipeline.get());
  const auto start = std::chrono::steady_clock::now();
  if (stage->AssignInstances(&scene, scene.GetInputParam()) != 0) return out;
  out.planWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (stage->Run(0xF) != 0) return out;
  out.inputWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.times = stage->LastBuildTimes();
  double surface = 0.0;
  for (size_t g = 0; g < stage->GetGroupCount(); ++g) {
    RavelPipeline::RadLMGroup& group = *stage->GetLMGroup(static_cast<int>(g));
    const int side = group.GetWidth();
    const arch_test::AtlasReport rep = arch_test::CheckAtlas(group.GetCharts(), group.GetRecord(), density.padding, 1e30f);
    out.covered += rep.covered;
    out.doubleCovered += rep.doubleCovered;
    out.tooClose += rep.tooClose;
    out.emptyPadding += rep.emptyPadding;
    out.emptyInBox += rep.emptyInBox;
    out.emptyTop += rep.emptyTop;
    out.emptyBetween += rep.emptyBetween;
    out.texels += static_cast<double>(side) * side;
    out.charts += group.GetCharts().size();
    out.maps += 1;
    for (const auto& chart : group.GetCharts())
      for (const auto& t : chart->m_triangles)  // turned in place: the area stays
        surface += 0.5 * ((t->m_corners[1] - t->m_corners[0]) ^ (t->m_corners[2] - t->m_corners[0])).length();
    const float e = static_cast<float>(density.padding) / side;
    for (const auto& chart : group.GetCharts()) {
      if (chart->m_bInCorner || chart->m_lightmapUVs.empty()) continue;
      VERTEX2D lo, hi;
      CoordBounds(chart->m_lightmapUVs, lo, hi);
      out.cells += static_cast<double>(hi.x - lo.x + e) * (hi.y - lo.y + e) * side * side;
      out.rects += static_cast<double>(hi.x - lo.x) * (hi.y - lo.y) * side * side;
    }
  }
  // Covered texels over those the planned texel area gives the surface.
  out.density = surface > 0 ? 100.0 * out.covered * planned / surface : 0.0;
  out.ok = true;
  return out;
}

void ReportAtlas(benchmark::State& state, const AtlasFill& a, double triangles) {
  state.counters["triangles"] = triangles;
  state.counters["lightmaps"] = a.maps;
  state.counters["charts"] = a.charts;
  state.counters["utilisation_pct"] = a.texels > 0 ? 100.0 * a.covered / a.texels : 0.0;
  state.counters["double_texels"] = a.doubleCovered;
  state.counters["too_close_texels"] = a.tooClose;
  state.counters["density_pct"] = a.density;
  state.counters["cell_fill_pct"] = a.texels > 0 ? 100.0 * a.cells / a.texels : 0.0;
  state.counters["rect_fill_pct"] = a.texels > 0 ? 100.0 * a.rects / a.texels : 0.0;
  state.counters["goal_pct"] = 80;
  // Where the empty texels are, in per cent of the maps.
  if (a.texels > 0) {
    state.counters["empty_padding_pct"] = 100.0 * a.emptyPadding / a.texels;
    state.counters["empty_in_box_pct"] = 100.0 * a.emptyInBox / a.texels;
    state.counters["empty_top_pct"] = 100.0 * a.emptyTop / a.texels;
    state.counters["empty_between_pct"] = 100.0 * a.emptyBetween / a.texels;
  }
}

// One generated mesh of the set alone in a scene, placed once.
void MeshAtlas(benchmark::State& state) {
  Manager();
  std::vector<mesh_test::NamedMesh> set = mesh_test::MeshSet();
  const mesh_test::NamedMesh& mesh = set[static_cast<size_t>(state.range(0))];
  state.SetLabel(mesh.name);
  AtlasFill fill;
  for (auto _ : state) {
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    arch_test::AddPiece(*scene->GetRoot(), mesh.geometry, MATH_LIB::Matrixd());
    fill = MeasureAtlas(*scene, kDensities[1]);
    if (!fill.ok) state.SkipWithError("input build failed");
  }
  ReportAtlas(state, fill, mesh.geometry->PrimitiveCount());
}
BENCHMARK(MeshAtlas)->DenseRange(0, 4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A one-piece height field of gw × gh quads 5 cm apart (two triangles each),
// rolling gently, as a terrain exported as one mesh: 708 × 708 quads are a
// million triangles in one geometry, which needs several lightmaps at the
// planned texel density.
ref_pointer<SGGeometryTri> OnePieceGrid(int gw, int gh) {
  constexpr float kSpacing = 0.05f;
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  const int row = gw + 1;
  for (int y = 0; y <= gh; ++y)
    for (int x = 0; x <= gw; ++x) {
      const float fx = x * kSpacing, fy = y * kSpacing;
      g->Vertices().push_back(VERTEX3D(fx, fy, 0.5f * std::sin(0.7f * fx) * std::cos(0.5f * fy)));
      g->Normals().push_back(VERTEX3D(0, 0, 1));
    }
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x) {
      const uint32_t i = static_cast<uint32_t>(y * row + x), r = static_cast<uint32_t>(row);
      g->Indices().insert(g->Indices().end(), {i, i + 1, i + r, i + r, i + 1, i + r + 1});
    }
  g->ReBuildBoundBox();
  return g;
}

// The one-piece grid of range(0) × range(0) quads alone in a scene: maps,
// utilisation, texel density reached and the wall time of the input build.
void OnePieceAtlas(benchmark::State& state) {
  Manager();
  const int side = static_cast<int>(state.range(0));
  ref_pointer<SGGeometryTri> grid = OnePieceGrid(side, side);
  AtlasFill fill;
  for (auto _ : state) {
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    arch_test::AddPiece(*scene->GetRoot(), grid, MATH_LIB::Matrixd());
    fill = MeasureAtlas(*scene, kDensities[1]);
    if (!fill.ok) state.SkipWithError("input build failed");
  }
  ReportAtlas(state, fill, 2.0 * side * side);
  state.counters["input_wall_s"] = fill.inputWall;
  state.counters["plan_wall_s"] = fill.planWall;
  state.counters["unwrap_pack_wall_s"] = fill.times.unwrapPackWall;
  state.counters["fill_wall_s"] = fill.times.fillWall;
}
BENCHMARK(OnePieceAtlas)->Arg(708)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The atlas of each mesh alone, as MeshAtlas, for a second set of meshes
// that are no grids of quads (HeldOutTestScenes.h: scans, decimated and
// subdivided meshes, turned profiles closed by fans, split and unwelded
// vertices).
void HeldOutAtlas(benchmark::State& state) {
  Manager();
  static const std::vector<mesh_test::NamedMesh> set = held_out::HeldOutSet();
  const mesh_test::NamedMesh& mesh = set[static_cast<size_t>(state.range(0))];
  state.SetLabel(mesh.name);
  AtlasFill fill;
  double seconds = 0.0;
  for (auto _ : state) {
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    arch_test::AddPiece(*scene->GetRoot(), mesh.geometry, MATH_LIB::Matrixd());
    const auto start = std::chrono::steady_clock::now();
    fill = MeasureAtlas(*scene, kDensities[1]);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!fill.ok) state.SkipWithError("input build failed");
  }
  ReportAtlas(state, fill, mesh.geometry->PrimitiveCount());
  state.counters["input_s"] = seconds;
}
BENCHMARK(HeldOutAtlas)->DenseRange(0, 7)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A scanned statue of range(0) cells about its body (860: about a million
// irregular triangles; the held-out statue has 200) beside that statue in
// the same run: input_s of both, and the ratios of their triangles and of
// their times (near linear: time_ratio about triangles_ratio).
void LargeStatue(benchmark::State& state) {
  Manager();
  const ref_pointer<SGGeometryTri> small = held_out::Statue(), large = held_out::Statue(static_cast<int>(state.range(0)));
  auto input = [](const ref_pointer<SGGeometryTri>& mesh) {
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    arch_test::AddPiece(*scene->GetRoot(), mesh, MATH_LIB::Matrixd());
    return MeasureAtlas(*scene, kDensities[1]);
  };
  AtlasFill reference, fill;
  for (auto _ : state) {
    reference = input(small);
    fill = input(large);
    if (!fill.ok || !reference.ok) state.SkipWithError("input build failed");
  }
  const double triangles = large->PrimitiveCount(), referenceTriangles = small->PrimitiveCount();
  ReportAtlas(state, fill, triangles);
  state.counters["input_s"] = fill.inputWall;
  state.counters["unwrap_pack_wall_s"] = fill.times.unwrapPackWall;
  state.counters["reference_triangles"] = referenceTriangles;
  state.counters["reference_input_s"] = reference.inputWall;
  state.counters["triangles_ratio"] = triangles / referenceTriangles;
  state.counters["time_ratio"] = reference.inputWall > 0 ? fill.inputWall / reference.inputWall : 0.0;
  state.counters["over_linear"] =
      reference.inputWall > 0 ? fill.inputWall / reference.inputWall / (triangles / referenceTriangles) : 0.0;
}
BENCHMARK(LargeStatue)->Arg(860)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Other architecture, each scene at the bake profile's densities (map size,
// padding and triangles per map of kDensities 0, 1 and 3): a hall of a few
// large walls and many small turned pieces, a town of turned houses, a room
// with thin mouldings.
void ArchAtlas(benchmark::State& state) {
  Manager();
  static const char* const kNames[] = {"hall", "town", "moulded room"};
  const int scene = static_cast<int>(state.range(0));
  const Density& density = kDensities[state.range(1)];
  state.SetLabel(std::string(kNames[scene]) + " " + std::to_string(density.mapSize));
  AtlasFill fill;
  arch_test::Building building;
  for (auto _ : state) {
    ref_pointer<SceneData> root = new SceneData(nullptr, nullptr);
    root->GetRoot()->ClearChildren();
    building = scene == 0 ? arch_test::BuildHall() : scene == 1 ? arch_test::BuildTown() : arch_test::BuildMouldedRoom();
    root->GetRoot()->AddChild(building.root);
    fill = MeasureAtlas(*root, density);
    if (!fill.ok) state.SkipWithError("input build failed");
  }
  ReportAtlas(state, fill, building.triangles);
}
BENCHMARK(ArchAtlas)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 3}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

#ifdef TIRVANE_SAMPLE_SCENE
// The bundled sample house (built with the program; skipped where it is not).
void SampleAtlas(benchmark::State& state) {
  Manager();
  static TirvaneEngineAPI::iTirvaneEngine* root = InitGlobalEngineObject(nullptr);
  AtlasFill fill;
  double triangles = 0;
  for (auto _ : state) {
    ref_pointer<TirvaneEngineAPI::IScene> loaded = root ? root->CreateScene(nullptr) : nullptr;
    SceneData* scene = dynamic_cast<SceneData*>(loaded.get());
    bool noView = false;
    if (!scene || scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) {
      state.SkipWithError("the sample scene could not be read (build the program's sample first)");
      break;
    }
    SGRenIncCollector collector(2);
    scene->GetRoot()->accept(collector);
    triangles = collector.m_iTotalTriangles;
    fill = MeasureAtlas(*scene, kDensities[1]);
    if (!fill.ok) state.SkipWithError("input build failed");
  }
  ReportAtlas(state, fill, triangles);
}
BENCHMARK(SampleAtlas)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
#endif

}  // namespace

TIRVANE_BENCHMARK_MAIN()
