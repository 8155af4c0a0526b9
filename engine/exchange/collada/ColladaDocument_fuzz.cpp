// Fuzz target for the COLLADA document model: any input either is refused
// with a message, or reads into a document that writes out and reads back
// to the same text, and whose groups triangulate and whose nodes compose
// their transforms. Anything else (a crash, a sanitizer report, a refused
// written document, a written document that changes) is a find.

#include <cstdint>
#include <string>

#include "ColladaDocument.h"
#include "ColladaReader.h"
#include "ColladaWriter.h"

namespace {

void Exercise(const Collada::Document& doc) {
  for (const Collada::Geometry& g : doc.geometries) {
    for (const Collada::Primitives& prim : g.mesh.primitives) {
      const std::vector<uint32_t> corners = Collada::TriangleCorners(prim);
      if (corners.size() % (3 * prim.Stride()) != 0) __builtin_trap();
      for (const Collada::ResolvedInput& in : Collada::ResolveInputs(g.mesh, prim)) {
        if (!in.source) __builtin_trap();  // the reader checks every input's source
      }
    }
  }
  for (const Collada::Node& n : doc.libraryNodes) (void)n.LocalMatrix();
  for (const Collada::VisualScene& s : doc.visualScenes) {
    for (const Collada::Node& n : s.nodes) (void)n.LocalMatrix();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Collada::Document doc;
  std::string error;
  if (!Collada::ReadBuffer(data, size, doc, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  Exercise(doc);
  std::string first, second;
  if (!Collada::WriteString(doc, first, error)) __builtin_trap();
  Collada::Document again;
  if (!Collada::ReadBuffer(first.data(), first.size(), again, error)) __builtin_trap();
  if (!Collada::WriteString(again, second, error) || second != first) __builtin_trap();
  return 0;
}
