#pragma once
// The text form of a GUID that names page files and folders: 32 upper-case
// hexadecimal digits without separators (Data1 as 8 digits, Data2 and Data3
// as 4, then the 8 bytes of Data4 as 2 each).

#include <string>

#include "platform/Guid.h"

std::string GuidToText(const _GUID& guid);
