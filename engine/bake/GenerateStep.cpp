#include "GenerateStep.h"

#include <algorithm>

namespace TirvaneEngineAPI {

double BatchLimit(BatchRule rule, float seconds, int processors, double cost) {
  const double s = seconds;
  const double p = std::max(processors, 1);
  const double c = std::max(cost, 1.0);
  switch (rule) {
    case BatchRule::kDirectLight: return s * 10240.0 * p / c;
    case BatchRule::kEdgeFilter: return s * 1024.0 * p / c;
    case BatchRule::kAmbientOcclusion: return p * s * 61440.0 / c;
    case BatchRule::kAreaLight: return p * s * 30720.0 / c;
    case BatchRule::kPathTrace: return p * s * 30720.0 / c;
    case BatchRule::kRadiosity: return s * 30720.0 / c;
    case BatchRule::kSunLight: return p * 102400.0;
  }
  return 1.0;
}

int BatchChunk(size_t batchSize, int processors) {
  const size_t chunk = batchSize / static_cast<size_t>(std::max(processors, 1)) / 10;
  return static_cast<int>(std::max<size_t>(chunk, 1));
}

size_t ClaimChunk(size_t batchSize, int processors) {
  // A batch too small for four rounds of cache lines on every processor
  // holds costly records (the stages' limits give cheap ones by the
  // thousand): a quarter of a processor's share at a time, so that no
  // thread is left with a long run of them while the others wait.
  const size_t rounds = 4 * static_cast<size_t>(std::max(processors, 1));
  const size_t quarter = std::max<size_t>((batchSize + rounds - 1) / rounds, 1);
  return std::max(static_cast<size_t>(BatchChunk(batchSize, processors)), std::min(kMinClaimRecords, quarter));
}

}  // namespace TirvaneEngineAPI
