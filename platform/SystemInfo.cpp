#include "SystemInfo.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>

uint64_t GetMemAvailBytes() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (f) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        std::fclose(f);
        return static_cast<uint64_t>(kb) * 1024u;
      }
    }
    std::fclose(f);
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

unsigned GetMemAvail() {
  uint64_t bytes = GetMemAvailBytes();
  constexpr uint64_t kMax = std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(bytes > kMax ? kMax : bytes);
}

void redirectout() { std::setvbuf(stdout, nullptr, _IOLBF, 0); }
