// The light each kind sends to a surface point, its shadows, and the area
// light's radiance samples.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "lightmap/rays/SGIntersectorKD.h"
#include "objects/lights/LightSources.h"
#include "objects/lights/LightTestSupport.h"
#include "scenegraph/FakeScene.h"

namespace {

using namespace lights_test;

constexpr float kPi = 3.14159265f;
const PixelFloat kWhite(1, 1, 1, 1);
const VERTEX3D kUp(0, 0, 1), kDown(0, 0, -1);

struct Case {
  const char* name;
  std::function<ref_pointer<Local_LightSource>()> light;
  VERTEX3D point, normal;
  float backFaceWeight;
  PixelFloat expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ref_pointer<Local_LightSource> light = c.light();
    light->Update(false);
    const PixelFloat got = light->CalculateLight(c.point, c.normal, c.backFaceWeight, nullptr);
    ExpectPixel(got, c.expected, 1e-4f, c.name);
    EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.a)) << c.name;
  }
}

// Range 10 at the origin, white, intensity 1.
ref_pointer<Local_LightSource> Point(float range = 10, float attenuation = 0, float intensity = 1,
                                     PixelFloat colour = kWhite) {
  return new LightSource_Point(VERTEX3D(0, 0, 0), colour, range, attenuation, 1, intensity);
}

TEST(PointLight, FollowsDistanceRangeAngleAndBackFaces) {
  const VERTEX3D below(0, 0, -5);
  RunCases({
      {"distance 5 facing the light", [] { return Point(); }, below, kUp, 1, Grey(1.6667f)},
      {"at the range", [] { return Point(); }, VERTEX3D(0, 0, -10), kUp, 1, Grey(0)},
      {"beyond the range", [] { return Point(); }, VERTEX3D(0, 0, -12), kUp, 1, Grey(0)},
      {"at 60 degrees", [] { return Point(); }, below, VERTEX3D(0, std::sin(kPi / 3), 0.5f), 1, Grey(0.8333f)},
      {"behind, weight 1", [] { return Point(); }, below, kDown, 1, Grey(0)},
      {"behind, weight 0.25", [] { return Point(); }, below, kDown, 0.25f, Grey(1.6667f * 0.75f)},
      {"attenuation 1", [] { return Point(10, 1); }, below, kUp, 1, Grey(0.0943396f)},
      {"colour and intensity", [] { return Point(10, 0, 2, PixelFloat(1, 0.5f, 0, 1)); }, below, kUp, 1,
       PixelFloat(3.3333f, 1.6667f, 0, 3.3333f)},
      // Degenerate settings give the nearest sensible light.
      {"zero range", [] { return Point(0); }, below, kUp, 1, Grey(0)},
      {"on the light", [] { return Point(); }, VERTEX3D(0, 0, 0), kUp, 1, Grey(0)},
      {"negative attenuation counts as none", [] { return Point(10, -0.06f); }, below, kUp, 1, Grey(1.6667f)},
      {"intensity not a number", [] { return Point(10, 0, NAN); }, below, kUp, 1, Grey(0)},
  });
}

// At (0, 0, 10) pointing down, range 20, cones pi/2 and pi/4, white.
ref_pointer<Local_LightSource> Spot(float outer = kPi / 2, float inner = kPi / 4, float falloff = 1) {
  return new LightSource_Spot(VERTEX3D(0, 0, 10), kDown, kWhite, 20, outer, inner, falloff, 0, 1, 1);
}

