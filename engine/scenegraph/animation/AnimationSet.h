#pragma once
// Camera and sun animations (CAnimationSet) and the scene's list of them
// (CAnimationManager).

#include <cstdint>
#include <string>
#include <vector>

#include "api/IAnimation.h"
#include "scenegraph/animation/KeyFrame.h"

class RenderingParam;

class CAnimationSet : public TirvaneEngineAPI::IAnimation {
 public:
  // `owner` is the manager or scene the animation belongs to; it is kept for
  // the caller and never dereferenced here.
  explicit CAnimationSet(void* owner = nullptr) : m_pOwner(owner) {}

  void AddKeyFrame(KeyFrame* key) override;
  // Camera keys (mask bit 1) go to the viewer's camera, sun keys (mask bit 2)
  // to the scene's rendering parameters; a channel without keys changes
  // nothing. Before the first key the first is shown, after the last the last.
  void SetTime(float seconds, TirvaneEngineAPI::ISceneViewer& viewer) override;
  uint32_t GetLength() override { return m_Length; }
  void SetName(std::string name) override { m_Name = std::move(name); }
  std::string GetName() override { return m_Name; }
  uint32_t& KeyMask() override { return m_KeyMask; }
  std::vector<ref_pointer<KeyFrame>>& GetKeyFrames() override { return m_KeyFrames; }

  // Sets the stored length (the file's length entry after the keys).
  void SetLength(uint32_t ms) { m_Length = ms; }
  void* GetOwner() const { return m_pOwner; }

  // The keys of one kind in time order (equal times keep list order).
  std::vector<const KeyFrame*> KeyTrack(int32_t kind) const;
  // Writes the five played sun values at `seconds` into `param`; false (and
  // nothing written) without sun keys.
  bool ApplySun(float seconds, RenderingParam& param) const;

 private:
  std::vector<ref_pointer<KeyFrame>> m_KeyFrames;
  std::string m_Name;
  uint32_t m_KeyMask = 1;
  uint32_t m_Length = 0;  // milliseconds
  void* m_pOwner;
};

class CAnimationManager : public Refobj, public TirvaneEngineAPI::IAnimationManager {
 public:
  TirvaneEngineAPI::IAnimation* FindAnimation(const char* name) override;
  bool AddAnimation(TirvaneEngineAPI::IAnimation* animation) override;
  bool RemoveAnimation(std::string name) override;
  ref_pointer<TirvaneEngineAPI::IAnimation> CreateAnimation(std::string name) override;
  TirvaneEngineAPI::IAnimation* GetAnimation(int index) override;
  int GetAnimationCount() override { return static_cast<int>(m_Animations.size()); }

  // The list itself: the scene file appends to it without the name check.
  std::vector<ref_pointer<TirvaneEngineAPI::IAnimation>>& Animations() { return m_Animations; }
  void Clear() { m_Animations.clear(); }

 private:
  std::vector<ref_pointer<TirvaneEngineAPI::IAnimation>> m_Animations;
};
