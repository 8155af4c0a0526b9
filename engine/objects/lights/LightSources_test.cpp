// The light kinds as objects: defaults, ranges, boxes, transforms, clones,
// copies and the path track.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/core/ChangeFlags.h"
#include "objects/lights/LightSources.h"
#include "objects/lights/LightTestSupport.h"
#include "objects/lights/OperateableLightSource.h"
#include "scenegraph/animation/AniTrackMan.h"

namespace {

using namespace lights_test;

constexpr float kPi = 3.14159265f;

std::vector<ref_pointer<Local_LightSource>> DefaultLights() {
  return {new LightSource_Point(), new LightSource_Spot(), new LightSource_IES(), new LightSource_Area(),
          new LightSource_Directional()};
}

TEST(LightSources, DefaultLightsHaveEveryFieldSetAndGiveFiniteLight) {
  for (auto& light : DefaultLights()) {
    EXPECT_EQ(light->GetType(), ATT_LIGHT);
    EXPECT_EQ(light->m_fDstToModel, 1.0f);
    EXPECT_EQ(light->m_fRoll, 0.0f);
    EXPECT_EQ(light->m_fYaw, 0.0f);
    EXPECT_EQ(light->m_fPitch, 0.0f);
    EXPECT_FALSE(light->m_bParticipateInBake);
    EXPECT_EQ(light->GetTrack(), nullptr);
    EXPECT_EQ(light->GetPos(), VERTEX3D());
    EXPECT_TRUE(light->bNeedInstantiation());
    light->Update(true);
    const PixelFloat c = light->CalculateLight(VERTEX3D(0, 0, -1), VERTEX3D(0, 0, 1), 1, nullptr);
    EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a));
    EXPECT_TRUE(std::isfinite(light->GetRadius()));
  }
  LightSource_IES ies;
  EXPECT_FLOAT_EQ(ies.m_fOuterCone, 6.2831855f);
  EXPECT_FLOAT_EQ(ies.m_fInnerCone, 6.2831855f);
  EXPECT_EQ(ies.GetLuminaire(), nullptr);
  LightSource_Area area;
  EXPECT_EQ(area.m_nDivisions, 2);
  EXPECT_EQ(area.m_Shape, SUBDIV_SQUARE);
  EXPECT_TRUE(area.m_Samples.empty());
}

TEST(LightSources, EachKindAnswersItsSlots) {
  struct Case {
    ref_pointer<Local_LightSource> light;
    bool hasRange, freeRot, autoDirHit, autoDirectionWhenHit;
  } cases[] = {
      {new LightSource_Point(), true, false, false, false},
      {new LightSource_Spot(), true, true, true, false},
      {new LightSource_IES(), true, true, true, false},
      {new LightSource_Area(), false, false, true, true},
      {new LightSource_Directional(), false, false, true, false},
  };
  for (Case& c : cases) {
    Local_LightSource& l = *c.light;
    const VERTEX3D before = l.GetRange();
    l.SetRange(VERTEX3D(5, 7, 9));
    EXPECT_EQ(l.GetRange(), c.hasRange ? VERTEX3D(5, 5, 5) : VERTEX3D(1, 1, 1));
    if (!c.hasRange) {
      EXPECT_EQ(before, VERTEX3D(1, 1, 1));
    }
    EXPECT_EQ(l.bFreeRot(), c.freeRot);
    EXPECT_EQ(l.AutoDirWhenHit(), c.autoDirHit);
    EXPECT_EQ(l.AutoDirectionWhenHit(), c.autoDirectionWhenHit);
    l.SetDirection(VERTEX3D(0, 2, 0));  // kept as given, not normalised
    EXPECT_EQ(l.GetDirection(), dynamic_cast<LightSource_Point*>(&l) ? VERTEX3D(0, 0, 1) : VERTEX3D(0, 2, 0));
    ref_pointer<Local_LightSource> fresh = l.CloneType();
    EXPECT_EQ(typeid(*fresh), typeid(l));
  }
}