TEST(SpotLight, ConeEdgeFalloffAndDegenerateCones) {
  const VERTEX3D axis(0, 0, 0);
  RunCases({
      // On the axis t1 = 1 - cos(pi/4) exceeds t2, so the factor is above 1.
      {"on the axis", [] { return Spot(); }, axis, kUp, 1, Grey(2.25192f)},
      {"on the axis, falloff 2", [] { return Spot(kPi / 2, kPi / 4, 2); }, axis, kUp, 1, Grey(3.04269f)},
      {"in the soft edge", [] { return Spot(); }, VERTEX3D(8, 0, 0), kUp, 1, Grey(0.318574f)},
      {"outside the cone", [] { return Spot(); }, VERTEX3D(12, 0, 0), kUp, 1, Grey(0)},
      {"beyond the range", [] { return Spot(); }, VERTEX3D(0, 0, -11), kUp, 1, Grey(0)},
      {"behind, weight 1", [] { return Spot(); }, axis, kDown, 1, Grey(0)},
      {"behind, weight 0.25", [] { return Spot(); }, axis, kDown, 0.25f, Grey(2.25192f * 0.75f)},
      // Without a band between the cones the spot is lit evenly inside.
      {"equal cones", [] { return Spot(kPi / 2, kPi / 2); }, axis, kUp, 1, Grey(1.6667f)},
      {"inner cone wider", [] { return Spot(kPi / 2, kPi); }, VERTEX3D(8, 0, 0), kUp, 1,
       Grey(1.0f / 0.3f * (20 - std::sqrt(164.0f)) / 20 * (10 / std::sqrt(164.0f)))},
      {"zero range", [] { return new LightSource_Spot(VERTEX3D(0, 0, 10), kDown, kWhite, 0, 1, 0.5f, 1, 0, 1, 1); },
       axis, kUp, 1, Grey(0)},
      {"falloff not a number", [] { return Spot(kPi / 2, kPi / 4, NAN); }, axis, kUp, 1, Grey(0)},
  });
}

// At the origin (or (0, 0, 10)) with a luminaire, range 20, white.
ref_pointer<Local_LightSource> Ies(VERTEX3D position, VERTEX3D direction, ref_pointer<IesLuminaire> luminaire,
                                   float roll = 0) {
  ref_pointer<LightSource_IES> l = new LightSource_IES();
  l->m_Position = position;
  l->m_Direction = direction;
  l->m_Color = kWhite;
  l->m_fRange = 20;
  l->m_fRoll = roll;
  l->m_Luminaire = luminaire;
  return ref_pointer<Local_LightSource>(l.get());
}

TEST(IesLight, TheLuminaireShapesTheLightWhereverTheLightPoints) {
  const VERTEX3D top(0, 0, 10), origin(0, 0, 0);
  RunCases({
      {"straight below a downlight", [&] { return Ies(top, kDown, Downlight()); }, origin, kUp, 1, Grey(3.3333f)},
      {"a downlight turned to +X lights along +X",
       [&] { return Ies(origin, VERTEX3D(1, 0, 0), Downlight()); }, VERTEX3D(10, 0, 0), VERTEX3D(-1, 0, 0), 1,
       Grey(3.3333f)},
      {"and not behind it", [&] { return Ies(origin, VERTEX3D(1, 0, 0), Downlight()); }, VERTEX3D(-10, 0, 0),
       VERTEX3D(1, 0, 0), 1, Grey(0)},
      {"side beam towards its own +X", [&] { return Ies(origin, kDown, SideBeam()); }, VERTEX3D(10, 0, 0),
       VERTEX3D(-1, 0, 0), 1, Grey(3.3333f)},
      {"side beam, nothing towards +Y", [&] { return Ies(origin, kDown, SideBeam()); }, VERTEX3D(0, 10, 0),
       VERTEX3D(0, -1, 0), 1, Grey(0)},
      {"the roll turns the beam to +Y", [&] { return Ies(origin, kDown, SideBeam(), kPi / 2); }, VERTEX3D(0, 10, 0),
       VERTEX3D(0, -1, 0), 1, Grey(3.3333f)},
      {"no luminaire, no light", [&] { return Ies(top, kDown, nullptr); }, origin, kUp, 1, Grey(0)},
      {"no direction", [&] { return Ies(top, VERTEX3D(), Downlight()); }, origin, kUp, 1, Grey(3.3333f)},
  });
}

