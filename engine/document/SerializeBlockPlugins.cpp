#include "SerializeBlockPlugins.h"

#include <cstdio>
#include <cstring>

#include "platform/MessageBox.h"

namespace FileSerializer {

namespace {

// The engine's texts "This file may be damaged." (140) and "Failed" (125).
constexpr const char* kDamagedText = "This file may be damaged.";
constexpr const char* kFailedCaption = "Failed";
constexpr const char* kSkipAbandoned = "文件读写已放弃\n";

[[noreturn]] void ReportDamagedFrame() {
  MessageBoxA(nullptr, kDamagedText, kFailedCaption, MB_OK);
  throw kFormatError;
}

}  // namespace

CSerializeBlockPlugins::CSerializeBlockPlugins(SerializerList& serializers)
    : CSerializeBlockGroup(kGroupId), m_pSerializers(&serializers) {}

void CSerializeBlockPlugins::Save(IFile* file) {
  BeginSave(file);
  for (const ref_pointer<ISerializer>& serializer : *m_pSerializers) {
    if (!serializer) continue;
    WriteValue(file, serializer->GetGUID());
    serializer->Save(file);
    WriteValue(file, serializer->GetGUID());
  }
  WriteValue(file, GUID_NULL);
  EndSave(file);
}

void CSerializeBlockPlugins::Load(IFile* file) {
  for (;;) {
    const _GUID guid = ReadValue<_GUID>(file);
    if (IsNullGuid(guid)) {
      ReadValue<int16_t>(file);  // the end marker
      return;
    }
    if (ISerializer* serializer = FindSerializer(guid)) {
      serializer->Load(file);
      // Reading the closing GUID at the end of the data is damage too.
      _GUID closing{};
      if (file->Read(&closing, sizeof closing, 1) != 1 || closing != guid || file->Eof()) {
        ReportDamagedFrame();
      }
    } else if (!SkipToGuid(file, guid)) {
      std::printf("%s", kSkipAbandoned);
      ThrowUnexpectedEnd();
    }
  }
}

ISerializer* CSerializeBlockPlugins::FindSerializer(const _GUID& guid) const {
  for (const ref_pointer<ISerializer>& serializer : *m_pSerializers) {
    if (serializer && serializer->GetGUID() == guid) return serializer.get();
  }
  return nullptr;
}

bool SkipToGuid(IFile* file, const _GUID& guid) {
  uint8_t window[sizeof(_GUID)] = {};
  size_t passed = 0;
  for (;;) {
    uint8_t byte;
    if (file->Read(&byte, 1, 1) != 1) return false;
    std::memmove(window, window + 1, sizeof window - 1);
    window[sizeof window - 1] = byte;
    if (++passed >= sizeof window && std::memcmp(window, &guid, sizeof window) == 0) return true;
  }
}

}  // namespace FileSerializer
