#include "scenegraph/animation/AniTrack.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/animation/Animatable.h"

namespace ANITRACK {

CAniTrackPoint::CAniTrackPoint(const MATH_LIB::Matrixd& m, const VERTEX3D&, float time)
    : m_Matrix(m), m_fTime(time) {}

CAniTrack::CAniTrack(CAnimatable* owner, bool timed) : m_pOwner(owner), m_bTimedPoints(timed) {}

void CAniTrack::AddTrackPoint(CAniTrackPoint* point) {
  if (!point) return;
  m_Points.emplace_back(point);
  DirtyLen();
  m_iCurrentPoint = static_cast<int>(m_Points.size()) - 1;
}

float CAniTrack::GetLength() {
  if (m_fLength >= 0.0f) return m_fLength;
  float length = 0.0f;
  if (m_bTimedPoints) {
    for (const auto& p : m_Points) length = std::max(length, p->m_fTime);
  } else {
    float distance = 0.0f;
    for (size_t i = 1; i < m_Points.size(); ++i)
      distance += (m_Points[i]->m_Matrix.getTrans() - m_Points[i - 1]->m_Matrix.getTrans()).length();
    length = m_fSpeed > 0.0f ? distance / m_fSpeed : 0.0f;
  }
  m_fLength = length;
  return length;
}

// ---- playing ----------------------------------------------------------------

namespace {

VERTEX3D Lerp(const VERTEX3D& a, const VERTEX3D& b, float t) { return a + (b - a) * t; }

}  // namespace

namespace {

// The scale of a placement with its mirror (if any) carried by a negative x
// factor, and the rotation that remains.
void SplitScaleAndRotation(const MATH_LIB::Matrixd& m, VERTEX3D& scale, MATH_LIB::Quat& rotation) {
  scale = m.getScale();
  MATH_LIB::Matrixd unmirrored = m;
  if (m.det3() < 0.0f) {
    scale.x = -scale.x;
    for (int col = 0; col < 3; ++col) unmirrored(0, col) = -m(0, col);
  }
  rotation = unmirrored.getRotate();
}

}  // namespace

MATH_LIB::Matrixd BlendPlacement(const MATH_LIB::Matrixd& a, const MATH_LIB::Matrixd& b, float t) {
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  VERTEX3D scaleA, scaleB;
  MATH_LIB::Quat rotationA, rotationB;
  SplitScaleAndRotation(a, scaleA, rotationA);
  SplitScaleAndRotation(b, scaleB, rotationB);
  const MATH_LIB::Quat rotation = MATH_LIB::Quat::slerp(t, rotationA, rotationB);
  MATH_LIB::Matrixd m = MATH_LIB::Matrixd::scale(Lerp(scaleA, scaleB, t)) * MATH_LIB::Matrixd::rotate(rotation);
  m.setTrans(Lerp(a.getTrans(), b.getTrans(), t));
  return m;
}

float CAniTrack::PointTime(int index) {
  if (index < 0 || index >= static_cast<int>(m_Points.size())) return 0.0f;
  if (m_bTimedPoints) return m_Points[index]->m_fTime;
  if (m_fSpeed <= 0.0f) return 0.0f;
  float distance = 0.0f;
  for (int i = 1; i <= index; ++i)
    distance += (m_Points[i]->m_Matrix.getTrans() - m_Points[i - 1]->m_Matrix.getTrans()).length();
  return distance / m_fSpeed;
}

MATH_LIB::Matrixd CAniTrack::MatrixAt(float time) {
  const int count = static_cast<int>(m_Points.size());
  if (count == 0) return MATH_LIB::Matrixd();
  float from = PointTime(0);
  if (time <= from) return m_Points[0]->m_Matrix;
  for (int i = 0; i + 1 < count; ++i) {
    // Untimed point times grow segment by segment (PointTime would rescan).
    const float to =
        m_bTimedPoints ? PointTime(i + 1)
        : m_fSpeed > 0.0f
            ? from + (m_Points[i + 1]->m_Matrix.getTrans() - m_Points[i]->m_Matrix.getTrans()).length() /
                         m_fSpeed
            : 0.0f;
    if (time <= to) {
      const float span = to - from;
      const float t = span > 0.0f ? (time - from) / span : 1.0f;
      return BlendPlacement(m_Points[i]->m_Matrix, m_Points[i + 1]->m_Matrix, t);
    }
    from = to;
  }
  return m_Points[count - 1]->m_Matrix;
}

bool CAniTrack::PlaysFor(const std::string& name) const {
  return m_bFollowEveryAnimation || m_bAutoPlayOnNoneEditMode || name == kAlwaysActiveName ||
         std::find(m_AnimationNames.begin(), m_AnimationNames.end(), name) != m_AnimationNames.end();
}

CAniTrack::Move CAniTrack::PlanAnimation(float time, const std::string& name,
                                         TirvaneEngineAPI::IScene* scene) {
  Move move;
  if (!m_pOwner || !scene || m_Points.empty()) return move;
  move.move = true;
  if (!PlaysFor(name)) {
    move.matrix = m_Points[0]->m_Matrix;
    return move;
  }
  const float cycle = GetLength() + m_fPauseAtEnd;
  if (m_bLoop && cycle > 0.0f && time > cycle) time = std::fmod(time, cycle);
  m_fTime = time;
  move.matrix = MatrixAt(time);
  return move;
}

CAniTrack::Move CAniTrack::PlanAdvance(float delta, const std::string& name,
                                       TirvaneEngineAPI::IScene* scene) {
  m_fTime += delta;
  if (m_bLoop && m_fTime > GetLength() + m_fPauseAtEnd) m_fTime = 0.0f;
  return PlanAnimation(m_fTime, name, scene);
}

void CAniTrack::ApplyMove(const Move& move, TirvaneEngineAPI::IScene* scene) {
  if (move.move && m_pOwner) m_pOwner->SetCompondMatrix(move.matrix, scene);
}

void CAniTrack::SetAnimation(float time, const std::string& name, TirvaneEngineAPI::IScene* scene) {
  ApplyMove(PlanAnimation(time, name, scene), scene);
}

void CAniTrack::AdvanceTrackAni(float delta, const std::string& name, TirvaneEngineAPI::IScene* scene) {
  ApplyMove(PlanAdvance(delta, name, scene), scene);
}

// ---- editing ----------------------------------------------------------------

void CAniTrack::DeleteCurrentTrackPoint() {
  if (m_Points.empty()) return;
  const int removed = std::clamp(m_iCurrentPoint, 0, static_cast<int>(m_Points.size()) - 1);
  m_Points.erase(m_Points.begin() + removed);
  DirtyLen();
  m_iCurrentPoint = std::max(0, removed - 1);
  m_fTime = m_Points.empty() ? 0.0f : PointTime(m_iCurrentPoint);
}

void CAniTrack::GoToEditingPoint(int index, TirvaneEngineAPI::IScene* scene) {
  if (m_Points.empty()) return;
  m_iCurrentPoint = std::clamp(index, 0, static_cast<int>(m_Points.size()) - 1);
  m_fTime = PointTime(m_iCurrentPoint);
  if (m_pOwner) m_pOwner->SetCompondMatrix(m_Points[m_iCurrentPoint]->m_Matrix, scene);
}

void CAniTrack::NextEditingPoint(TirvaneEngineAPI::IScene* scene) {
  GoToEditingPoint(m_iCurrentPoint + 1, scene);
}

void CAniTrack::PreviousEditingPoint(TirvaneEngineAPI::IScene* scene) {
  GoToEditingPoint(m_iCurrentPoint - 1, scene);
}

}  // namespace ANITRACK
