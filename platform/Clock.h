#pragma once
// Time bases: monotonic milliseconds since process start, and wall-clock
// seconds for last-use stamps.

#include <cstdint>

#include "WinTypes.h"

// Milliseconds since the process started; monotonic, wraps after ~49 days.
DWORD timeGetTime();

// Milliseconds since the process started, as a double that does not wrap.
double ProcessTimeMs();

// Seconds since the epoch (what the paging code stamps objects with).
int64_t _time64(int64_t* out);
