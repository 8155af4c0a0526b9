// SceneData: page files (one rendering-parameter record) and animation-set
// files (one animation set): plain block streams, group id first, with no
// container and no header. UI thread only.

#include <sys/stat.h>

#include <cstdio>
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

void ShowWrongFile() {
  MessageBoxA(nullptr, EngineString(kStrWrongFile).c_str(), EngineString(kStrImportFailed).c_str(), MB_OK);
}

// The file opened for reading with its first id read; null (and the
// wrong-file message) when it cannot be opened or starts with another id.
std::unique_ptr<BinaryDataFile> OpenWithGroup(const std::string& path, short id) {
  std::unique_ptr<BinaryDataFile> file = BinaryDataFile::Open(path, "rb");
  bool matches = false;
  if (file && file->Length() >= 2) matches = FileSerializer::ReadValue<int16_t>(file.get()) == id;
  if (!matches) {
    ShowWrongFile();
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

void SaveGroup(FileSerializer::CSerializeBlockGroup& group, const std::string& path, const char* what) {
  MemoryDataFile data;
  group.Save(&data);
  if (!ReplaceFileWith(path, data.Bytes())) std::printf("%s: cannot write %s\n", what, path.c_str());
}

}  // namespace

RenderingParam SceneData::LoadRenderingParam(std::string path) {
  RenderingParam record;
  if (std::unique_ptr<BinaryDataFile> file = OpenWithGroup(path, kPageGroupId)) {
    FileSerializer::CSerializeBlockRenderParams group(&record, kPageGroupId);
    group.Load(file.get());
  }
  return record;
}

RenderingParam SceneData::ImportPage(std::string path) {
  RenderingParam record;
  if (std::unique_ptr<BinaryDataFile> file = OpenWithGroup(path, kPageGroupId)) {
    FileSerializer::CSerializeBlockRenderParams group(&record, kPageGroupId);
    group.Load(file.get());
    m_SceneTabManager->AddScene(EngineString(kStrLoadedPage), record);
    Notify(SceneChange::kPages);
  }
  return record;
}

void SceneData::ExportPage(RenderingParam* record, std::string path) {
  if (!record) return;
  FileSerializer::CSerializeBlockRenderParams group(record, kPageGroupId);
  SaveGroup(group, path, "ExportPage");
}

void SceneData::LoadAnimationSet(std::string path) {
  ref_pointer<CAnimationSet> set = new CAnimationSet(this);
  std::unique_ptr<BinaryDataFile> file = OpenWithGroup(path, FileSerializer::CSerializeBlockAnimation::kGroupId);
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

void SceneData::SaveAnimationSet(CAnimationSet* set, std::string path) {
  if (!set) return;
  FileSerializer::CSerializeBlockAnimation group(*set);
  SaveGroup(group, path, "SaveAnimationSet");
}
