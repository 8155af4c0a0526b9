#include "document/files/LoadCompeontFile.h"

#include <atomic>

#include "document/datablocks/SerializeBlockPlugins.h"
#include "document/datablocks/SerializeBlockSceneData.h"
#include "document/files/SerializeKQVFile.h"
#include "document/datablocks/SerializeVersionInfo.h"
#include "document/stream/ZipedFile.h"
#include "foundation/text/Encodings.h"
#include "scenegraph/nodes/SGNode.h"

namespace FileSerializer {

namespace {

// Counts component loads for the process; the first load uses 1.
std::atomic<int> s_componentCounter{0};

}  // namespace

CLoadCompeontFile::CLoadCompeontFile(std::string path, UICallBack* callBack, ISceneFileHost& scene)
    : CSerializeBlockGroup(kGroupId), m_pCallBack(callBack), m_path(std::move(path)), m_pScene(&scene) {}

void CLoadCompeontFile::InitSubBlocks(bool) {
  AddBlock(new CSerializeVersionInfo(true), CSerializeVersionInfo::kGroupId);
  AddBlock(new CSerializeBlockSceneData(*m_pScene, m_pCallBack, false), CSerializeBlockSceneData::kGroupId);
  AddBlock(new CSerializeBlockPlugins(m_pScene->GetSerializers()), CSerializeBlockPlugins::kGroupId);
}

bool CLoadCompeontFile::ReadInto() {
  return GuardedTransfer(m_path, [this]() -> HRESULT {
           ZipedFileReader reader(m_path, nullptr);
           if (!FindRootGroup(reader) || ReadValue<int16_t>(&reader) != kGroupId) return E_FAIL;
           Load(&reader);
           return reader.CloseEntry() ? 0 : E_FAIL;
         }) == 0;
}

ref_pointer<SGNode> CLoadCompeontFile::LoadComponent() {
  m_pScene->ReplaceRoot();
  const std::string counter = std::to_string(++s_componentCounter);
  const std::string md5 = MD5Codec(m_path);
  if (!ReadInto()) return nullptr;
  m_pScene->RenameForInsertion(md5, counter);
  m_pScene->RelinkAfterLoad();
  m_pScene->RegisterTracks();
  return m_pScene->GetRootNode();
}

}  // namespace FileSerializer
