#pragma once
// Scene and component files: a zip archive whose entry "Tirvanemodel" holds
// the block stream of root group 31 (version group 0, scene-data group 1,
// plug-in data 48), and in component files a "SnapShot.jpg" thumbnail entry
// before it.
//
// Loading fails with E_FAIL, and reports nothing as loaded, when the file is
// no archive, its model entry does not start with the root id, its data is
// damaged or cut short, or its version is refused. Saving writes a new
// archive beside the target and puts it in place only when every byte was
// written, so a failed save leaves the earlier file as it was.

#include <functional>
#include <string>

#include "document/datablocks/SceneFileHost.h"
#include "document/stream/SerializeBlockGroup.h"
#include "document/stream/ZipedFile.h"
#include "platform/WinTypes.h"

class UICallBack;

namespace TirvaneEngineAPI {
class ISceneViewer;
}

namespace FileSerializer {

// Deflate levels of the two kinds of save.
inline constexpr int kSceneFileLevel = 1;
inline constexpr int kComponentFileLevel = 9;

// Positions the reader at the start of a block stream of root 31: true when
// the model entry starts with the root id (after one reopen).
bool FindRootGroup(ZipedFileReader& reader);

// Runs a load or save of the file at path: the character-string exceptions of
// damaged or refused data and a failed allocation are reported and become
// E_FAIL.
HRESULT GuardedTransfer(const std::string& path, const std::function<HRESULT()>& transfer);

class CSerializeKQVFile : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 31;

  // The scene and the callback must outlive the object; level 0..9 is used
  // by saves only.
  CSerializeKQVFile(std::string path, ISceneFileHost* scene, UICallBack* callBack, int level);

  // 0 on success, E_FAIL otherwise (see above). On success the scene has
  // relinked its attachments and registered its tracks.
  HRESULT LoadArchive();
  // With a viewer a component file with thumbnail, else a scene file. 0 on
  // success, E_FAIL (earlier file untouched) otherwise.
  HRESULT SaveArchive(TirvaneEngineAPI::ISceneViewer* viewer);
  // Why the last save failed, as it was printed ("no space left on the
  // disk"); empty after a success or when no cause is known.
  const std::string& SaveFailure() const { return m_saveFailure; }

  void InitSubBlocks(bool saving) override;

 private:
  std::string m_path;
  ISceneFileHost* m_pScene;
  UICallBack* m_pCallBack;
  int m_level;
  std::string m_saveFailure;
};

}  // namespace FileSerializer