TEST(LightSources, BoxesAndRadii) {
  LightSource_Point point(VERTEX3D(1, 2, 3), PixelFloat(), 20, 0, 1, 1);
  EXPECT_EQ(point.GetAttBoundingBox(), SGBoundingBox(VERTEX3D(0, 1, 2), VERTEX3D(2, 3, 4)));
  LightSource_Directional sun(VERTEX3D(0, 0, -1), PixelFloat(), 1);
  sun.SetPos(VERTEX3D(5, 0, 0));
  EXPECT_EQ(sun.GetBoundingBox(), SGBoundingBox(VERTEX3D(-5, -10, -10), VERTEX3D(15, 10, 10)));
  EXPECT_NEAR(sun.GetRadius(), 10.392f, 1e-3f);
  sun.SetDirection(VERTEX3D(1, 0, 0));
  EXPECT_NEAR(sun.GetRadius(), 10.392f, 1e-3f);
}

TEST(LightSources, TransformsMovePositionsTurnDirectionsAndRollWithZ) {
  const MATH_LIB::Matrixd turn = MATH_LIB::Matrixd::rotate(kPi / 2, VERTEX3D(0, 0, 1));
  const MATH_LIB::Matrixd m = turn * MATH_LIB::Matrixd::translate(10, 0, 0);
  const VERTEX3D east(1, 0, 0), down(0, 0, -1);
  struct Case {
    const char* name;
    ref_pointer<Local_LightSource> light;
    float rollChange;
    VERTEX3D direction;  // after the turn
  } cases[] = {
      {"point", new LightSource_Point(VERTEX3D(1, 0, 0), PixelFloat(), 1, 0, 1, 1), 0, VERTEX3D(0, 0, 1)},
      {"spot", new LightSource_Spot(VERTEX3D(1, 0, 0), east, PixelFloat(), 1, 1, 1, 1, 0, 1, 1), 0, VERTEX3D(0, 1, 0)},
      {"IES aimed sideways", new LightSource_IES(VERTEX3D(1, 0, 0), east, PixelFloat(), 1, 1, 0, 1, "", 1), kPi / 2,
       VERTEX3D(0, 1, 0)},
      {"IES downlight", new LightSource_IES(VERTEX3D(1, 0, 0), down, PixelFloat(), 1, 1, 0, 1, "", 1), kPi / 2, down},
      {"area facing down", new LightSource_Area(VERTEX3D(1, 0, 0), down, PixelFloat(), 1, 1, 1, 1, 1), kPi / 2, down},
      // A wall light's unrolled rectangle turns with its normal already.
      {"area on a wall", new LightSource_Area(VERTEX3D(1, 0, 0), east, PixelFloat(), 1, 1, 1, 1, 1), 0,
       VERTEX3D(0, 1, 0)},
  };
  for (Case& c : cases) {
    c.light->m_fRoll = 0.25f;
    c.light->Transform(m);
    const VERTEX3D p = c.light->GetPos();
    EXPECT_NEAR(p.x, 10, 1e-5f) << c.name;
    EXPECT_NEAR(p.y, 1, 1e-5f) << c.name;
    EXPECT_NEAR(c.light->m_fRoll, 0.25f + c.rollChange, 1e-5f) << c.name;
    EXPECT_NEAR((c.light->GetDirection() - c.direction).length(), 0, 1e-5f) << c.name;
  }
  // A scaled matrix scales directions: they are not normalised.
  LightSource_Directional sun(VERTEX3D(0, 0, -1), PixelFloat(), 1);
  sun.Transform(MATH_LIB::Matrixd::scale(2, 2, 2));
  EXPECT_EQ(sun.GetDirection(), VERTEX3D(0, 0, -2));
  // The compound matrix places the light by its translation alone.
  LightSource_Spot spot(VERTEX3D(), VERTEX3D(0, 0, -1), PixelFloat(), 1, 1, 1, 1, 0, 1, 1);
  spot.SetCompondMatrix(turn * MATH_LIB::Matrixd::translate(3, 4, 5), nullptr);
  EXPECT_EQ(spot.GetPos(), VERTEX3D(3, 4, 5));
  EXPECT_EQ(spot.GetDirection(), VERTEX3D(0, 0, -1));
  EXPECT_EQ(spot.GetCompondMatrix(), MATH_LIB::Matrixd::translate(3, 4, 5));
}

