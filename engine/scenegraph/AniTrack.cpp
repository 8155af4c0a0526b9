#include "AniTrack.h"

#include <algorithm>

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

}  // namespace ANITRACK
