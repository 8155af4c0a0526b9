#include "render/EngineResources.h"

extern const EmbeddedResource kEmbeddedResources[];
extern const size_t kEmbeddedResourceCount;

std::span<const unsigned char> FindEngineResource(std::string_view type, int id) {
  for (size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    const EmbeddedResource& r = kEmbeddedResources[i];
    if (r.id == id && type == r.type) return {r.bytes, r.size};
  }
  return {};
}
