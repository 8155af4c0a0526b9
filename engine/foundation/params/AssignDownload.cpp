#include "foundation/params/AssignDownload.h"

AssignDownload::AssignDownload(int id, int count)
    : m_id(static_cast<int16_t>(id)),
      m_count(count > 0 ? count : 0),
      m_pIndices(new int32_t[m_count > 0 ? m_count : 1]()) {}
