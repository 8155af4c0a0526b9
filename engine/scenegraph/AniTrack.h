#pragma once
// Path tracks: the control points an animatable object moves along.

#include <string>
#include <vector>

#include "foundation/MathLib.h"
#include "foundation/Refobj.h"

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
};

}  // namespace ANITRACK
