#pragma once
// Camera and sun animations made of key frames, and the scene's list of them.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/Refobj.h"

class KeyFrame;

namespace TirvaneEngineAPI {

class ISceneViewer;

class IAnimation : public Refobj {
 public:
  // Stores a copy of the key (the caller keeps its own), sets the length to
  // the largest key time and rebuilds the per-kind key tracks.
  virtual void AddKeyFrame(KeyFrame* key) = 0;
  // Shows the animation at `seconds`: camera keys on the viewer's camera,
  // sun keys on the scene's rendering parameters.
  virtual void SetTime(float seconds, ISceneViewer& viewer) = 0;
  // Milliseconds.
  virtual uint32_t GetLength() = 0;
  virtual void SetName(std::string name) = 0;
  virtual std::string GetName() = 0;
  // Key channels: bit 1 camera keys, bit 2 sun keys.
  virtual uint32_t& KeyMask() = 0;
  virtual std::vector<ref_pointer<KeyFrame>>& GetKeyFrames() = 0;
};

class IAnimationManager {
 public:
  virtual ~IAnimationManager() = default;
  // Null when no animation has that name.
  virtual IAnimation* FindAnimation(const char* name) = 0;
  // False, and nothing added, for a null animation or a name in use.
  virtual bool AddAnimation(IAnimation* animation) = 0;
  // False when no animation has that name.
  virtual bool RemoveAnimation(std::string name) = 0;
  // A new animation with that name, camera keys, no keys; not yet listed.
  virtual ref_pointer<IAnimation> CreateAnimation(std::string name) = 0;
  // Null out of range.
  virtual IAnimation* GetAnimation(int index) = 0;
  virtual int GetAnimationCount() = 0;
};

}  // namespace TirvaneEngineAPI
