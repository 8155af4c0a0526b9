#include "document/datablocks/SerializeVersionInfo.h"

#include "foundation/text/ResourceStrings.h"
#include "platform/MessageBox.h"

namespace FileSerializer {

namespace {

enum VersionText : unsigned {
  kFailedCaption = 125,
  kNoticeCaption = 128,
  kNewerFile = 141,
  kNewerFileTail = 142,
  kNewerRefused = 143,
  kTooOld = 144,
  kFileVersionIs = 145,
  kCurrentVersionIs = 146,
  kTooOldRefused = 147,
  kOlderWarning = 148,
};

// The refusal text outlives the throw: the exception is the text itself.
[[noreturn]] void Refuse(unsigned textId) {
  thread_local std::string text;
  text = EngineString(textId);
  throw text.c_str();
}

void Show(const std::string& text, unsigned captionId) {
  MessageBoxA(nullptr, text.c_str(), EngineString(captionId).c_str(), MB_OK);
}

std::string VersionsText(const std::string& fileVersion) {
  return EngineString(kFileVersionIs) + fileVersion + EngineString(kCurrentVersionIs) + kProgramVersionString;
}

}  // namespace

CSerializeVersionInfo::CSerializeVersionInfo(bool silent) : CSerializeBlockGroup(kGroupId), m_bSilent(silent) {}

void CSerializeVersionInfo::InitSubBlocks(bool saving) {
  if (saving) {
    AddBlock(m_programVersion, kVersionStringId);
    AddBlock(m_programVersionNumber, kVersionNumberId);
  } else {
    AddBlock(m_fileVersion, kVersionStringId, kMaxNameBytes);
    AddBlock(m_fileVersionNumber, kVersionNumberId);
  }
}

void CSerializeVersionInfo::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  ApplyVersionRules();
}

void CSerializeVersionInfo::ApplyVersionRules() const {
  const float file = m_fileVersionNumber;
  if (file > kProgramVersionNumber) {
    Show(EngineString(kNewerFile) + m_fileVersion + EngineString(kNewerFileTail) + kProgramVersionString,
         kFailedCaption);
    Refuse(kNewerRefused);
  }
  // 2.2 as a float lies just above 2.2 as a double, so 2.2 itself passes. A
  // number that is no number (damaged data) is refused with the old files.
  if (!(static_cast<double>(file) >= kOldestReadableVersion)) {
    Show(EngineString(kTooOld) + VersionsText(m_fileVersion), kNoticeCaption);
    Refuse(kTooOldRefused);
  }
  if (file < kProgramVersionNumber && !m_bSilent)
    Show(EngineString(kOlderWarning) + VersionsText(m_fileVersion), kNoticeCaption);
}

}  // namespace FileSerializer
