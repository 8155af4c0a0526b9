#pragma once
// Blocks of the animations:
//   12 CSerializeBlockAnimationMan       the scene's camera and sun animations
//   13 CSerializeBlockAnimation          one animation (also the whole of an
//                                        animation-set file)
//   14 CSerializeBlockKeyFrameView       a camera key
//   15 CSerializeBlockKeyFrameSunParam   a sun key
// An animation's keys come before its leaves in the file (all camera keys,
// then all sun keys). The path tracks' blocks (29, 30), which scene objects
// carry too, are in document/stream/SerializeBlockAniTrack.h.
// Bound objects are not owned and must outlive the transfer.

#include <string>

#include "document/stream/SerializeBlockAniTrack.h"
#include "document/stream/SerializeBlockGroup.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/KeyFrame.h"

namespace FileSerializer {

class CSerializeBlockAnimationMan : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 12;

  explicit CSerializeBlockAnimationMan(CAnimationManager& manager)
      : CSerializeBlockGroup(kGroupId), m_pManager(&manager) {}

  void InitSubBlocks(bool saving) override;
  // 13: a new animation appended to the list (no name check: two animations
  // of one name are both kept).
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  CAnimationManager* m_pManager;
};

class CSerializeBlockAnimation : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 13;

  explicit CSerializeBlockAnimation(CAnimationSet& animation)
      : CSerializeBlockGroup(kGroupId), m_pAnimation(&animation) {}

  // Reads the keys (each handed to the animation as it is read; one whose
  // numbers are not finite or whose time is past INT_MAX ms is left out),
  // then the name and the stored length, which replaces the one the keys
  // gave unless it is past INT_MAX ms.
  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  CAnimationSet* m_pAnimation;
  std::string m_name;
  uint32_t m_length = 0;
};

// Both key blocks: bound to a key; when addTo is given, the key is handed to
// that animation once its block has been read.
class CSerializeBlockKeyFrame : public CSerializeBlockGroup {
 public:
  void Load(IFile* file) override;

 protected:
  CSerializeBlockKeyFrame(short id, KeyFrame& key, CAnimationSet* addTo)
      : CSerializeBlockGroup(id), m_key(&key), m_pAddTo(addTo) {}

  ref_pointer<KeyFrame> m_key;
  CAnimationSet* m_pAddTo;
};

class CSerializeBlockKeyFrameView : public CSerializeBlockKeyFrame {
 public:
  static constexpr short kGroupId = 14;

  explicit CSerializeBlockKeyFrameView(KeyFrameView& key, CAnimationSet* addTo = nullptr)
      : CSerializeBlockKeyFrame(kGroupId, key, addTo) {}
  void InitSubBlocks(bool saving) override;
};

class CSerializeBlockKeyFrameSunParam : public CSerializeBlockKeyFrame {
 public:
  static constexpr short kGroupId = 15;

  explicit CSerializeBlockKeyFrameSunParam(KeyFrameSunParam& key, CAnimationSet* addTo = nullptr)
      : CSerializeBlockKeyFrame(kGroupId, key, addTo) {}
  void InitSubBlocks(bool saving) override;
};

}  // namespace FileSerializer
