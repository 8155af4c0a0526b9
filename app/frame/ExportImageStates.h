#pragma once
// The image export tools: interactive states of the 3D view that render
// still images at a chosen size. COperaStateExportImage writes one image of
// the current view, COperaStateExportImageBatch one image per page of the
// scene. While a tool is current the view shows a red translucent band over
// the part the image frames; a left click asks for the file and renders, a
// right-button release leaves the tool. A failed render keeps the tool, so
// the user may click again and choose another file.
//
// Threads: the UI thread (the renders run inside the click's message).

#include <functional>
#include <optional>
#include <string>

#include "api/OperaState.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

// What the tools ask of the program around them; tests replace it.
struct ExportToolHost {
  // The scene of the active document (null without one).
  std::function<TirvaneEngineAPI::IScene*()> scene;
  // The save-file dialog: initial name, filter text ("name|patterns|...|"),
  // default extension (with its dot), whether to ask before overwriting;
  // none for Cancel.
  std::function<std::optional<std::string>(const std::string& initialName, const std::string& filter,
                                            const std::string& defaultExtension, bool overwritePrompt)>
      chooseSavePath;
  // Opens a file or a folder with the desktop's program for it.
  std::function<void(const std::string& target)> open;
};

// The running program's: its document's scene, the toolkit's dialog and the
// desktop's opener.
ExportToolHost ProgramExportToolHost();

// The band of the view that an image of imageAspect (width / height) covers
// at the view's full height, in a view [0, viewAspect] wide: its left and
// right edges (either may lie outside the view).
struct ExportBand {
  float left = 0.0f;
  float right = 0.0f;
};
ExportBand ExportFrameBand(float viewAspect, float imageAspect);
// Draws that band over the finished frame: red, half translucent, as high
// as the view (lighting, depth test and culling are left off, blending on).
void DrawExportFrame(float viewAspect, float imageAspect);

class COperaStateExportImage : public TirvaneEngineAPI::OperaState {
 public:
  // width and height in pixels, antiAlias 1, 2, 4 or 8; with channel a
  // material-channel image is rendered beside every image.
  COperaStateExportImage(int width, int height, int antiAlias, bool channel, TirvaneEngineAPI::ISceneViewer& viewer,
                         ExportToolHost host = ProgramExportToolHost());
  ~COperaStateExportImage() override = default;

  // 1 when the message was consumed; nothing is handled without a scene.
  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // The frame band over the scene; returns 0.
  long DrawInfo() override;

  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetAntiAlias() const { return m_nAntiAlias; }
  bool HasChannel() const { return m_bChannel; }
  float GetImageAspect() const { return m_fImageAspect; }

 protected:
  TirvaneEngineAPI::IScene* Scene() const;
  // The save-file dialog with the scene's numbered default name.
  std::optional<std::string> ChooseFile(TirvaneEngineAPI::IScene& scene, bool overwritePrompt);
  HRESULT Render(const std::string& path, bool channel);
  // "Process failed" (the answer is not used).
  void ReportFailure();
  // A Yes/No question under "Open the image": true for Yes.
  bool AskToOpen(unsigned textId);
  void Open(const std::string& target);
  // Hands the view back to the default state (this tool is released).
  void EndTool();

  float m_fImageAspect;
  int m_nWidth;
  int m_nHeight;
  int m_nAntiAlias;
  bool m_bChannel;
  ExportToolHost m_Host;
};

class COperaStateExportImageBatch : public COperaStateExportImage {
 public:
  using COperaStateExportImage::COperaStateExportImage;
  ~COperaStateExportImageBatch() override = default;

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};
