#include "scenegraph/animation/AniTrack.h"

#include <gtest/gtest.h>

#include "scenegraph/animation/AniTrackMan.h"
#include "scenegraph/animation/AnimationTestDoubles.h"
#include "scenegraph/nodes/SGNode.h"

using ANITRACK::CAniTrack;
using ANITRACK::CAniTrackMan;
using ANITRACK::CAniTrackPoint;
using MATH_LIB::Matrixd;

namespace {

// An animatable that records where it was put.
class FakeOwner : public ANITRACK::CAnimatable {
 public:
  Matrixd GetCompondMatrix() override { return placed; }
  void SetCompondMatrix(const Matrixd& m, TirvaneEngineAPI::IScene*) override {
    placed = m;
    ++moves;
  }
  VERTEX3D Center() override { return placed.getTrans(); }
  SGBoundingBox GetBoundingBox() override { return {}; }
  CAniTrack* GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan*, TirvaneEngineAPI::IScene*,
                              bool) override {
    return nullptr;
  }
  Matrixd placed;
  int moves = 0;
};

ref_pointer<CAniTrackPoint> Point(float x, float y, float time = -1.0f) {
  return new CAniTrackPoint(Matrixd::translate(x, y, 0), VERTEX3D(), time);
}

// A straight track: (0,0) -> (10,0) -> (10,20); at the default speed of 10
// units/s the points are reached at 0 s, 1 s and 3 s.
ref_pointer<CAniTrack> LTrack(FakeOwner* owner) {
  ref_pointer<CAniTrack> track = new CAniTrack(owner, false);
  track->AddTrackPoint(Point(0, 0));
  track->AddTrackPoint(Point(10, 0));
  track->AddTrackPoint(Point(10, 20));
  return track;
}

}  // namespace

TEST(AniTrack, NewTrackDefaults) {
  CAniTrack track(nullptr);
  EXPECT_EQ(track.m_fTime, 0.0f);
  EXPECT_EQ(track.m_fSpeed, 10.0f);
  EXPECT_EQ(track.m_fPauseAtEnd, 0.0f);
  EXPECT_TRUE(track.m_bLoop);
  EXPECT_TRUE(track.m_bFollowEveryAnimation);
  EXPECT_TRUE(track.IsAutoPlayOnNoneEditMode());
  EXPECT_FALSE(track.IsTimed());
  EXPECT_TRUE(track.m_Points.empty());
}

TEST(AniTrack, TimedAndUntimedPointTimes) {
  FakeOwner owner;
  ref_pointer<CAniTrack> untimed = LTrack(&owner);
  EXPECT_FLOAT_EQ(untimed->PointTime(0), 0.0f);
  EXPECT_FLOAT_EQ(untimed->PointTime(1), 1.0f);
  EXPECT_FLOAT_EQ(untimed->PointTime(2), 3.0f);
  EXPECT_FLOAT_EQ(untimed->GetLength(), 3.0f);
  untimed->m_fSpeed = 5.0f;  // a new speed counts once the length is marked stale
  untimed->DirtyLen();
  EXPECT_FLOAT_EQ(untimed->PointTime(2), 6.0f);
  EXPECT_FLOAT_EQ(untimed->GetLength(), 6.0f);

  ref_pointer<CAniTrack> timed = new CAniTrack(&owner, true);
  timed->AddTrackPoint(Point(0, 0, 0.0f));
  timed->AddTrackPoint(Point(10, 0, 4.0f));  // far in distance, late in time
  timed->AddTrackPoint(Point(10, 1, 5.0f));
  EXPECT_FLOAT_EQ(timed->PointTime(1), 4.0f);
  EXPECT_FLOAT_EQ(timed->GetLength(), 5.0f);
  timed->m_fSpeed = 1.0f;
  timed->DirtyLen();
  EXPECT_FLOAT_EQ(timed->PointTime(1), 4.0f);  // the speed plays no part
}

