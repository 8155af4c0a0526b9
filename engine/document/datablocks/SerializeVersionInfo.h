#pragma once
// Group 0 of scene and component files: the version string and number of the
// program that wrote the file, and the rules that refuse or warn about files
// of other versions when they are read.
//
//   newer than this program      message, then the load is refused
//   older than 2.2               message, then the load is refused
//   older than this program      warning (unless silent), the load goes on
//
// Only the number decides; the string is only shown. A refused load leaves
// by a character-string exception with the refusal text.

#include <string>

#include "document/stream/SerializeBlockGroup.h"

namespace FileSerializer {

inline constexpr const char* kProgramVersionString = "Tirvane 4.2.2012.06.16";
inline constexpr float kProgramVersionNumber = 4.2201204f;
// Files older than this cannot be read.
inline constexpr double kOldestReadableVersion = 2.2;

class CSerializeVersionInfo : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 0;
  static constexpr short kVersionStringId = 2225;
  static constexpr short kVersionNumberId = 2226;

  // A silent group does not warn about older files (component loads).
  explicit CSerializeVersionInfo(bool silent);

  // Reads the group, then applies the version rules.
  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;

  const std::string& GetFileVersion() const { return m_fileVersion; }
  float GetFileVersionNumber() const { return m_fileVersionNumber; }

 private:
  void ApplyVersionRules() const;

  bool m_bSilent;
  std::string m_fileVersion;
  float m_fileVersionNumber = 0.0f;
  // What a save writes; the group binds leaves to fields.
  std::string m_programVersion = kProgramVersionString;
  float m_programVersionNumber = kProgramVersionNumber;
};

}  // namespace FileSerializer
