#pragma once
// The global frame clock and the scope timer.

#include <string>

#include "platform/WinTypes.h"

// The frame clock in seconds, set by the programs' main loops once per idle
// turn (timeGetTime() * 0.001, whose epoch is the process start) and read by
// animation, water and page switching. Seconds are kept in double so that
// long sessions keep millisecond resolution.
class CTimerObject {
 public:
  static CTimerObject sTimer;

  void SetSystemTime(double seconds) { m_current = seconds; }
  double GetSystemTime() const { return m_current; }
  // current - start; the start is first lowered to the current time when it
  // is larger.
  double GetRunningTime();
  void SetStartTime(double seconds) { m_start = seconds; }
  double GetStartTime() const { return m_start; }
  // Makes the running time start again from 0 at the current time.
  void ResetStartTime() { m_start = m_current; }

 private:
  double m_current = 0.0;
  double m_start = 0.0;
};

// Scope timer: prints "<label> time = <seconds> s" when the scope took more
// than 100 ms.
class CTimeCounter {
 public:
  explicit CTimeCounter(std::string label);
  ~CTimeCounter();
  CTimeCounter(const CTimeCounter&) = delete;
  CTimeCounter& operator=(const CTimeCounter&) = delete;

  using Clock = DWORD (*)();
  // Replaces the millisecond clock (tests); null restores timeGetTime.
  static void SetClock(Clock clock);

 private:
  std::string m_label;
  DWORD m_startMs;
};
