#include "document/datablocks/SerializeBlockAnimation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace FileSerializer {

namespace {

// The length before a load: tells whether the file held one.
constexpr uint32_t kLengthNotRead = 0xFFFFFFFFu;

bool Finite(const VERTEX3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether a key read from a file can be played: every number finite and
// its time one the time line counts (milliseconds in an int).
bool Playable(const KeyFrame& key) {
  if (key.m_Time > static_cast<uint32_t>(INT_MAX)) return false;
  if (const auto* view = dynamic_cast<const KeyFrameView*>(&key))
    return Finite(view->m_Eye) && Finite(view->m_Center) && Finite(view->m_Up) && std::isfinite(view->m_Fov);
  if (const auto* sun = dynamic_cast<const KeyFrameSunParam*>(&key)) {
    for (float value : sun->m_Values)
      if (!std::isfinite(value)) return false;
    const PixelFloat& c = sun->m_Color;
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
  }
  return true;
}

}  // namespace

// ---- manager and animation ----------------------------------------------------------

void CSerializeBlockAnimationMan::InitSubBlocks(bool saving) {
  if (!saving) return;
  for (ref_pointer<TirvaneEngineAPI::IAnimation>& animation : m_pManager->Animations()) {
    if (auto* set = dynamic_cast<CAnimationSet*>(animation.get()))
      AddBlock(new CSerializeBlockAnimation(*set), CSerializeBlockAnimation::kGroupId);
  }
}

CSerializeBlock* CSerializeBlockAnimationMan::CreateDynamicSubBlock(short id) {
  if (id != CSerializeBlockAnimation::kGroupId) return nullptr;
  ref_pointer<CAnimationSet> set = new CAnimationSet(m_pManager);
  m_pManager->Animations().emplace_back(set.get());
  return new CSerializeBlockAnimation(*set);
}

void CSerializeBlockAnimation::InitSubBlocks(bool saving) {
  m_name = m_pAnimation->GetName();
  m_length = saving ? m_pAnimation->GetLength() : kLengthNotRead;
  if (saving) {
    for (ref_pointer<KeyFrame>& key : m_pAnimation->GetKeyFrames()) {
      if (auto* view = dynamic_cast<KeyFrameView*>(key.get()))
        AddBlock(new CSerializeBlockKeyFrameView(*view), CSerializeBlockKeyFrameView::kGroupId);
      if (auto* sun = dynamic_cast<KeyFrameSunParam*>(key.get()))
        AddBlock(new CSerializeBlockKeyFrameSunParam(*sun), CSerializeBlockKeyFrameSunParam::kGroupId);
    }
  }
  AddBlock(m_name, 1431);
  AddBlock(m_length, 1432);
  AddBlock(m_pAnimation->KeyMask(), 1434);
}

void CSerializeBlockAnimation::Load(IFile* file) {
  const size_t before = m_pAnimation->GetKeyFrames().size();
  CSerializeBlockGroup::Load(file);
  // The length the keys give, as adding them one by one would.
  if (m_pAnimation->GetKeyFrames().size() > before) {
    uint32_t length = 0;
    for (const ref_pointer<KeyFrame>& key : m_pAnimation->GetKeyFrames())
      if (key) length = std::max(length, key->m_Time);
    m_pAnimation->SetLength(length);
  }
  m_pAnimation->SetName(m_name);
  // A stored length past the time line leaves the one the keys gave.
  if (m_length != kLengthNotRead && m_length <= static_cast<uint32_t>(INT_MAX)) m_pAnimation->SetLength(m_length);
}

CSerializeBlock* CSerializeBlockAnimation::CreateDynamicSubBlock(short id) {
  if (id == CSerializeBlockKeyFrameView::kGroupId) {
    ref_pointer<KeyFrameView> key = new KeyFrameView;
    return new CSerializeBlockKeyFrameView(*key, m_pAnimation);
  }
  if (id == CSerializeBlockKeyFrameSunParam::kGroupId) {
    ref_pointer<KeyFrameSunParam> key = new KeyFrameSunParam;
    return new CSerializeBlockKeyFrameSunParam(*key, m_pAnimation);
  }
  return nullptr;
}

// ---- key frames -------------------------------------------------------------------

void CSerializeBlockKeyFrame::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  if (!m_pAddTo) return;
  // A key whose numbers are no numbers (or whose time is past the time
  // line) would put the camera or the sun nowhere: it is left out.
  if (!Playable(*m_key)) {
    std::printf("An animation key at %u ms holds values that are no usable numbers and is left out.\n",
                static_cast<unsigned>(m_key->m_Time));
    return;
  }
  // Appended as it is: the animation's length is taken once all keys are
  // in (a length taken at every key would make a file of many keys slow).
  m_pAddTo->GetKeyFrames().push_back(m_key);
}

void CSerializeBlockKeyFrameView::InitSubBlocks(bool) {
  auto& key = static_cast<KeyFrameView&>(*m_key);
  AddBlock(key.m_Mode, 1416);
  AddBlock(key.m_Eye, 1417);
  AddBlock(key.m_Center, 1418);
  AddBlock(key.m_Up, 1419);
  AddBlock(key.m_Fov, 1420);
  AddBlock(key.m_Time, 1433);
}

void CSerializeBlockKeyFrameSunParam::InitSubBlocks(bool) {
  auto& key = static_cast<KeyFrameSunParam&>(*m_key);
  for (int i = 0; i < KeyFrameSunParam::kValueCount; ++i) AddBlock(key.m_Values[i], static_cast<short>(1421 + i));
  AddBlock(key.m_Color, 1430);
  AddBlock(key.m_Time, 1433);
}

}  // namespace FileSerializer