TEST(IesLight, EvaluationsBeforeAndAfterUpdateAgree) {
  ref_pointer<Local_LightSource> light = Ies(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 0), SideBeam(), 0.3f);
  const VERTEX3D p(3, 7, -2), n = VERTEX3D(-3, -7, 2) / VERTEX3D(3, 7, -2).length();
  const PixelFloat before = light->CalculateLight(p, n, 1, nullptr);
  light->Update(false);
  EXPECT_EQ(light->CalculateLight(p, n, 1, nullptr), before);
  light->SetRoll(1.2f);  // a turn after the update is seen at once
  EXPECT_NE(light->CalculateLight(p, n, 1, nullptr), before);
}

ref_pointer<Local_LightSource> Directional(VERTEX3D direction) {
  return new LightSource_Directional(direction, kWhite, 1);
}

TEST(DirectionalLight, FacesAwayAlphaAndUnnormalisedDirections) {
  const VERTEX3D p(1, 2, 3);
  RunCases({
      {"facing the light", [] { return Directional(kDown); }, p, kUp, 1, Grey(1)},
      {"at 60 degrees", [] { return Directional(kDown); }, p, VERTEX3D(0, std::sin(kPi / 3), 0.5f), 1, Grey(0.5f)},
      {"turned away, weight 1", [] { return Directional(kDown); }, p, kDown, 1, PixelFloat(0, 0, 0, 1)},
      {"turned away, weight 0.25", [] { return Directional(kDown); }, p, kDown, 0.25f, Grey(0.75f)},
      {"stored length 2", [] { return Directional(VERTEX3D(0, 0, -2)); }, p, kUp, 1, Grey(2)},
      {"colour not a number", [] { return new LightSource_Directional(kDown, PixelFloat(NAN, 1, 1, 1), 1); }, p, kUp,
       1, Grey(0)},
  });
}

// 1 x 1 at (0, 0, 2) facing down, white, intensity 1.
ref_pointer<LightSource_Area> Area(int divisions = 2, SubDivMode shape = SUBDIV_SQUARE, float width = 1,
                                   float height = 1) {
  ref_pointer<LightSource_Area> a = new LightSource_Area(VERTEX3D(0, 0, 2), kDown, kWhite, 1, width, height, 5, 1);
  a->m_nDivisions = divisions;
  a->m_Shape = shape;
  return a;
}

TEST(AreaLight, RadianceListsHaveTheirCountAreaAndPower) {
  struct ListCase {
    const char* name;
    int divisions;
    SubDivMode shape;
    float width, height;
    bool atLeastFour;
    size_t count;
  } cases[] = {
      {"square, 2, at least four", 2, SUBDIV_SQUARE, 3, 2, true, 16},
      {"square, 2", 2, SUBDIV_SQUARE, 3, 2, false, 4},
      {"horizontal, 2, at least four", 2, SUBDIV_HORIZONTAL, 3, 2, true, 4},
      {"vertical, 6", 6, SUBDIV_VERTICAL, 3, 2, false, 6},
      {"negative width", 3, SUBDIV_SQUARE, -3, 2, false, 9},
      {"unknown shape", 2, static_cast<SubDivMode>(5), 3, 2, true, 0},
      {"no divisions", 0, SUBDIV_SQUARE, 3, 2, false, 0},
      {"zero width", 2, SUBDIV_SQUARE, 0, 2, true, 0},
      {"a damaged division count", 1 << 30, SUBDIV_SQUARE, 3, 2, false,
       size_t(LightSource_Area::kMaxDivisions) * LightSource_Area::kMaxDivisions},
  };
  for (const ListCase& c : cases) {
    ref_pointer<LightSource_Area> a = Area(c.divisions, c.shape, c.width, c.height);
    a->m_Color = PixelFloat(0.5f, 0.25f, 1.0f, 1);
    a->m_fIntensity = 2;
    const std::vector<CRadiance> samples = a->GenRadianceList(c.atLeastFour);
    ASSERT_EQ(samples.size(), c.count) << c.name;
    if (samples.empty()) continue;
    PixelFloat power;
    float area = 0;
    for (const CRadiance& s : samples) {
      EXPECT_EQ(s.m_State, RADIANCE_TEXEL) << c.name;
      EXPECT_EQ(s.m_Normal, kDown) << c.name;
      EXPECT_FLOAT_EQ(s.m_fArea, samples.front().m_fArea) << c.name;
      area += s.m_fArea;
      power += s.m_Color.Get() * s.m_fArea;
    }
    EXPECT_NEAR(area, 6.0f, 1e-3f) << c.name;
    // Intensity x colour x area, within the LogLuv packing.
    EXPECT_NEAR(power.r, 6.0f, 0.06f) << c.name;
    EXPECT_NEAR(power.g, 3.0f, 0.03f) << c.name;
    EXPECT_NEAR(power.b, 12.0f, 0.12f) << c.name;
  }
}

