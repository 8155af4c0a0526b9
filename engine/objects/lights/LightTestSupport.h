#pragma once
// Fixtures of the lights' tests: boxes of triangles to cast shadows, small
// luminaires, colour checks.

#include <gtest/gtest.h>

#include "objects/ies/IesLuminaire.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace lights_test {

inline void ExpectPixel(const PixelFloat& got, const PixelFloat& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
  EXPECT_NEAR(got.a, want.a, tolerance) << what;
}

inline PixelFloat Grey(float v) { return PixelFloat(v, v, v, v); }

// A closed box of twelve opaque triangles.
inline ref_pointer<SGRenderable> Box(VERTEX3D lo, VERTEX3D hi) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int i = 0; i < 8; ++i)
    g->Vertices().push_back(VERTEX3D(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  g->Indices() = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  g->ReBuildBoundBox();
  return new SGRenderable(g.get(), nullptr);
}

// A downlight: full light straight down, half at the horizon, none up;
// the same all round.
inline ref_pointer<IesLuminaire> Downlight(const std::string& path = "down.ies") {
  ref_pointer<IesLuminaire> l = new IesLuminaire();
  l->SetStoredDistribution(path, {0.0f, 90.0f, 180.0f}, 3, {0.0f}, 1, 100.0f, {{1.0f, 0.5f, 0.0f}});
  return l;
}

// Full light at the horizon towards +X of the luminaire (and -X), none
// towards +Y or -Y.
inline ref_pointer<IesLuminaire> SideBeam() {
  ref_pointer<IesLuminaire> l = new IesLuminaire();
  l->SetStoredDistribution("side.ies", {0.0f, 90.0f, 180.0f}, 3, {0.0f, 90.0f, 180.0f, 270.0f}, 4, 100.0f,
                           {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
  return l;
}

}  // namespace lights_test

#include <vector>

#include "scenegraph/FakeScene.h"

namespace lights_test {

// Keeps every change word it is told.
class RecordingScene : public FakeScene {
 public:
  void Notify(DWORD flags) override { notices.push_back(flags); }
  std::vector<DWORD> notices;
};

}  // namespace lights_test