TEST(LightSources, ClonesAreIndependentCopiesWithoutTrackOrParents) {
  ref_pointer<LightSource_Area> area =
      new LightSource_Area(VERTEX3D(1, 2, 3), VERTEX3D(0, 0, -1), PixelFloat(1, 0.5f, 0.25f, 1), 0.5f, 2, 3, 7, 4);
  area->m_fRoll = 0.1f;
  area->m_fYaw = 0.2f;
  area->m_fPitch = 0.3f;
  area->m_bParticipateInBake = true;
  area->m_nDivisions = 3;
  area->m_Shape = SUBDIV_VERTICAL;
  area->Update(false);
  area->GetOrCreateTrack(nullptr, nullptr, false);
  ref_pointer<SGNode> node = new SGNode();
  node->Attatch(area.get(), nullptr);

  ref_pointer<Attatchment> copy = area->Clone();
  auto* clone = dynamic_cast<LightSource_Area*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetTrack(), nullptr);
  EXPECT_TRUE(clone->Parents().empty());
  EXPECT_EQ(clone->m_fRoll, 0.1f);
  EXPECT_EQ(clone->m_fYaw, 0.2f);
  EXPECT_EQ(clone->m_fPitch, 0.3f);
  EXPECT_EQ(clone->m_fDstToModel, 0.5f);
  EXPECT_TRUE(clone->m_bParticipateInBake);
  EXPECT_EQ(clone->m_nDivisions, 3);
  EXPECT_EQ(clone->m_Shape, SUBDIV_VERTICAL);
  EXPECT_EQ(clone->m_fRange, 7.0f);
  EXPECT_EQ(clone->m_Samples.size(), 3u);
  clone->SetPos(VERTEX3D());
  EXPECT_EQ(area->GetPos(), VERTEX3D(1, 2, 3));

  // Clones of IES lights share the luminaire; copies share the track too.
  ref_pointer<LightSource_IES> ies = new LightSource_IES();
  ies->m_Luminaire = Downlight();
  ies->GetOrCreateTrack(nullptr, nullptr, false);
  ref_pointer<Attatchment> iesClone = ies->Clone();
  EXPECT_EQ(dynamic_cast<LightSource_IES*>(iesClone.get())->GetLuminaire(), ies->GetLuminaire());
  LightSource_IES copied(*ies);
  EXPECT_EQ(copied.GetTrack(), ies->GetTrack());
  EXPECT_EQ(copied.GetLuminaire(), ies->GetLuminaire());
}

