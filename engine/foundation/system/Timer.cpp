#include "foundation/system/Timer.h"

#include <cstdio>

#include "platform/Clock.h"

CTimerObject CTimerObject::sTimer;

double CTimerObject::GetRunningTime() {
  if (m_start > m_current) m_start = m_current;
  return m_current - m_start;
}

namespace {
CTimeCounter::Clock g_clock = nullptr;
DWORD Now() { return g_clock ? g_clock() : timeGetTime(); }
}  // namespace

void CTimeCounter::SetClock(Clock clock) { g_clock = clock; }

CTimeCounter::CTimeCounter(std::string label) : m_label(std::move(label)), m_startMs(Now()) {}

CTimeCounter::~CTimeCounter() {
  DWORD elapsed = Now() - m_startMs;
  if (elapsed > 100) std::printf("%s time = %.10f s \n", m_label.c_str(), elapsed / 1000.0);
}
