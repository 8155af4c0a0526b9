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
  return std::max(static_cast<size_t>(BatchChunk(batchSize, processors)), kMinClaimRecords);
}

}  // namespace TirvaneEngineAPI
