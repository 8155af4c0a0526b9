#pragma once
// Load-sized OpenMP teams.

#include <omp.h>

// While it lives, parallel regions started by this thread size their teams
// by the load of the machine (the OpenMP runtime's dynamic adjustment): on
// a machine busy with other work, a full team of waiting threads runs
// slower than the threads that are free. The previous setting comes back
// when it ends. Per-thread arrays stay sized by omp_get_max_threads(): a
// team never grows past it.
class DynamicTeams {
 public:
  DynamicTeams() : m_bWas(omp_get_dynamic() != 0) { omp_set_dynamic(1); }
  ~DynamicTeams() { omp_set_dynamic(m_bWas ? 1 : 0); }
  DynamicTeams(const DynamicTeams&) = delete;
  DynamicTeams& operator=(const DynamicTeams&) = delete;

 private:
  bool m_bWas;
};
