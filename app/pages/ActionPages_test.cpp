// What the Actions tab's pages do to the scene, without windows, in a small
// scene of two boxes: the track editor's edits (the first point makes the
// track, each control writes its field, undo restores it and redo gives it
// again), an object that left the scene is not written, the speed
// trackbar's positions, and the wind sway's state, hardness and wind.

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "api/IAniTrackMan.h"
#include "app/pages/ActionPageLogic.h"
#include "foundation/params/RenderingParam.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/ShaderAniState.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;
using namespace ActionPages;
using ANITRACK::CAniTrack;

class ActionPagesTest : public ::testing::Test {
 protected:
  ObjectPageContext Context() { return {s.scene.get(), &s.Engine(), s.viewer.get(), nullptr}; }
  SGNode* A() { return s.Find("A"); }
  void SelectA() { s.Engine().SetSelection(s.Handle("A")); }
  int Tracks() { return s.scene->GetAniTrackMan()->GetTrackCount(); }
  MATH_LIB::Matrixd Placement() { return A()->GetCompondMatrix(); }

  EditingScene s{{"A", "B"}};
};

TEST_F(ActionPagesTest, WithoutASelectedObjectNothingIsWritten) {
  const ObjectPageContext context = Context();
  EXPECT_EQ(SelectedAnimatable(context), nullptr);
  EXPECT_FALSE(AddTrackPoint(context));
  EXPECT_FALSE(DeleteTrackPoint(context));
  EXPECT_FALSE(StepTrackPoint(context, 1));
  EXPECT_FALSE(SetTrackSpeed(context, 2.0f));
  EXPECT_FALSE(SetPlayFlags(context, false, false));
  EXPECT_FALSE(SetAnimationNames(context, {"Walk"}));
  EXPECT_FALSE(AdvanceTrack(context, 0.1f));
  EXPECT_FALSE(SetSway(context, true, [] { return true; }));
  EXPECT_FALSE(SetHardness(context, 0.3f, true, true));
  EXPECT_EQ(s.DescribeHistory(), "0/0");
  EXPECT_FALSE(AddTrackPoint({}));

  // An object without a track: only a point can be added.
  SelectA();
  EXPECT_EQ(SelectedTrack(context), nullptr);
  EXPECT_FALSE(SetTrackSpeed(context, 2.0f));
  EXPECT_FALSE(StepTrackPoint(context, -1));
  EXPECT_EQ(A()->GetTrack(), nullptr) << "only a point makes a track";
  EXPECT_EQ(s.DescribeHistory(), "0/0");
}

TEST_F(ActionPagesTest, TheFirstPointMakesTheTrackAndUndoTakesTheTrackOff) {
  SelectA();
  ASSERT_TRUE(AddTrackPoint(Context()));
  CAniTrack* track = SelectedTrack(Context());
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(A()->GetTrack(), track);
  ASSERT_EQ(track->m_Points.size(), 1u);
  EXPECT_TRUE(track->m_Points[0]->m_Matrix == Placement()) << "the point is the object's placement";
  EXPECT_FLOAT_EQ(track->m_Points[0]->m_fTime, -1.0f);
  EXPECT_FLOAT_EQ(track->m_fSpeed, 0.05f * s.scene->GetRadius()) << "a node's new track: 5% of the radius";
  EXPECT_EQ(Tracks(), 1) << "the track joins the scene's manager";
  EXPECT_EQ(s.DescribeHistory(), "1/1");

  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(A()->GetTrack(), nullptr);
  EXPECT_EQ(SelectedTrack(Context()), nullptr);
  EXPECT_EQ(Tracks(), 0);
  ASSERT_TRUE(s.Engine().Redo());
  ASSERT_EQ(A()->GetTrack(), track);
  EXPECT_EQ(track->m_Points.size(), 1u);
  EXPECT_EQ(Tracks(), 1);
}

