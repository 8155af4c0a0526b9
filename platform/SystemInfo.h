#pragma once
// Memory status of the machine.

#include <cstdint>

// Available memory in bytes as the system reports it (MemAvailable).
uint64_t GetMemAvailBytes();

// The same, saturated to 32 bits for callers that keep an unsigned.
unsigned GetMemAvail();

// Opens a console for diagnostics: here stdout is made line-buffered so that
// printf diagnostics appear as they are written.
void redirectout();
