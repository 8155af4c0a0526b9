#pragma once
// Rendering the view to image files: the current view once, or one image per
// page of the scene. The drawing itself is the caller's (the viewer's
// ExportImageSized at the chosen size); this decides the file names, the
// order of the renders and the page switching.
//
// Threads: the UI thread.

#include <functional>
#include <string>

#include "foundation/params/RenderingParam.h"
#include "platform/WinTypes.h"

class CSceneTabManager;

// What the resolution dialog hands over.
struct ImageExportChoice {
  int width = 1920;
  int height = 1080;
  int antiAlias = 2;      // 1, 2, 4 or 8
  bool channel = false;   // also a material-channel image beside each image
};

// Renders one image file: (path, material channel) -> negative on failure.
using RenderImageFile = std::function<HRESULT(const std::string& path, bool channel)>;

// The material-channel sibling: "Hall3.png" -> "Hall3.png.Channel.png".
std::string ChannelImagePath(const std::string& path);
// The image of page number (from 1): "Hall.png", 3 -> "Hall3.png".
std::string PageImagePath(const std::string& chosenPath, int number);

// Renders one image per page in list order, each with the page's camera
// (setView with eye, centre, up) and page parameters put on sceneParam; the
// channel image's result does not stop the pages. After the last page the
// view and sceneParam return to what they were before. A failed page image
// ends the pass at once with its result, leaving that page's view in place.
using SetCameraView = std::function<void(const VERTEX3D& eye, const VERTEX3D& centre, const VERTEX3D& up)>;
HRESULT ExportPageImages(CSceneTabManager& pages, RenderingParam& sceneParam, const SetCameraView& setView,
                         const std::string& chosenPath, bool channel, const RenderImageFile& render);

// The file title of the path followed by a process-wide counter (1, 2, ...).
std::string MakeNumberedFileTitle(const std::string& path);