TEST(AreaLight, SamplesCoverTheRectangleWhateverItsTiltAndRoll) {
  for (VERTEX3D n : {kDown, VERTEX3D(0, -0.70710678f, -0.70710678f), VERTEX3D(1, 0, 0)}) {
    for (float roll : {0.0f, 0.4f}) {
      ref_pointer<LightSource_Area> a = Area(4, SUBDIV_SQUARE, 4, 2);
      a->m_Direction = n;
      a->m_fRoll = roll;
      const std::vector<CRadiance> s = a->GenRadianceList(false);
      ASSERT_EQ(s.size(), 16u);
      // Neighbours along the width lie width / 4 apart, along the height
      // height / 4; the grid is centred on the light and lies in its plane.
      EXPECT_NEAR((s[1].m_Position - s[0].m_Position).length(), 1.0f, 1e-4f);
      EXPECT_NEAR((s[4].m_Position - s[0].m_Position).length(), 0.5f, 1e-4f);
      VERTEX3D centre;
      for (const CRadiance& r : s) {
        centre += r.m_Position / 16.0f;
        EXPECT_NEAR((r.m_Position - a->m_Position) * n, 0.0f, 1e-4f);
      }
      EXPECT_NEAR((centre - a->m_Position).length(), 0.0f, 1e-4f);
    }
  }
}

TEST(AreaLight, SumsItsSamplesAndGivesNoLightWithoutThem) {
  // One sample of area 1 at distance 2: 1 / (4 pi), in all four channels.
  RunCases({
      {"one sample straight below", [] { return ref_pointer<Local_LightSource>(Area(1).get()); },
       VERTEX3D(0, 0, 0), kUp, 1, Grey(1.0f / (4 * kPi))},
      {"behind the light", [] { return ref_pointer<Local_LightSource>(Area(1).get()); }, VERTEX3D(0, 0, 4), kDown, 1,
       Grey(0)},
      {"unknown shape", [] { return ref_pointer<Local_LightSource>(Area(2, static_cast<SubDivMode>(5)).get()); },
       VERTEX3D(0, 0, 0), kUp, 1, Grey(0)},
      {"zero height", [] { return ref_pointer<Local_LightSource>(Area(2, SUBDIV_SQUARE, 1, 0).get()); },
       VERTEX3D(0, 0, 0), kUp, 1, Grey(0)},
  });
  // Sixteen samples of a small light add up to about the one-sample value.
  ref_pointer<LightSource_Area> fine = Area(2);
  fine->m_fWidth = fine->m_fHeight = 0.1f;
  fine->Update(true);
  ASSERT_EQ(fine->m_Samples.size(), 16u);
  EXPECT_NEAR(fine->CalculateLight(VERTEX3D(0, 0, 0), kUp, 1, nullptr).r, 0.01f / (4 * kPi), 1e-5f);
  // A light without samples (never updated) gives none.
  EXPECT_EQ(Area()->CalculateLight(VERTEX3D(0, 0, 0), kUp, 1, nullptr), PixelFloat());
}

// ---- world-space clones ---------------------------------------------------------------