TEST_F(ActionPagesTest, EachTrackControlWritesItsFieldAndUndoRestoresIt) {
  struct Case {
    const char* name;
    std::function<bool(const ObjectPageContext&)> act;
    std::function<bool(const CAniTrack&, SGNode&)> changed;
  } cases[] = {
      {"speed", [](auto& c) { return SetTrackSpeed(c, 2.5f); },
       [](auto& t, auto&) { return t.m_fSpeed == 2.5f; }},
      {"loop off", [](auto& c) { return SetPlayFlags(c, false, true); },
       [](auto& t, auto&) { return !t.m_bLoop && t.m_bAutoPlayOnNoneEditMode && t.m_bFollowEveryAnimation; }},
      {"specific", [](auto& c) { return SetPlayFlags(c, true, false); },
       [](auto& t, auto&) { return t.m_bLoop && !t.m_bAutoPlayOnNoneEditMode && !t.m_bFollowEveryAnimation; }},
      {"animations", [](auto& c) { return SetAnimationNames(c, {"Walk", "Fly"}); },
       [](auto& t, auto&) { return t.m_AnimationNames == std::vector<std::string>{"Walk", "Fly"}; }},
      {"back", [](auto& c) { return StepTrackPoint(c, -1); },
       [](auto& t, auto& node) { return t.m_iCurrentPoint == 0 && node.GetCompondMatrix() == t.m_Points[0]->m_Matrix; }},
      {"delete", [](auto& c) { return DeleteTrackPoint(c); },
       [](auto& t, auto&) { return t.m_Points.size() == 1; }},
      {"add", [](auto& c) { return AddTrackPoint(c); },
       [](auto& t, auto&) { return t.m_Points.size() == 3 && t.m_iCurrentPoint == 2; }},
  };
  // A track of two points: A where it stands, then 5 up (the current one).
  SelectA();
  ASSERT_TRUE(AddTrackPoint(Context()));
  A()->SetCompondMatrix(MATH_LIB::Matrixd::translate(VERTEX3D(0, 0, 5)) * Placement(), s.scene.get());
  ASSERT_TRUE(AddTrackPoint(Context()));
  CAniTrack* track = SelectedTrack(Context());
  ASSERT_EQ(track->m_Points.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TrackState before = ReadTrackState(*track);
    const MATH_LIB::Matrixd placement = Placement();
    const int done = s.Engine().GetDoneCount();
    ASSERT_TRUE(c.act(Context()));
    EXPECT_TRUE(c.changed(*track, *A()));
    EXPECT_EQ(s.Engine().GetDoneCount(), done + 1) << "one undoable step";
    const TrackState after = ReadTrackState(*track);
    const MATH_LIB::Matrixd moved = Placement();
    ASSERT_TRUE(s.Engine().Undo());
    EXPECT_TRUE(ReadTrackState(*track) == before);
    EXPECT_TRUE(Placement() == placement) << "the object stands where it stood";
    ASSERT_TRUE(s.Engine().Redo());
    EXPECT_TRUE(ReadTrackState(*track) == after);
    EXPECT_TRUE(Placement() == moved);
    ASSERT_TRUE(s.Engine().Undo());
  }
  // Writing what the track holds already records nothing.
  const int done = s.Engine().GetDoneCount();
  EXPECT_TRUE(SetTrackSpeed(Context(), track->m_fSpeed));
  EXPECT_TRUE(SetPlayFlags(Context(), track->m_bLoop, track->m_bAutoPlayOnNoneEditMode));
  EXPECT_EQ(s.Engine().GetDoneCount(), done);
  EXPECT_FALSE(SetTrackSpeed(Context(), -1.0f)) << "no negative speed";
  EXPECT_FALSE(SetTrackSpeed(Context(), NAN));
}

TEST_F(ActionPagesTest, PlayingMovesTheObjectAlongItsTrackWithoutAnUndoStep) {
  SelectA();
  ASSERT_TRUE(AddTrackPoint(Context()));
  const MATH_LIB::Matrixd start = Placement();
  A()->SetCompondMatrix(MATH_LIB::Matrixd::translate(VERTEX3D(0, 0, 10)) * start, s.scene.get());
  ASSERT_TRUE(AddTrackPoint(Context()));
  ASSERT_TRUE(SetTrackSpeed(Context(), 10.0f));
  ASSERT_TRUE(StepTrackPoint(Context(), -1));
  const int done = s.Engine().GetDoneCount();
  ASSERT_TRUE(AdvanceTrack(Context(), 0.5f));
  EXPECT_NEAR(Placement().getTrans().z - start.getTrans().z, 5.0f, 1e-3f) << "0.5 s at 10 units a second";
  EXPECT_EQ(s.Engine().GetDoneCount(), done);
}

