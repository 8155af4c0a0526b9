#include "HemisphereSampling.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "platform/Random.h"

namespace {

VERTEX3D Unit(float x, float y, float z) {
  VERTEX3D v(x, y, z);
  v.normalize();
  return v;
}

VERTEX3D Tangent(float theta, float phi) {
  return VERTEX3D(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
}

TEST(HemisphereSampleSet, BuildKeepsOrRebuildsItsTables) {
  HemisphereSampleSet set;
  VERTEX3D out;
  EXPECT_FALSE(set.IsBuilt());
  const VERTEX3D n = Unit(0, 3, 4);
  set.Direction(out, VERTEX3D(0, 3, 4), 5);  // before any build: the normal
  EXPECT_EQ(out, n);

  ASSERT_TRUE(set.Build(64));
  EXPECT_TRUE(set.IsBuilt());
  const std::vector<float> polar(set.Polar(7), set.Polar(7) + 64);
  ASSERT_TRUE(set.Build(64));
  EXPECT_EQ(std::vector<float>(set.Polar(7), set.Polar(7) + 64), polar);

  testing::internal::CaptureStdout();
  EXPECT_FALSE(set.Build(100));  // no stored point set of 100
  EXPECT_FALSE(set.Build(0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("100"), std::string::npos);
  EXPECT_EQ(set.Count(), 64);
  EXPECT_EQ(std::vector<float>(set.Polar(7), set.Polar(7) + 64), polar);

  ASSERT_TRUE(set.Build(16));
  EXPECT_EQ(set.Count(), 16);
  // Copies are jittered apart, each within its bounds around the same set.
  bool differ = false;
  for (int t = 1; t < HemisphereSampleSet::kCopies; ++t) differ = differ || set.Polar(t)[3] != set.Polar(0)[3];
  EXPECT_TRUE(differ);
  for (int t = 0; t < HemisphereSampleSet::kCopies; ++t)
    for (int j = 0; j < 16; ++j) {
      EXPECT_GE(set.Polar(t)[j], 0.0f);
      EXPECT_LE(set.Polar(t)[j], 1.5707964f);
    }
}

TEST(HemisphereSampleSet, DirectionTakesTheSampleIndexModuloTheCount) {
  HemisphereSampleSet set;
  ASSERT_TRUE(set.Build(32));
  const VERTEX3D up(0, 0, 1);
  for (int i : {2, 32 + 2, 3 * 32 + 2}) {
    VERTEX3D out;
    set.Direction(out, up, i);
    // For the +z normal the direction is the tangent-space one of sample 2
    // of some copy.
    bool matches = false;
    for (int t = 0; t < HemisphereSampleSet::kCopies && !matches; ++t) {
      const VERTEX3D d = Tangent(set.Polar(t)[2], set.Azimuth(t)[2]);
      matches = (d - out).length() < 1e-5f;
    }
    EXPECT_TRUE(matches) << i;
  }
}

// A frame built once per normal turns every direction as a turn built for
// that direction alone would: sample i of some copy, turned from +z onto the
// normal and kept above the surface.
TEST(HemisphereSampleSet, AFrameTurnsEachDirectionAsItsOwnTurnWould) {
  HemisphereSampleSet set;
  ASSERT_TRUE(set.Build(64));
  const VERTEX3D normals[] = {Unit(0, 0, 1), Unit(0, 0, -1), Unit(1, 0, 0), Unit(0.3f, -0.5f, 0.8f),
                              Unit(0.05f, 0, 1), Unit(-0.7f, 0.7f, -0.1f)};
  for (const VERTEX3D& n : normals) {
    const HemisphereFrame frame(n);
    const MATH_LIB::Matrixd turn = MATH_LIB::Matrixd::rotate(VERTEX3D(0, 0, 1), n);
    for (int i = 0; i < 64; ++i) {
      VERTEX3D out;
      set.Direction(out, frame, i);
      bool matches = false;
      for (int t = 0; t < HemisphereSampleSet::kCopies && !matches; ++t) {
        VERTEX3D d = Tangent(set.Polar(t)[i], set.Azimuth(t)[i]) * turn;
        if (d * n < 0.0f) d = -d;
        d.normalize();
        matches = (d - out).length() < 1e-5f;
      }
      EXPECT_TRUE(matches) << "normal " << n.x << " " << n.y << " " << n.z << " sample " << i;
    }
  }
}

// A run of directions is the run of single directions, bit for bit, with
// the same copy choices: over a whole cycle of the thread's cursor (kCopies
// calls bring it back where it was), from a start that wraps past the count.
TEST(HemisphereSampleSet, ARunOfDirectionsIsTheSingleDirectionsBitForBit) {
  HemisphereSampleSet set;
  ASSERT_TRUE(set.Build(64));
  for (const VERTEX3D& n : {Unit(0, 0, 1), Unit(0.3f, -0.5f, 0.8f), Unit(-0.7f, 0.7f, -0.1f)}) {
    const HemisphereFrame frame(n);
    for (int first : {0, 37, -5}) {
      std::vector<VERTEX3D> run(HemisphereSampleSet::kCopies);
      set.Directions(run.data(), frame, first, HemisphereSampleSet::kCopies);
      for (int k = 0; k < HemisphereSampleSet::kCopies; ++k) {
        VERTEX3D one;
        set.Direction(one, frame, first + k);
        ASSERT_EQ(std::memcmp(&one, &run[k], sizeof(VERTEX3D)), 0) << "start " << first << " sample " << k;
      }
    }
  }
}

// The segments' ends through the normal's basis are the frame's run of
// directions turned about the normal, with the same copy choices: each
// direction at the same angle to the normal and to every other direction
// as the frame's, and the run leaves the thread's cursor where the frame's
// run does; for a normal with z >= 0 they are the frame's directions
// themselves. Also at the poles, where the basis changes side.
TEST(HemisphereSampleSet, TheBasisEndsAreTheFrameDirectionsTurnedAboutTheNormal) {
  HemisphereSampleSet set;
  ASSERT_TRUE(set.Build(64));
  const VERTEX3D origin(2.0f, -1.0f, 0.5f);
  constexpr float kLength = 3.0f;
  constexpr int kRun = 64;
  for (const VERTEX3D& n : {Unit(0, 0, 1), Unit(0, 0, -1), Unit(1, 0, 0), Unit(0.3f, -0.5f, 0.8f),
                            Unit(0.01f, 0.02f, -1), Unit(-0.7f, 0.7f, -0.1f)}) {
    SCOPED_TRACE(testing::Message() << "normal " << n.x << " " << n.y << " " << n.z);
    const HemisphereBasis basis(n);
    EXPECT_NEAR((basis.tangent ^ basis.bitangent) * n, 1.0f, 1e-5f);
    for (int first : {0, 37}) {
      VERTEX3D frame[kRun], ends[kRun], after[2];
      set.Directions(frame, HemisphereFrame(n), first, kRun);
      set.Directions(&after[0], HemisphereFrame(n), 0, 1);
      // The same cursor start for the basis run: a whole cycle of choices
      // less the two runs above brings it back.
      set.Directions(ends, HemisphereFrame(n), 0, HemisphereSampleSet::kCopies - kRun - 1);
      set.Ends(ends, origin, kLength, basis, first, kRun);
      set.Directions(&after[1], HemisphereFrame(n), 0, 1);
      EXPECT_EQ(std::memcmp(&after[0], &after[1], sizeof(VERTEX3D)), 0) << "the cursor after the run";
      VERTEX3D d[kRun];
      for (int k = 0; k < kRun; ++k) {
        d[k] = (ends[k] - origin) / kLength;
        EXPECT_NEAR(d[k].length(), 1.0f, 1e-5f) << k;
        EXPECT_NEAR(d[k] * n, frame[k] * n, 1e-5f) << k;
        // Above the horizon the basis is the frame's shortest turn itself.
        if (n.z >= 0.0f) {
          EXPECT_LT((d[k] - frame[k]).length(), 2e-5f) << k;
        }
      }
      for (int a = 0; a < kRun; ++a)
        for (int b = a + 1; b < kRun; ++b) ASSERT_NEAR(d[a] * d[b], frame[a] * frame[b], 2e-5f) << a << " " << b;
    }
  }
  // Before a build every end lies along the normal.
  HemisphereSampleSet empty;
  VERTEX3D end;
  empty.Ends(&end, origin, kLength, HemisphereBasis(Unit(0, 1, 0)), 0, 1);
  EXPECT_LT((end - (origin + VERTEX3D(0, kLength, 0))).length(), 1e-5f);
}

// Every generator, over several normals: unit (or nearly, where the
// generator does not normalise) and never below the surface; the mean
// cosine tells the distribution.
TEST(HemisphereDirections, StayAboveTheSurfaceWithTheirMeanCosine) {
  HemisphereSampleSet set;
  ASSERT_TRUE(set.Build(256));
  using Generator = std::function<VERTEX3D(const VERTEX3D&, int)>;
  const struct {
    const char* name;
    Generator generate;
    double meanCos;
    double tolerance;
  } generators[] = {
      {"sample set (uniform polar angle)",
       [&](const VERTEX3D& n, int i) { VERTEX3D o; return set.Direction(o, n, i); }, 2.0 / std::numbers::pi, 0.01},
      {"random (density ~ cos)", [](const VERTEX3D& n, int) { VERTEX3D o; return RandomHemisphereDirection(o, n); },
       std::numbers::pi / 4, 0.02},
      {"stratified uniform", [](const VERTEX3D& n, int) { VERTEX3D o; return StratifiedUniformDirection(o, n, 16); },
       0.5, 0.02},
      {"stratified cosine", [](const VERTEX3D& n, int) { VERTEX3D o; return StratifiedCosineDirection(o, n, 16); },
       2.0 / 3.0, 0.02},
  };
  const VERTEX3D normals[] = {Unit(0, 0, 1), Unit(0, 0, -1), Unit(1, 0, 0), Unit(0.3f, -0.5f, 0.8f),
                              Unit(0.05f, 0, 1)};
  SeedRand(7);
  constexpr int kSamples = 4096;
  for (const auto& g : generators)
    for (const VERTEX3D& n : normals) {
      double sumCos = 0.0;
      float worstLength = 0.0f, lowestCos = 1.0f;
      for (int i = 0; i < kSamples; ++i) {
        const VERTEX3D d = g.generate(n, i);
        worstLength = std::max(worstLength, std::fabs(d.length() - 1.0f));
        lowestCos = std::min(lowestCos, d * n);
        sumCos += d * n;
      }
      EXPECT_LT(worstLength, 1e-4f) << g.name;
      EXPECT_GE(lowestCos, -1e-6f) << g.name;
      EXPECT_NEAR(sumCos / kSamples, g.meanCos, g.tolerance) << g.name << " normal " << n.x << " " << n.y << " " << n.z;
    }
}

TEST(HemisphereDirections, StratifiedSetsUseSqrtNStrataPerAxis) {
  // The stratified coordinate (cos² for the cosine variant, cos for the
  // uniform one) is cell + offset, both in steps of 1 / (1000 s) for s
  // strata per axis.
  const struct {
    int n, strata;
    bool cosine;
  } cases[] = {{16, 4, true}, {15, 3, true}, {17, 4, false}, {1, 1, false}, {0, 1, true}};
  const VERTEX3D up(0, 0, 1);
  SeedRand(3);
  for (const auto& c : cases) {
    double worst = 0.0;
    for (int i = 0; i < 200; ++i) {
      VERTEX3D d;
      if (c.cosine) StratifiedCosineDirection(d, up, c.n);
      else StratifiedUniformDirection(d, up, c.n);
      const double x = c.cosine ? double{d.z} * d.z : double{d.z};
      const double steps = x * 1000.0 * c.strata;
      worst = std::max(worst, std::fabs(steps - std::round(steps)));
    }
    EXPECT_LT(worst, 0.02) << c.n;
  }
}

TEST(HemisphereSampleSet, AnyNumberOfThreadsQueriesAtOnce) {
  HemisphereSampleSet set;
  ASSERT_TRUE(set.Build(48));
  const int threads = std::max(64, 2 * omp_get_max_threads());
  int bad = 0;
#pragma omp parallel for num_threads(threads) reduction(+ : bad) schedule(static, 1)
  for (int i = 0; i < threads * 200; ++i) {
    VERTEX3D d;
    set.Direction(d, VERTEX3D(0, 1, 0), i);
    if (std::fabs(d.length() - 1.0f) > 1e-4f || d.y < 0.0f) ++bad;
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
