// Writing a viewer package of 40 MiB of files (through the fixed copy buffer,
// into a temporary file that is synced and renamed) beside copying the same
// files with std::filesystem (no sync) in the same process; prints the ratio
// of the two.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/ViewerPackage.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kFileBytes = 16u << 20;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = GetTempFolder() + "package-bench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern + "/" : GetTempFolder();
  }();
  return folder;
}

const std::vector<ViewerPackage::PackSource>& Sources() {
  static const std::vector<ViewerPackage::PackSource> sources = [] {
    std::vector<ViewerPackage::PackSource> list;
    const char* names[] = {"strell", "vantor", "libCorvex.so", "libHestra.so", "tour.kqv"};
    for (size_t k = 0; k < 5; ++k) {
      const std::string path = Folder() + names[k];
      std::ofstream(path, std::ios::binary) << std::string(k == 0 ? 4096 : kFileBytes / 4 * k, char('a' + k));
      list.push_back({names[k], path});
    }
    return list;
  }();
  return sources;
}

int64_t SourceBytes() {
  int64_t total = 0;
  for (const auto& s : Sources()) total += static_cast<int64_t>(fs::file_size(s.path));
  return total;
}

// Mean seconds per run of each benchmark.
double g_packSeconds = 0, g_copySeconds = 0;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WritePackage(benchmark::State& state) {
  std::string message;
  double total = 0;
  for (auto _ : state) {
    total += Seconds([&] {
      if (!ViewerPackage::WritePackage(Sources(), Folder() + "package", message)) state.SkipWithError(message.c_str());
    });
  }
  g_packSeconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * SourceBytes());
}

void CopyFiles(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    total += Seconds([&] {
      for (size_t k = 0; k < Sources().size(); ++k)
        fs::copy_file(Sources()[k].path, Folder() + "copy" + std::to_string(k), fs::copy_options::overwrite_existing);
    });
  }
  g_copySeconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * SourceBytes());
}

BENCHMARK(WritePackage)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_copySeconds > 0)
    std::printf("package write / plain copy of the same files: %.2f\n", g_packSeconds / g_copySeconds);
  fs::remove_all(Folder());
  return 0;
}
