// Import of a model archive of an architectural model: a generated archive
// of 1,280,000 triangles (the walk's large model: textured meshes, each
// placed by its own node, with a KML start view), imported into engine
// objects beside merely unpacking the same archive into memory and parsing
// its XML entries, and (where libassimp-dev is installed) beside a reference
// model reader that unpacks the archive's COLLADA document and reads it into
// its own scene, in the same process. The generator is the project's
// test-data script.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "KmzArchive.h"
#include "ModelArchiveImporter.h"
#include "root/TirvaneEngine.h"
#include "foundation/core/MemManager.h"
#include "platform/Paths.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "testing/BenchmarkTimes.h"

#ifdef TIRVANE_REFERENCE_READER
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

extern char** environ;

namespace {

std::string Folder() {
  static const std::string folder = [] {
    std::string f = GetTempFolder() + "kmz-bench-XXXXXX";
    return mkdtemp(f.data()) ? f + "/" : std::string("./");
  }();
  return folder;
}

const std::string& LargeArchive() {
  static const std::string path = [] {
    const std::string file = Folder() + "large.kmz";
    std::vector<std::string> args = {TIRVANE_PYTHON, TIRVANE_KMZ_GENERATOR, "--large", file, "--triangles", "1280000"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    if (status != 0) std::fprintf(stderr, "the archive generator failed\n");
    return file;
  }();
  return path;
}

CMemManager* Memory() {
  static TirvaneEngineAPI::iTirvaneEngine* engine = [] {
    setenv("TMPDIR", Folder().c_str(), 1);
    return InitGlobalEngineObject(nullptr);
  }();
  return engine ? engine->GetMemManager() : nullptr;
}

void UnzipAndParse(benchmark::State& state) {
  const std::string& path = LargeArchive();
  size_t bytes = 0;
  for (auto _ : state) {
    KmzArchive archive;
    std::string error;
    if (!archive.Open(path, error)) state.SkipWithError(error.c_str());
    bytes = 0;
    for (size_t i = 0; i < archive.Entries().size(); ++i) {
      KmzData data;
      if (!archive.Read(i, data, error)) state.SkipWithError(error.c_str());
      bytes += data.size;
      const std::string& name = archive.Entries()[i].name;
      if (name.ends_with(".dae") || name.ends_with(".kml")) {
        pugi::xml_document xml;
        if (!xml.load_buffer_inplace(data.bytes.get(), data.size)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(xml.first_child());
      }
    }
  }
  state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["archive MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

void ImportArchive(benchmark::State& state) {
  const std::string& path = LargeArchive();
  CMemManager* memory = Memory();
  long triangles = 0;
  for (auto _ : state) {
    auto importer = std::make_unique<ModelArchiveImporter>(nullptr, memory, false);
    if (!importer->Load(path)) state.SkipWithError(importer->Error().c_str());
    state.PauseTiming();
    triangles = 0;
    for (const auto& [id, entry] : importer->Geometries()) {
      for (const auto& [index, g] : entry.front) triangles += g->PrimitiveCount();
    }
    importer.reset();  // the tree is released outside the timing
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

#ifdef TIRVANE_REFERENCE_READER
// The reference: the archive's COLLADA document unpacked and read, its
// polygons triangulated (what the import does too); pictures are not read.
void ReferenceReader(benchmark::State& state) {
  const std::string& path = LargeArchive();
  long triangles = 0;
  for (auto _ : state) {
    KmzArchive archive;
    std::string error;
    if (!archive.Open(path, error)) state.SkipWithError(error.c_str());
    for (size_t i = 0; i < archive.Entries().size(); ++i) {
      if (!archive.Entries()[i].name.ends_with(".dae")) continue;
      KmzData data;
      if (!archive.Read(i, data, error)) state.SkipWithError(error.c_str());
      Assimp::Importer reader;
      const aiScene* scene = reader.ReadFileFromMemory(data.bytes.get(), data.size, aiProcess_Triangulate, "dae");
      if (!scene) {
        state.SkipWithError(reader.GetErrorString());
        break;
      }
      state.PauseTiming();
      triangles = 0;
      for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
      state.ResumeTiming();
    }
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(ReferenceReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

BENCHMARK(UnzipAndParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ImportArchive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  RestartWithPassiveOpenMPWait(argv);
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (const double r = reporter.Ratio("ImportArchive", "UnzipAndParse")) {
    std::printf("import / (unzip + XML parse): %.2f\n", r);
  }
  if (const double r = reporter.Ratio("ImportArchive", "ReferenceReader")) {
    std::printf("import / reference reader: %.2f (goal <= 3)\n", r);
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
