// SceneData: page files (one rendering-parameter record) and animation-set
// files (one animation set): plain block streams, group id first, with no
// container and no header. UI thread only.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "document/stream/BinaryDataFile.h"
#include "document/stream/MemoryDataFile.h"
#include "document/SceneData.h"
#include "document/pages/SceneTabs.h"
#include "document/datablocks/SerializeBlockAnimation.h"
#include "document/datablocks/SerializeBlockRenderParams.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/text/ResourceStrings.h"
#include "platform/MessageBox.h"
#include "platform/SafeFiles.h"
#include "scenegraph/animation/AnimationSet.h"

using FileSerializer::BinaryDataFile;
using FileSerializer::MemoryDataFile;

namespace {

constexpr short kPageGroupId = 2;
constexpr unsigned kStrWrongFile = 133;
constexpr unsigned kStrLoadedPage = 134;
constexpr unsigned kStrImportFailed = 135;
constexpr const char* kTempTag = "saving";

// Why a file that was to be read as a page or an animation set is none:
// the reason the box names beside the file. The shared reasons come first
// (missing, a folder, no permission, empty); of a file that opens and has
// bytes, the shared answer is refined: too short for the group's id, or a
// stream of another group.
std::string WhyNotOfGroup(const std::string& path, bool tooShort, const std::string& kind) {
  const std::string why = WhyUnreadable(path, kind);
  if (why != "the file is damaged or holds no " + kind) return why;
  return tooShort ? "the file is too short" : "it holds no " + kind;
}

// "<text 133>\n<path>: <why>." in a box captioned with text 135.
void ShowWrongFile(const std::string& path, const std::string& why) {
  const std::string text = EngineString(kStrWrongFile) + "\n" + path + ": " + why + ".";
  MessageBoxA(nullptr, text.c_str(), EngineString(kStrImportFailed).c_str(), MB_OK);
}

// The file opened for reading with its first id read; null (and the
// wrong-file message naming the file and why) when it cannot be opened or
// starts with another id. kind names what the file should hold.
std::unique_ptr<BinaryDataFile> OpenWithGroup(const std::string& path, short id, const char* kind) {
  std::unique_ptr<BinaryDataFile> file = BinaryDataFile::Open(path, "rb");
  const bool tooShort = file && file->Length() < 2;
  bool matches = false;
  if (file && !tooShort) matches = FileSerializer::ReadValue<int16_t>(file.get()) == id;
  if (!matches) {
    ShowWrongFile(path, WhyNotOfGroup(path, tooShort, kind));
    file.reset();
  }
  return file;
}

// Replaces the file through the shared safe write, so a failed write leaves
// the earlier file as it was; a file that exists keeps its permissions.
bool ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes) {
  struct stat existing {};
  const unsigned mode = stat(ResolveSaveTarget(path).c_str(), &existing) == 0 ? (existing.st_mode & 0777) : 0644;
  return ReplaceFileContents(path, bytes.data(), bytes.size(), kTempTag, mode);
}

// The group written to the file; empty, or why the write failed (the file
// on the disk is then as it was).
std::string SaveGroup(FileSerializer::CSerializeBlockGroup& group, const std::string& path, const char* what) {
  MemoryDataFile data;
  group.Save(&data);
  errno = 0;
  if (ReplaceFileWith(path, data.Bytes())) return {};
  std::string why = std::strerror(errno != 0 ? errno : EIO);
  std::printf("%s: cannot write %s: %s\n", what, path.c_str(), why.c_str());
  return why;
}

}  // namespace

RenderingParam SceneData::LoadRenderingParam(std::string path) {
  RenderingParam record;
  if (std::unique_ptr<BinaryDataFile> file = OpenWithGroup(path, kPageGroupId, "page")) {
    FileSerializer::CSerializeBlockRenderParams group(&record, kPageGroupId);
    group.Load(file.get());
  }
  return record;
}

RenderingParam SceneData::ImportPage(std::string path) {
  RenderingParam record;
  if (std::unique_ptr<BinaryDataFile> file = OpenWithGroup(path, kPageGroupId, "page")) {
    FileSerializer::CSerializeBlockRenderParams group(&record, kPageGroupId);
    group.Load(file.get());
    m_SceneTabManager->AddScene(EngineString(kStrLoadedPage), record);
    Notify(SceneChange::kPages);
  }
  return record;
}

// A failed write leaves the earlier file and its cause in GetSaveFailure.
void SceneData::ExportPage(RenderingParam* record, std::string path) {
  m_SaveFailure.clear();
  if (!record) return;
  FileSerializer::CSerializeBlockRenderParams group(record, kPageGroupId);
  m_SaveFailure = SaveGroup(group, path, "ExportPage");
}

void SceneData::LoadAnimationSet(std::string path) {
  ref_pointer<CAnimationSet> set = new CAnimationSet(this);
  std::unique_ptr<BinaryDataFile> file = OpenWithGroup(path, FileSerializer::CSerializeBlockAnimation::kGroupId, "animation set");
  if (!file) return;
  FileSerializer::CSerializeBlockAnimation group(*set);
  group.Load(file.get());

  // A taken name gains one "_" per taken underscored form.
  std::unordered_set<std::string> taken;
  for (const auto& animation : m_AnimationManager->Animations()) {
    if (animation) taken.insert(animation->GetName());
  }
  std::string name = set->GetName();
  while (taken.count(name)) name += "_";
  set->SetName(name);
  m_AnimationManager->AddAnimation(set.get());
  Notify(SceneChange::kAnimationSets);
}

// A failed write leaves the earlier file and its cause in GetSaveFailure.
void SceneData::SaveAnimationSet(CAnimationSet* set, std::string path) {
  m_SaveFailure.clear();
  if (!set) return;
  FileSerializer::CSerializeBlockAnimation group(*set);
  m_SaveFailure = SaveGroup(group, path, "SaveAnimationSet");
}