TEST(AniTrack, PlacementExactlyAtPointsAndBetween) {
  FakeOwner owner;
  ref_pointer<CAniTrack> track = LTrack(&owner);
  const struct {
    float time;
    float x, y;
  } cases[] = {{0.0f, 0, 0}, {0.5f, 5, 0}, {1.0f, 10, 0}, {2.0f, 10, 10},
               {3.0f, 10, 20}, {4.0f, 10, 20}};
  for (const auto& c : cases) {
    const VERTEX3D at = track->MatrixAt(c.time).getTrans();
    EXPECT_FLOAT_EQ(at.x, c.x) << c.time;
    EXPECT_FLOAT_EQ(at.y, c.y) << c.time;
  }
  // Orientation turns along the shorter arc: half-way between 0 and 90
  // degrees about z is 45 degrees.
  ref_pointer<CAniTrack> turn = new CAniTrack(&owner, true);
  turn->AddTrackPoint(new CAniTrackPoint(Matrixd(), VERTEX3D(), 0.0f));
  turn->AddTrackPoint(new CAniTrackPoint(Matrixd::rotate(1.5707964f, 0, 0, 1), VERTEX3D(), 2.0f));
  const VERTEX3D x = turn->MatrixAt(1.0f).transform3x3(VERTEX3D(1, 0, 0));
  EXPECT_NEAR(x.x, 0.70710678f, 1e-5f);
  EXPECT_NEAR(std::fabs(x.y), 0.70710678f, 1e-5f);
  EXPECT_NEAR(x.length(), 1.0f, 1e-5f);

  // A mirrored node (scale -1 on an axis) stays mirrored between points.
  for (const Matrixd& mirror : {Matrixd::scale(-1, 1, 1), Matrixd::scale(1, 1, -1),
                                Matrixd::scale(-2, 2, 2) * Matrixd::rotate(0.7f, 0, 0, 1)}) {
    ref_pointer<CAniTrack> mirrored = new CAniTrack(&owner, true);
    mirrored->AddTrackPoint(new CAniTrackPoint(mirror, VERTEX3D(), 0.0f));
    mirrored->AddTrackPoint(new CAniTrackPoint(mirror * Matrixd::translate(10, 0, 0), VERTEX3D(), 2.0f));
    for (float time : {0.5f, 1.0f, 1.5f}) {
      const Matrixd between = mirrored->MatrixAt(time);
      EXPECT_LT(between.det3(), 0.0f) << time;
      const VERTEX3D p = VERTEX3D(1, 2, 3) * between - between.getTrans();
      const VERTEX3D want = VERTEX3D(1, 2, 3) * mirror;
      EXPECT_NEAR((p - want).length(), 0.0f, 1e-4f) << time;
    }
  }
}

TEST(AniTrack, SetAnimationRuleTable) {
  FakeScene scene;
  const struct {
    bool autoPlay;  // 1655
    bool follow;    // 1656
    bool listed;    // the name is in the track's list
    const char* name;
    bool plays;
  } cases[] = {
      {false, false, false, "tour", false},
      {true, false, false, "tour", true},
      {false, true, false, "tour", true},
      {true, true, false, "tour", true},
      {false, false, true, "tour", true},
      {false, false, false, "AlwaysActivedAniName", true},
      {false, false, false, "", false},
  };
  for (const auto& c : cases) {
    FakeOwner owner;
    ref_pointer<CAniTrack> track = LTrack(&owner);
    track->m_bAutoPlayOnNoneEditMode = c.autoPlay;
    track->m_bFollowEveryAnimation = c.follow;
    if (c.listed) track->m_AnimationNames = {"intro", "tour"};
    else track->m_AnimationNames = {"intro"};
    track->m_fTime = 0.25f;
    track->SetAnimation(0.5f, c.name, &scene);
    const std::string label = std::string(c.name) + " auto " + std::to_string(c.autoPlay) +
                              " follow " + std::to_string(c.follow) + " listed " +
                              std::to_string(c.listed);
    ASSERT_EQ(owner.moves, 1) << label;
    if (c.plays) {
      EXPECT_FLOAT_EQ(track->m_fTime, 0.5f) << label;
      EXPECT_FLOAT_EQ(owner.placed.getTrans().x, 5.0f) << label;
    } else {
      EXPECT_FLOAT_EQ(track->m_fTime, 0.25f) << label;  // time untouched
      EXPECT_EQ(owner.placed, track->m_Points[0]->m_Matrix) << label;
    }
  }
}