TEST(LightSources, TheTrackIsMadeOnceMovesTheLightAndOutlivesItSafely) {
  RecordingScene scene;
  scene.radius = 200;
  ANITRACK::CAniTrackMan tracks(&scene);
  ref_pointer<LightSource_Point> light = new LightSource_Point();
  ANITRACK::CAniTrack* track = light->GetOrCreateTrack(&tracks, &scene, true);
  ASSERT_NE(track, nullptr);
  EXPECT_FLOAT_EQ(track->m_fSpeed, 2.0f);
  EXPECT_FALSE(track->IsTimed());
  EXPECT_EQ(scene.notices, std::vector<DWORD>{SceneChange::kLights});
  EXPECT_EQ(tracks.GetTrackCount(), 1);
  EXPECT_EQ(light->GetOrCreateTrack(&tracks, &scene, false), track);
  EXPECT_EQ(tracks.GetTrackCount(), 1);

  // Playing the track moves the light to its points.
  track->AddTrackPoint(new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd::translate(4, 5, 6), VERTEX3D(), -1));
  track->SetAnimation(0, ANITRACK::CAniTrack::kAlwaysActiveName, &scene);
  EXPECT_EQ(light->GetPos(), VERTEX3D(4, 5, 6));

  ref_pointer<ANITRACK::CAniTrack> kept = track;
  light->ClearTrack(&tracks, &scene);
  EXPECT_EQ(light->GetTrack(), nullptr);
  EXPECT_EQ(tracks.GetTrackCount(), 0);
  EXPECT_EQ(kept->GetOwner(), nullptr);
  light->ClearTrack(&tracks, &scene);  // nothing left to clear
  EXPECT_EQ(scene.notices.size(), 2u);

  // A track that outlives its light no longer points at it.
  light->GetOrCreateTrack(nullptr, nullptr, false);
  kept = light->GetTrack();
  light = nullptr;
  EXPECT_EQ(kept->GetOwner(), nullptr);
}

TEST(LightSources, TheHandleIsALightHandleForTheScene) {
  RecordingScene scene;
  ref_pointer<LightSource_Spot> spot = new LightSource_Spot();
  ref_pointer<TirvaneEngineAPI::OperateableObject> opera = spot->CreateOpera(scene);
  auto* handle = dynamic_cast<OperaStateMachine::OperateableLightSource*>(opera.get());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetLight(), spot.get());
  EXPECT_EQ(handle->GetAttatchment(), spot.get());
}

}  // namespace

#include <GL/glew.h>

#include "GlTestContext.h"
#include "objects/lights/RadAttInc.h"

namespace {

MATH_LIB::Matrixd ModelView() {
  MATH_LIB::Matrixd m;
  glGetFloatv(GL_MODELVIEW_MATRIX, m.ptr());
  return m;
}

TEST(LightSources, StencilVolumesLeaveTheModelViewMatrixAsFound) {
  TIRVANE_REQUIRE_GL();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  const MATH_LIB::Matrixd before = ModelView();
  for (auto& light : DefaultLights()) light->Draw_Stencil();
  CRadiance sample(VERTEX3D(1, 1, 1), VERTEX3D_SignedChar(VERTEX3D(0, 0, -1)), PixelFloat(1, 0.5f, 0, 1), 0.5f,
                   RADIANCE_TEXEL);
  CRadAttInc(sample, 2, MATH_LIB::Matrixd(), false).DrawStencil();
  EXPECT_EQ(ModelView(), before);
}

TEST(LightSources, AnAreaSampleReachesAsFarAsItsBrightestChannelCarries) {
  const MATH_LIB::Matrixd world = MATH_LIB::Matrixd::translate(1, 0, 0);
  CRadiance sample(VERTEX3D(1, 2, 3), VERTEX3D_SignedChar(VERTEX3D(0, 0, -1)), PixelFloat(1, 0.5f, 0, 1), 0.25f,
                   RADIANCE_TEXEL);
  CRadAttInc inc(sample, 2, world, true);
  // x * area / (pi d^2) = 0.01 at d = sqrt(1 * 2 / 0.0314...).
  const float range = std::sqrt(2.0f / 0.03141593f);
  EXPECT_NEAR(inc.GetEffectRange(), range, 1e-4f);
  EXPECT_NEAR(inc.GetBox().Max().x, 1 + range, 1e-4f);
  EXPECT_NEAR(inc.GetBox().Min().z, 3 - range, 1e-4f);
  EXPECT_EQ(inc.GetMatrix(), world);
  EXPECT_FALSE(inc.IsDynamic());
  EXPECT_FALSE(inc.IsSame(inc));
  EXPECT_EQ(inc.GetAttatchment(), nullptr);
}

}  // namespace
