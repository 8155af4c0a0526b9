#include "document/files/SerializeKQVFile.h"

#include <cstdio>
#include <new>

#include "document/datablocks/SerializeBlockPlugins.h"
#include "document/datablocks/SerializeBlockSceneData.h"
#include "document/datablocks/SerializeVersionInfo.h"
#include "scenegraph/nodes/SGNode.h"

namespace FileSerializer {

namespace {

bool StartsWithRoot(ZipedFileReader& reader) {
  int16_t id = 0;
  const bool read = reader.Read(&id, sizeof id, 1) == 1;
  reader.Seek(0);
  return read && id == CSerializeKQVFile::kGroupId;
}

}  // namespace

HRESULT GuardedTransfer(const std::string& path, const std::function<HRESULT()>& transfer) {
  const FileBeingRead named(path);
  try {
    return transfer();
  } catch (const char* error) {
    std::printf("%s: %s\n", path.c_str(), FileSerializer::StreamErrorText(error).c_str());
  } catch (const std::bad_alloc&) {
    std::printf("%s: out of memory\n", path.c_str());
  }
  return E_FAIL;
}

bool FindRootGroup(ZipedFileReader& reader) {
  reader.Rewind();
  if (StartsWithRoot(reader)) return true;
  reader.Reopen();
  return StartsWithRoot(reader);
}

CSerializeKQVFile::CSerializeKQVFile(std::string path, ISceneFileHost* scene, UICallBack* callBack, int level)
    : CSerializeBlockGroup(kGroupId),
      m_path(std::move(path)),
      m_pScene(scene),
      m_pCallBack(callBack),
      m_level(level) {}

void CSerializeKQVFile::InitSubBlocks(bool saving) {
  AddBlock(new CSerializeVersionInfo(false), CSerializeVersionInfo::kGroupId);
  AddBlock(new CSerializeBlockSceneData(*m_pScene, m_pCallBack, true), CSerializeBlockSceneData::kGroupId);
  AddBlock(new CSerializeBlockPlugins(m_pScene->GetSerializers()), CSerializeBlockPlugins::kGroupId);
}

HRESULT CSerializeKQVFile::LoadArchive() {
  if (!m_pScene) return E_FAIL;
  const HRESULT read = GuardedTransfer(m_path, [this]() -> HRESULT {
    ZipedFileReader reader(m_path, m_pCallBack);
    if (!FindRootGroup(reader) || ReadValue<int16_t>(&reader) != kGroupId) return E_FAIL;
    Load(&reader);
    // The checksum is known only once the whole entry has been inflated.
    if (!reader.CloseEntry()) {
      std::printf("%s: damaged archive entry %s\n", m_path.c_str(), reader.EntryName().c_str());
      return E_FAIL;
    }
    return 0;
  });
  if (read != 0) return E_FAIL;
  m_pScene->RelinkAfterLoad();
  m_pScene->RegisterTracks();
  return 0;
}

HRESULT CSerializeKQVFile::SaveArchive(TirvaneEngineAPI::ISceneViewer* viewer) {
  m_saveFailure.clear();
  if (!m_pScene) return E_FAIL;
  // Printed with the path, kept without it for the caller's message.
  auto fail = [this](std::string why) {
    std::printf("%s: %s\n", m_path.c_str(), why.c_str());
    m_saveFailure = std::move(why);
    return E_FAIL;
  };
  // What is saved must open again: the file nests one group per node.
  if (SGNode* root = m_pScene->GetRootNode(); root && root->Height() > SGNode::kMaxTreeDepth)
    return fail("not saved, the node tree nests deeper than " + std::to_string(SGNode::kMaxTreeDepth) + " nodes");
  return GuardedTransfer(m_path, [this, viewer, &fail]() -> HRESULT {
    ZipedFileWriter writer(m_path, m_level, m_pCallBack);
    if (!writer.IsOpen()) {
      const std::string cause = writer.FailureCause();
      return fail("cannot create the archive" + (cause.empty() ? "" : ": " + cause));
    }
    if (viewer) {
      const std::vector<uint8_t> snapshot = m_pScene->RenderSnapshot(viewer);
      writer.WriteSnapshot(snapshot.data(), snapshot.size());
    }
    if (!writer.BeginModelEntry()) return fail("the archive could not be written");
    Save(&writer);
    if (!writer.Commit()) {
      const std::string cause = writer.FailureCause();
      return fail("the archive could not be written" + (cause.empty() ? "" : ": " + cause));
    }
    return 0;
  });
}

}  // namespace FileSerializer