TEST(AniTrack, SetAnimationNeedsOwnerSceneAndPoints) {
  FakeScene scene;
  FakeOwner owner;
  ref_pointer<CAniTrack> noOwner = LTrack(nullptr);
  noOwner->SetAnimation(0.5f, "x", &scene);
  EXPECT_EQ(noOwner->m_fTime, 0.0f);
  ref_pointer<CAniTrack> track = LTrack(&owner);
  track->SetAnimation(0.5f, "x", nullptr);
  EXPECT_EQ(owner.moves, 0);
  EXPECT_EQ(track->m_fTime, 0.0f);
  ref_pointer<CAniTrack> empty = new CAniTrack(&owner);
  empty->SetAnimation(0.5f, "x", &scene);
  EXPECT_EQ(owner.moves, 0);
}

TEST(AniTrack, LoopWrapsAfterThePauseAtTheEnd) {
  FakeScene scene;
  FakeOwner owner;
  ref_pointer<CAniTrack> track = LTrack(&owner);  // 3 s long
  track->m_fPauseAtEnd = 1.0f;
  track->AdvanceTrackAni(2.5f, "", &scene);
  EXPECT_FLOAT_EQ(track->m_fTime, 2.5f);
  track->AdvanceTrackAni(1.0f, "", &scene);  // 3.5 s: in the pause, at the end
  EXPECT_FLOAT_EQ(track->m_fTime, 3.5f);
  EXPECT_FLOAT_EQ(owner.placed.getTrans().y, 20.0f);
  track->AdvanceTrackAni(0.5f, "", &scene);  // exactly length + pause: not yet past
  EXPECT_FLOAT_EQ(track->m_fTime, 4.0f);
  track->AdvanceTrackAni(0.25f, "", &scene);  // past it: back to the start
  EXPECT_EQ(track->m_fTime, 0.0f);
  EXPECT_EQ(owner.placed.getTrans().x, 0.0f);

  // SetAnimation wraps a time beyond one cycle into it.
  track->SetAnimation(8.5f, "", &scene);
  EXPECT_FLOAT_EQ(track->m_fTime, 0.5f);

  // Without looping the time runs on and the owner stays at the end.
  track->m_bLoop = false;
  track->AdvanceTrackAni(10.0f, "", &scene);
  EXPECT_FLOAT_EQ(track->m_fTime, 10.5f);
  EXPECT_FLOAT_EQ(owner.placed.getTrans().y, 20.0f);
}

TEST(AniTrack, EditingPointNavigationAndDeletion) {
  FakeScene scene;
  FakeOwner owner;
  ref_pointer<CAniTrack> track = LTrack(&owner);
  EXPECT_EQ(track->m_iCurrentPoint, 2);  // the point added last
  track->NextEditingPoint(&scene);  // clamped at the last
  EXPECT_EQ(track->m_iCurrentPoint, 2);
  EXPECT_FLOAT_EQ(track->m_fTime, 3.0f);
  track->PreviousEditingPoint(&scene);
  EXPECT_EQ(track->m_iCurrentPoint, 1);
  EXPECT_FLOAT_EQ(track->m_fTime, 1.0f);
  EXPECT_EQ(owner.placed, track->m_Points[1]->m_Matrix);
  track->PreviousEditingPoint(&scene);
  track->PreviousEditingPoint(&scene);  // clamped at the first
  EXPECT_EQ(track->m_iCurrentPoint, 0);

  track->NextEditingPoint(&scene);
  track->DeleteCurrentTrackPoint();  // removes (10,0); (10,20) is now 2.236 s away
  ASSERT_EQ(track->m_Points.size(), 2u);
  EXPECT_EQ(track->m_iCurrentPoint, 0);
  EXPECT_FLOAT_EQ(track->m_fTime, 0.0f);
  EXPECT_NEAR(track->GetLength(), std::sqrt(500.0f) / 10.0f, 1e-5f);
  track->DeleteCurrentTrackPoint();
  track->DeleteCurrentTrackPoint();
  EXPECT_TRUE(track->m_Points.empty());
  EXPECT_EQ(track->m_fTime, 0.0f);
  track->DeleteCurrentTrackPoint();  // nothing left: no harm
  track->NextEditingPoint(&scene);
  EXPECT_EQ(track->m_iCurrentPoint, 0);
}
