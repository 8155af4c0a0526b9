#pragma once
// One lightmap of an instance-to-lightmap assignment: the map id and the
// indices of the instances baked into it.

#include <cstdint>
#include <memory>

#include "foundation/core/Refobj.h"

class AssignDownload : public Refobj {
 public:
  // count zero-filled indices; a negative count gives an empty record (the
  // count may come from a received buffer).
  AssignDownload(int id, int count);
  AssignDownload(const AssignDownload&) = delete;
  AssignDownload& operator=(const AssignDownload&) = delete;

  int16_t m_id;
  int32_t m_count;
  std::unique_ptr<int32_t[]> m_pIndices;
};
