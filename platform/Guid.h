#pragma once
// 16-byte identifiers with the conventional layout (Data1 u32, Data2 u16,
// Data3 u16, Data4[8], little-endian) as they are stored in files.

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#pragma pack(pop)
static_assert(sizeof(_GUID) == 16, "a GUID is stored as 16 bytes");

using GUID = _GUID;

inline constexpr _GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline bool operator==(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator!=(const _GUID& a, const _GUID& b) { return !(a == b); }
inline bool operator<(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof a) < 0; }
inline bool IsNullGuid(const _GUID& g) { return g == GUID_NULL; }

// A fresh random GUID (version 4) from the system's random source.
_GUID NewGuid();
