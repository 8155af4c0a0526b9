#include "document/stream/SerializeBlockAniTrack.h"

namespace FileSerializer {

namespace {

constexpr short kTrackNameId = 49;

// The point's placeholder: a process-wide value that readers ignore.
VERTEX3D s_pointPlaceholder;

}  // namespace

void CSerializeBlockAniTrack::InitSubBlocks(bool saving) {
  ANITRACK::CAniTrack& track = *m_pTrack;
  if (saving) {
    for (ref_pointer<ANITRACK::CAniTrackPoint>& point : track.m_Points)
      AddBlock(new CSerializeBlockCtrlAniTrackPoint(*point), CSerializeBlockCtrlAniTrackPoint::kGroupId);
    for (std::string& name : track.m_AnimationNames) AddBlock(name, kTrackNameId);
  }
  AddBlock(track.m_fSpeed, 1648);
  AddBlock(track.m_fTime, 1649);
  AddBlock(track.m_fPauseAtEnd, 1650);
  AddBlock(track.m_bLoop, 1654);
  AddBlock(track.m_bAutoPlayOnNoneEditMode, 1655);
  AddBlock(track.m_bFollowEveryAnimation, 1656);
  AddBlock(track.m_bTimedPoints, 1666);
}

void CSerializeBlockAniTrack::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  // The speed and the timing switch come after the points.
  m_pTrack->DirtyLen();
}

CSerializeBlock* CSerializeBlockAniTrack::CreateDynamicSubBlock(short id) {
  if (id == CSerializeBlockCtrlAniTrackPoint::kGroupId) {
    auto* point = new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd(), VERTEX3D(), -1.0f);
    m_pTrack->AddTrackPoint(point);
    return new CSerializeBlockCtrlAniTrackPoint(*point);
  }
  if (id == kTrackNameId) {
    // Held only while its own load runs, so the element stays in place.
    m_pTrack->m_AnimationNames.emplace_back();
    return new CSerializeBlockString(m_pTrack->m_AnimationNames.back(), kTrackNameId);
  }
  return nullptr;
}

void CSerializeBlockCtrlAniTrackPoint::InitSubBlocks(bool) {
  AddBlock(m_pPoint->m_Matrix, 1652);
  AddBlock(s_pointPlaceholder, 1653);
  AddBlock(m_pPoint->m_fTime, 1667);
}

}  // namespace FileSerializer