// The bake lights world-space clones: a clone carried by a placement must
// light the carried point as the light lights the point in its node's frame,
// whatever the placement's turn, and whatever way the light faces.
TEST(WorldClones, LightTheCarriedPointAsTheLightLightsThePoint) {
  std::vector<std::pair<const char*, ref_pointer<Local_LightSource>>> lights = {
      {"point", Point(8)},
      {"tilted spot", new LightSource_Spot(VERTEX3D(0, 0, 0), VERTEX3D(0.3f, -0.4f, -0.866f), kWhite, 8, 1.6f, 0.6f,
                                           1.5f, 0.2f, 1, 1)},
      {"rolled side beam", Ies(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, -1), SideBeam(), 0.4f)},
      {"side beam aimed sideways", Ies(VERTEX3D(0, 0, 0), VERTEX3D(0.6f, 0.8f, 0), SideBeam(), -0.7f)},
      {"directional", Directional(VERTEX3D(0.48f, 0.6f, -0.64f))},
  };
  // Rectangles longer than wide, rolled, facing down, sideways and tilted.
  for (VERTEX3D n : {kDown, VERTEX3D(1, 0, 0), VERTEX3D(0, -0.6f, -0.8f)}) {
    ref_pointer<LightSource_Area> a = new LightSource_Area(VERTEX3D(0, 0, 0), n, kWhite, 1, 3, 1, 5, 1);
    a->m_nDivisions = 3;
    a->m_fRoll = 0.3f;
    lights.push_back({"area", ref_pointer<Local_LightSource>(a.get())});
  }
  const MATH_LIB::Matrixd placements[] = {
      MATH_LIB::Matrixd::rotate(0.7f, VERTEX3D(0, 0, 1)) * MATH_LIB::Matrixd::translate(3, -2, 1),
      MATH_LIB::Matrixd::rotate(0.9f, VERTEX3D(1, 0, 0)) * MATH_LIB::Matrixd::translate(-1, 4, 2),
      MATH_LIB::Matrixd::rotate(2.2f, VERTEX3D(1, 2, 3)) * MATH_LIB::Matrixd::translate(5, 5, -5),
  };
  for (auto& [name, light] : lights) {
    light->Update(true);
    for (const MATH_LIB::Matrixd& m : placements) {
      ref_pointer<Attatchment> copy = light->Clone();
      auto* clone = static_cast<Local_LightSource*>(copy.get());
      clone->Transform(m);
      clone->Update(true);
      for (int i = 0; i < 27; ++i) {
        const VERTEX3D p(float(i % 3) * 2.0f - 2.1f, float(i / 3 % 3) * 2.0f - 1.9f, float(i / 9) * 2.0f - 3.0f);
        // Facing the light, a little askew.
        VERTEX3D n = VERTEX3D(0.2f, -0.1f, 0.3f) - p;
        n.normalize();
        VERTEX3D carriedNormal = n * m - VERTEX3D(0, 0, 0) * m;
        const PixelFloat want = light->CalculateLight(p, n, 1, nullptr);
        const PixelFloat got = clone->CalculateLight(p * m, carriedNormal, 1, nullptr);
        ExpectPixel(got, want, 2e-3f * std::max(1.0f, want.r), name);
      }
    }
  }
}

// A node that scales its content moves a light's position but not its
// shape: the cone, the rectangle and its samples' normals stay.
TEST(WorldClones, AScaledPlacementKeepsConesAndRectangles) {
  const MATH_LIB::Matrixd twice = MATH_LIB::Matrixd::scale(2, 2, 2);
  ref_pointer<Local_LightSource> spot = Spot(kPi / 2, kPi / 4);  // at (0, 0, 10) pointing down
  spot->Transform(twice);                                        // now at (0, 0, 20)
  // 40 degrees off the axis is inside the 45-degree half cone, 50 outside.
  for (auto [degrees, lit] : {std::pair{40.0f, true}, {50.0f, false}}) {
    const float a = degrees * kPi / 180;
    const VERTEX3D p(10 * std::sin(a), 0, 20 - 10 * std::cos(a));
    EXPECT_EQ(spot->CalculateLight(p, VERTEX3D(0, 0, 1), 0, nullptr).r > 0.0f, lit) << degrees;
  }
  ref_pointer<LightSource_Area> area = Area(4, SUBDIV_SQUARE, 4, 2);
  area->Transform(twice);
  area->Update(false);
  const std::vector<CRadiance>& s = area->m_Samples;
  ASSERT_EQ(s.size(), 16u);
  EXPECT_NEAR((s[1].m_Position - s[0].m_Position).length(), 1.0f, 1e-4f);  // width 4 in world units
  EXPECT_NEAR((s[4].m_Position - s[0].m_Position).length(), 0.5f, 1e-4f);
  EXPECT_EQ(s[0].m_Normal, kDown);
}

