#pragma once
// Blocks of the path tracks, inside the block of whatever owns the track (a
// node, a light):
//   29 CSerializeBlockAniTrack           a path track
//   30 CSerializeBlockCtrlAniTrackPoint  a control point of a track
// A track's points and names come before its leaves in the file. Bound
// objects are not owned and must outlive the transfer.

#include "document/stream/SerializeBlockGroup.h"
#include "scenegraph/animation/AniTrack.h"

namespace FileSerializer {

class CSerializeBlockAniTrack : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 29;

  explicit CSerializeBlockAniTrack(ANITRACK::CAniTrack& track) : CSerializeBlockGroup(kGroupId), m_pTrack(&track) {}

  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  // 30: a new control point appended to the track; 49: a new animation name.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  ANITRACK::CAniTrack* m_pTrack;
};

class CSerializeBlockCtrlAniTrackPoint : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 30;

  explicit CSerializeBlockCtrlAniTrackPoint(ANITRACK::CAniTrackPoint& point)
      : CSerializeBlockGroup(kGroupId), m_pPoint(&point) {}

  void InitSubBlocks(bool saving) override;

 private:
  ANITRACK::CAniTrackPoint* m_pPoint;
};

}  // namespace FileSerializer
