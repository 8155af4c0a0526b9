#pragma once
// The viewer's playback controller: plays one key-frame animation by the
// clock and keeps the scene's path tracks in step with it.

#include <functional>

#include "api/IAnimation.h"
#include "api/IAnimationControler.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class ISceneViewer;
}

class CAnimationControl : public TirvaneEngineAPI::IAnimationControler, public Refobj {
 public:
  // Milliseconds; timeGetTime unless a test supplies its own.
  using Clock = std::function<DWORD()>;

  // The viewer shows the animation and leads to the scene's track manager;
  // it may be null (then nothing is shown).
  explicit CAnimationControl(TirvaneEngineAPI::ISceneViewer* viewer, Clock clock = nullptr);

  void PlayByIndex(int index, TirvaneEngineAPI::IAnimationManager* manager) override;
  void PlayByName(std::string name, float startSeconds,
                  TirvaneEngineAPI::IAnimationManager* manager) override;
  bool IsActive() override { return m_Animation.valid(); }
  void Pause() override { m_bPaused = true; }
  bool IsPaused() override { return m_bPaused; }
  void Stop() override;
  void SetPlayMode(int mode) override { m_PlayMode = mode; }
  int GetPlayMode() override { return m_PlayMode; }
  // Without a manager or an animation nothing happens. Otherwise, unless
  // paused, the time since the last tick is added to the play time; past the
  // end it wraps when `loop` is set and playback stops otherwise. The
  // animation is shown at the play time and the scene's tracks are set to it
  // for the animation's name. The tick is taken in every case.
  void Update(bool loop, TirvaneEngineAPI::IAnimationManager* manager) override;
  void SetTime(float seconds) override;
  float GetTime() override { return m_fTime; }

  TirvaneEngineAPI::IAnimation* GetAnimation() const { return m_Animation.get(); }

 private:
  void Start(TirvaneEngineAPI::IAnimation* animation, float startSeconds);
  void Show();

  TirvaneEngineAPI::ISceneViewer* m_pViewer;
  Clock m_Clock;
  ref_pointer<TirvaneEngineAPI::IAnimation> m_Animation;
  bool m_bPaused = false;
  float m_fTime = 0.0f;  // seconds
  DWORD m_LastTick = 0;  // milliseconds
  int m_PlayMode = 0;
};