// ---- shadows ------------------------------------------------------------------------

// A box from (-1, -1, 4) to (1, 1, 6) between lights above z = 10 and the
// ground at z = 0.
class LightShadows : public ::testing::Test {
 protected:
  void SetUp() override {
    root = new SGNode();
    root->AddChild(Box(VERTEX3D(-1, -1, 4), VERTEX3D(1, 1, 6)).get());
    scene.root = root.get();
    scene.radius = 50;
    kd = std::make_unique<SGIntersectorKDImp>(root.get());
    shadows = std::make_unique<CSceneIntersecter_RavelSG>(&scene, kd.get());
  }

  PixelFloat Lit(Local_LightSource& light, VERTEX3D point, bool shadowed = true) {
    return light.CalculateLight(point, kUp, 1, shadowed ? shadows.get() : nullptr);
  }

  ref_pointer<SGNode> root;
  FakeScene scene;
  std::unique_ptr<SGIntersectorKDImp> kd;
  std::unique_ptr<CSceneIntersecter_RavelSG> shadows;
};

TEST_F(LightShadows, ABoxBetweenLightAndPointDarkensOnlyThePointsBehindIt) {
  ref_pointer<Local_LightSource> lights[] = {
      new LightSource_Point(VERTEX3D(0, 0, 10), kWhite, 30, 0, 1, 1),
      new LightSource_Spot(VERTEX3D(0, 0, 10), kDown, kWhite, 30, kPi, kPi / 2, 1, 0, 1, 1),
      Ies(VERTEX3D(0, 0, 10), kDown, Downlight()),
      Directional(kDown),
  };
  for (auto& light : lights) {
    const PixelFloat open = Lit(*light, VERTEX3D(4, 0, 0));
    EXPECT_GT(open.r, 0.0f);
    EXPECT_EQ(open, Lit(*light, VERTEX3D(4, 0, 0), false));
    EXPECT_EQ(Lit(*light, VERTEX3D(0, 0, 0)), PixelFloat());
    EXPECT_GT(Lit(*light, VERTEX3D(0, 0, 0), false).r, 0.0f);
  }
}

TEST_F(LightShadows, AnAreaLightHalfBehindTheBoxIsHalfShadowed) {
  // 2 x 1 at (1, 0, 10): the samples with x < 1 lie above the box as seen
  // from the point below its edge.
  ref_pointer<LightSource_Area> area =
      new LightSource_Area(VERTEX3D(1, 0, 10), kDown, kWhite, 1, 2, 1, 5, 1);
  area->m_nDivisions = 4;
  area->Update(false);
  const VERTEX3D p(1, 0, 0);
  const PixelFloat open = Lit(*area, p, false), shaded = Lit(*area, p);
  EXPECT_GT(shaded.r, 0.2f * open.r);
  EXPECT_LT(shaded.r, 0.8f * open.r);
  // The light that is left is that of the samples the box does not hide.
  PixelFloat visible;
  for (const CRadiance& s : area->m_Samples) {
    PixelFloat c;
    if (s.m_Position.x > 1.0f && s.ComputeRadiance(p, kUp, c, true)) visible += c;
  }
  ExpectPixel(shaded, visible, 1e-6f, "visible samples");
}

}  // namespace
