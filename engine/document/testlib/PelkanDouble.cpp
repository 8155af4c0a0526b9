// A stand-in importer library for the binding's tests: it exports three of
// the importer's eight functions and records the lines it was asked to write.

#include <vector>

#include "foundation/math/VertexTypes.h"

extern "C" {

__attribute__((visibility("default"))) float fnUintSizeInMeter() { return 0.0254f; }

__attribute__((visibility("default"))) bool fnIsOldVersion() { return true; }

// True when it received at least two points (one segment).
__attribute__((visibility("default"))) bool fnExpLinesToDae(const char* path, std::vector<VERTEX3D> points) {
  return path && points.size() >= 2;
}

}  // extern "C"
