#include "document/datablocks/SerializeBlockPlugins.h"

#include <cstdio>
#include <cstring>

#include "foundation/text/ResourceStrings.h"
#include "platform/MessageBox.h"

namespace FileSerializer {

namespace {

constexpr unsigned kDamagedTextId = 140;  // "This file may be damaged."
constexpr unsigned kFailedCaptionId = 125;  // "Failed"
constexpr const char* kSkipAbandoned = "文件读写已放弃\n";

[[noreturn]] void ReportDamagedFrame() {
  MessageBoxA(nullptr, EngineString(kDamagedTextId).c_str(), EngineString(kFailedCaptionId).c_str(), MB_OK);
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
    if (ISerializer* serializer = FindSerializer(*m_pSerializers, guid)) {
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

ISerializer* FindSerializer(const SerializerList& serializers, const _GUID& guid) {
  for (const ref_pointer<ISerializer>& serializer : serializers) {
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
