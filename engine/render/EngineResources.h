#pragma once
// Resources compiled into the engine library (images now, effect sources
// later), looked up by type and id as the engine's code names them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct EmbeddedResource {
  const char* type;  // "BITMAP", "PNG", ...
  int id;
  const unsigned char* bytes;
  size_t size;
};

// The bytes of a resource; an empty span when the library has none of that
// type and id. The bytes live as long as the library.
std::span<const unsigned char> FindEngineResource(std::string_view type, int id);
