#pragma once
// Path tracks: the control points an animatable object moves along.

#include <string>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"

namespace TirvaneEngineAPI {
class IScene;
}

namespace ANITRACK {

class CAnimatable;

// One control point: a placement and its own time (seconds; -1 when the
// time follows from the distance along the path).
class CAniTrackPoint : public Refobj {
 public:
  // The position argument is not kept: the matrix carries the placement.
  CAniTrackPoint(const MATH_LIB::Matrixd& m, const VERTEX3D& position, float time);

  MATH_LIB::Matrixd m_Matrix;
  float m_fTime;
};

class CAniTrack : public Refobj {
 public:
  // kind: the timed-points flag (points carry their own times).
  explicit CAniTrack(CAnimatable* owner, bool timed = false);

  CAnimatable* GetOwner() const { return m_pOwner; }
  void SetOwner(CAnimatable* owner) { m_pOwner = owner; }
  bool IsTimed() const { return m_bTimedPoints; }
  bool IsAutoPlayOnNoneEditMode() const { return m_bAutoPlayOnNoneEditMode; }

  // Appends a point (taking a reference), marks the length stale and makes
  // the point the current editing point.
  void AddTrackPoint(CAniTrackPoint* point);
  void DirtyLen() { m_fLength = -1.0f; }
  // Length in seconds: with timed points the largest point time, otherwise
  // the sum of the segment lengths of the points' translations over the
  // speed. Cached until DirtyLen.
  float GetLength();

  // ---- playing --------------------------------------------------------------
  // The animation name that every track follows.
  static constexpr const char* kAlwaysActiveName = "AlwaysActivedAniName";

  // When the point is reached, in seconds: with timed points its own time,
  // otherwise its distance along the path divided by the speed.
  float PointTime(int index);
  // The placement at a time: the points' matrices blended between the two
  // points around it (BlendPlacement); before the first and after the last
  // point the end points themselves. Identity without points.
  MATH_LIB::Matrixd MatrixAt(float time);
  // Whether an animation of this name moves the track: with follow-every or
  // auto-play set, when the name is listed, or for kAlwaysActiveName.
  bool PlaysFor(const std::string& name) const;

  // Plays the track at `time` for the named animation: when it plays for
  // the name, the track time becomes `time` (wrapped into length + pause
  // when looping) and the owner moves along the path; otherwise the owner
  // is put at the first point. Nothing without an owner, a scene or points.
  void SetAnimation(float time, const std::string& name, TirvaneEngineAPI::IScene* scene);
  // Advances the time by delta; when looping it returns to 0 once past the
  // length plus the pause; then SetAnimation at the new time.
  void AdvanceTrackAni(float delta, const std::string& name, TirvaneEngineAPI::IScene* scene);

  // The two halves of the above, so that a manager can work out many tracks
  // in parallel and move their owners one at a time: Plan* updates the track
  // time and says where the owner goes; ApplyMove moves it.
  struct Move {
    bool move = false;
    MATH_LIB::Matrixd matrix;
  };
  Move PlanAnimation(float time, const std::string& name, TirvaneEngineAPI::IScene* scene);
  Move PlanAdvance(float delta, const std::string& name, TirvaneEngineAPI::IScene* scene);
  void ApplyMove(const Move& move, TirvaneEngineAPI::IScene* scene);

  // ---- editing --------------------------------------------------------------
  // Removes the current editing point; the previous one (not below the
  // first) becomes current and the time moves to it (0 without points).
  void DeleteCurrentTrackPoint();
  // The next / previous point (clamped) becomes current; the time moves to
  // it and the owner is put at its matrix.
  void NextEditingPoint(TirvaneEngineAPI::IScene* scene);
  void PreviousEditingPoint(TirvaneEngineAPI::IScene* scene);

  CAnimatable* m_pOwner;
  float m_fTime = 0.0f;
  float m_fSpeed = 10.0f;             // world units per second
  float m_fPauseAtEnd = 0.0f;         // seconds
  bool m_bLoop = true;
  bool m_bAutoPlayOnNoneEditMode = true;
  bool m_bFollowEveryAnimation = true;
  bool m_bTimedPoints;
  float m_fLength = -1.0f;            // seconds; -1 while stale
  std::vector<ref_pointer<CAniTrackPoint>> m_Points;
  int m_iCurrentPoint = 0;
  std::vector<std::string> m_AnimationNames;

 private:
  void GoToEditingPoint(int index, TirvaneEngineAPI::IScene* scene);
};

// A placement between two: translation and scale linear, orientation by
// quaternion slerp; t <= 0 gives a and t >= 1 gives b exactly.
MATH_LIB::Matrixd BlendPlacement(const MATH_LIB::Matrixd& a, const MATH_LIB::Matrixd& b, float t);

}  // namespace ANITRACK