TEST_F(ActionPagesTest, AnObjectThatLeftTheSceneIsNotWritten) {
  SelectA();
  ASSERT_TRUE(AddTrackPoint(Context()));
  ref_pointer<SGNode> a = A();
  CAniTrack* track = a->GetTrack();
  s.scene->DeleteNode(a.get());
  EXPECT_EQ(SelectedAnimatable(Context()), nullptr);
  EXPECT_EQ(SelectedNode(Context()), nullptr);
  EXPECT_FALSE(SetTrackSpeed(Context(), 3.0f));
  EXPECT_FALSE(AddTrackPoint(Context()));
  EXPECT_FALSE(SetSway(Context(), true, [] { return true; }));
  EXPECT_EQ(track->m_Points.size(), 1u);
  EXPECT_EQ(a->GetAniState(), nullptr);
}

TEST_F(ActionPagesTest, TheSpeedTrackbarCoversTheRadiusInStepsOfAThousandth) {
  const float radius = s.scene->GetRadius();
  ASSERT_GT(radius, 0.0f);
  const int maximum = SpeedMaximum(s.scene.get());
  EXPECT_EQ(maximum, static_cast<int>(double(radius) / 0.001));
  const struct {
    float speed;
    int position;
  } cases[] = {
      {0.0f, 0}, {1234 * kSpeedStep, 1234}, {1.23456f, 1234}, {0.0005f, 0}, {-2.0f, 0}, {1e9f, maximum}, {INFINITY, maximum},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedPosition(c.speed, s.scene.get()), c.position) << c.speed;
  EXPECT_EQ(SpeedMaximum(nullptr), 0);
  for (const auto& [hardness, position] : {std::pair{0.5f, 50}, {0.01f, 1}, {0.0f, 1}, {1.0f, 100}, {0.29f, 29}, {FLT_MAX, 100}})
    EXPECT_EQ(HardnessPosition(hardness), position) << hardness;
}

TEST_F(ActionPagesTest, SwayGivesTheNodeAStateAsksForWindAndEveryChangeIsUndoable) {
  SelectA();
  RenderingParam& param = s.scene->GetRenderingParam();
  param.WindOn = 0;
  param.WindSpeed = 3.0f;
  int asked = 0;
  // Answered no: the wind stays off, the state is made with hardness 0.5.
  ASSERT_TRUE(SetSway(Context(), true, [&] { return ++asked, false; }));
  EXPECT_EQ(asked, 1);
  ASSERT_NE(A()->GetAniState(), nullptr);
  EXPECT_FLOAT_EQ(A()->GetAniState()->Hardness, 0.5f);
  EXPECT_EQ(param.WindOn, 0);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(A()->GetAniState(), nullptr);

  // Answered yes: the wind turns on at speed 1; undo takes both back.
  ASSERT_TRUE(SetSway(Context(), true, [&] { return ++asked, true; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(param.WindOn, 1);
  EXPECT_FLOAT_EQ(param.WindSpeed, 1.0f);
  ShaderAniState* state = SelectedAniState(Context());
  ASSERT_NE(state, nullptr);
  // With the wind on nobody is asked.
  ASSERT_TRUE(SetSway(Context(), true, [&] { return ++asked, true; }));
  EXPECT_EQ(asked, 2);

  // The slider raises its lowest values to 0.01; a typed 0 stays 0.
  const struct {
    float value;
    bool raise;
    float stored;
  } hardness[] = {{0.3f, true, 0.3f}, {0.0f, true, 0.01f}, {0.0f, false, 0.0f}, {0.75f, false, 0.75f}};
  for (const auto& h : hardness) {
    const float before = state->Hardness;
    ASSERT_TRUE(SetHardness(Context(), h.value, h.raise, true));
    EXPECT_FLOAT_EQ(state->Hardness, h.stored);
    ASSERT_TRUE(s.Engine().Undo());
    EXPECT_FLOAT_EQ(state->Hardness, before) << h.value;
    ASSERT_TRUE(s.Engine().Redo());
  }
  EXPECT_FALSE(SetHardness(Context(), NAN, false, false));

  // Off: the state goes; undo puts the same state back with its hardness.
  ASSERT_TRUE(SetSway(Context(), false, {}));
  EXPECT_EQ(A()->GetAniState(), nullptr);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(A()->GetAniState(), state);
  EXPECT_FLOAT_EQ(state->Hardness, 0.75f);
  // Back to before the first yes: no state, the wind as it was.
  while (s.Engine().GetDoneCount() > 0) ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(A()->GetAniState(), nullptr);
  EXPECT_EQ(param.WindOn, 0);
  EXPECT_FLOAT_EQ(param.WindSpeed, 3.0f);
}

}  // namespace
