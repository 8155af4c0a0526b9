#include "scenegraph/animation/AnimationControl.h"

#include <cmath>

#include "api/IAniTrackMan.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "platform/Clock.h"

CAnimationControl::CAnimationControl(TirvaneEngineAPI::ISceneViewer* viewer, Clock clock)
    : m_pViewer(viewer), m_Clock(clock ? std::move(clock) : Clock(timeGetTime)) {
  Stop();
}

void CAnimationControl::Stop() {
  m_Animation = nullptr;
  m_bPaused = false;
  m_fTime = 0.0f;
}

void CAnimationControl::Start(TirvaneEngineAPI::IAnimation* animation, float startSeconds) {
  if (!animation) return;
  m_Animation = animation;
  m_fTime = startSeconds;
  m_LastTick = m_Clock();
}

void CAnimationControl::PlayByIndex(int index, TirvaneEngineAPI::IAnimationManager* manager) {
  Stop();
  if (manager) Start(manager->GetAnimation(index), 0.0f);
}

void CAnimationControl::PlayByName(std::string name, float startSeconds,
                                   TirvaneEngineAPI::IAnimationManager* manager) {
  Stop();
  if (manager) Start(manager->FindAnimation(name.c_str()), startSeconds);
}

void CAnimationControl::Show() {
  if (m_Animation && m_pViewer) m_Animation->SetTime(m_fTime, *m_pViewer);
}

void CAnimationControl::SetTime(float seconds) {
  m_fTime = seconds;
  Show();
}

void CAnimationControl::Update(bool loop, TirvaneEngineAPI::IAnimationManager* manager) {
  if (!manager || !m_Animation) return;
  const DWORD now = m_Clock();
  if (!m_bPaused) {
    // Unsigned difference: correct across the wrap of the millisecond clock.
    m_fTime += static_cast<float>(static_cast<DWORD>(now - m_LastTick) * 0.001);
    const float length = m_Animation->GetLength() * 0.001f;
    if (m_fTime > length) {
      if (!loop) {
        Stop();
        m_LastTick = now;
        return;
      }
      // A long stall may cover several lengths: wrap into the animation.
      m_fTime = length > 0.0f ? std::fmod(m_fTime, length) : 0.0f;
    }
    Show();
  }
  TirvaneEngineAPI::IScene* scene = m_pViewer ? m_pViewer->GetScene() : nullptr;
  if (TirvaneEngineAPI::IAniTrackMan* tracks = scene ? scene->GetAniTrackMan() : nullptr) {
    tracks->SetAnimation(m_fTime, m_Animation->GetName());
  }
  m_LastTick = now;
}
