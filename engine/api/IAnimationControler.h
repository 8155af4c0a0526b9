#pragma once
// The viewer's playback controller of key-frame animations.

#include <string>

namespace TirvaneEngineAPI {

class IAnimationManager;

class IAnimationControler {
 public:
  // Stops, then plays the animation at `index` of the manager from time 0.
  virtual void PlayByIndex(int index, IAnimationManager* manager) = 0;
  // Stops, then plays the named animation from `startSeconds`; nothing more
  // when the manager is null or has no such animation.
  virtual void PlayByName(std::string name, float startSeconds, IAnimationManager* manager) = 0;
  // An animation is loaded (playing or paused).
  virtual bool IsActive() = 0;
  virtual void Pause() = 0;
  virtual bool IsPaused() = 0;
  // Releases the animation, clears the paused flag, time 0.
  virtual void Stop() = 0;
  virtual void SetPlayMode(int mode) = 0;
  virtual int GetPlayMode() = 0;
  // One tick of playback (see CAnimationControl).
  virtual void Update(bool loop, IAnimationManager* manager) = 0;
  // Shows the current animation at `seconds`.
  virtual void SetTime(float seconds) = 0;
  virtual float GetTime() = 0;

 protected:
  // Never deleted through this interface.
  ~IAnimationControler() = default;
};

}  // namespace TirvaneEngineAPI
