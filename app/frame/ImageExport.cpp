#include "app/frame/ImageExport.h"

#include "document/pages/SceneTabs.h"
#include "platform/Paths.h"

std::string ChannelImagePath(const std::string& path) {
  const std::string extension = GetFileExtension(path);
  return path + ".Channel." + (extension.empty() ? extension : extension.substr(1));
}

std::string PageImagePath(const std::string& chosenPath, int number) {
  std::string folder;
  GetFolderFromPath(chosenPath, folder);
  const std::string extension = GetFileExtension(chosenPath);
  return folder + GetFileTitle(chosenPath) + std::to_string(number) + "." +
         (extension.empty() ? extension : extension.substr(1));
}

HRESULT ExportPageImages(CSceneTabManager& pages, RenderingParam& sceneParam, const SetCameraView& setView,
                         const std::string& chosenPath, bool channel, const RenderImageFile& render) {
  const RenderingParam saved = sceneParam;
  HRESULT result = S_OK;
  int number = 1;
  for (const auto& page : pages.Scenes()) {
    RenderingParam param = page->m_Param;
    const std::string name = PageImagePath(chosenPath, number++);
    setView(param.CameraEye, param.CameraCenter, param.CameraUp);
    sceneParam.SetPageParam(param);
    result = render(name, false);
    if (result < 0) break;
    if (channel) render(ChannelImagePath(name), true);
  }
  if (result >= 0) {
    setView(saved.CameraEye, saved.CameraCenter, saved.CameraUp);
    sceneParam.SetPageParam(saved);
  }
  return result;
}

std::string MakeNumberedFileTitle(const std::string& path) {
  static int counter = 0;
  ++counter;
  std::string name = GetFileNameFromPath(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + std::to_string(counter);
}
