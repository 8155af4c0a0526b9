#include "app/frame/ExportImageStates.h"

#include <GL/gl.h>

#include <cstdio>

#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/dialogs/SaveFileDialog.h"
#include "app/frame/ImageExport.h"
#include "document/pages/SceneTabs.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

namespace {

constexpr unsigned kStrImageFilter = 163;
constexpr unsigned kStrProcessFailed = 435;
constexpr unsigned kStrOpenFile = 449;
constexpr unsigned kStrOpenImage = 450;
constexpr unsigned kStrOpenChannelFile = 451;
const char* const kDefaultExtension = ".PNG";

}  // namespace

ExportToolHost ProgramExportToolHost() {
  ExportToolHost host;
  host.scene = []() -> TirvaneEngineAPI::IScene* {
    IAppAccess* app = RunningApp();
    return app ? app->GetScene() : nullptr;
  };
  host.chooseSavePath = [](const std::string& initialName, const std::string& filter,
                           const std::string& defaultExtension, bool overwritePrompt) {
    return AskSavePath(SaveFileRequest{initialName, filter, defaultExtension, overwritePrompt});
  };
  host.open = [](const std::string& target) {
    if (!ShellOpen(target, false)) std::printf("%s could not be opened: the desktop's opener did not start\n", target.c_str());
  };
  return host;
}

ExportBand ExportFrameBand(float viewAspect, float imageAspect) {
  return {viewAspect / 2.0f - imageAspect / 2.0f, viewAspect / 2.0f + imageAspect / 2.0f};
}

// ---- one image ----------------------------------------------------------------------------

COperaStateExportImage::COperaStateExportImage(int width, int height, int antiAlias, bool channel,
                                               TirvaneEngineAPI::ISceneViewer& viewer, ExportToolHost host)
    : OperaState(viewer),
      m_fImageAspect(height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f),
      m_nWidth(width),
      m_nHeight(height),
      m_nAntiAlias(antiAlias),
      m_bChannel(channel),
      m_Host(std::move(host)) {}

TirvaneEngineAPI::IScene* COperaStateExportImage::Scene() const { return m_Host.scene ? m_Host.scene() : nullptr; }

std::optional<std::string> COperaStateExportImage::ChooseFile(TirvaneEngineAPI::IScene& scene, bool overwritePrompt) {
  if (!m_Host.chooseSavePath) return std::nullopt;
  return m_Host.chooseSavePath(MakeNumberedFileTitle(scene.GetFileName()), AppString(kStrImageFilter),
                               kDefaultExtension, overwritePrompt);
}

HRESULT COperaStateExportImage::Render(const std::string& path, bool channel) {
  return m_pViewer->ExportImageSized(path, m_nWidth, m_nHeight, m_nAntiAlias, channel);
}

void COperaStateExportImage::ReportFailure() {
  const std::string failed = AppString(kStrProcessFailed);
  MessageBoxA(m_pViewer->GetHWND(), failed.c_str(), failed.c_str(), MB_YESNO);
}

bool COperaStateExportImage::AskToOpen(unsigned textId) {
  return MessageBoxA(m_pViewer->GetHWND(), AppString(textId).c_str(), AppString(kStrOpenImage).c_str(), MB_YESNO) ==
         IDYES;
}

void COperaStateExportImage::Open(const std::string& target) {
  if (m_Host.open) m_Host.open(target);
}

void COperaStateExportImage::EndTool() {
  if (TirvaneEngineAPI::IOperaEngine* engine = m_pViewer->GetOperaEngine()) engine->ResetState();
}

int COperaStateExportImage::HandleMessages(HWND, UINT message, WPARAM, LPARAM) {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return 0;
  // Ending the tool drops the engine's reference to it.
  ref_pointer<OperaState> self(this);
  if (message == WM_RBUTTONUP) {
    // The press went on to the camera; the release ends the tool here, so
    // the camera lets go of the button too.
    if (TirvaneEngineAPI::ICameraControl* camera = m_pViewer->GetCameraControl()) camera->ResetInput();
    EndTool();
    return 1;
  }
  if (message != WM_LBUTTONDOWN) return 0;
  const std::optional<std::string> path = ChooseFile(*scene, true);
  if (!path) {
    EndTool();
    return 1;
  }
  if (Render(*path, false) < 0) {
    ReportFailure();
    return 1;
  }
  if (AskToOpen(kStrOpenFile)) Open(*path);
  if (m_bChannel) {
    const std::string channelPath = ChannelImagePath(*path);
    if (Render(channelPath, true) < 0) {
      ReportFailure();
      return 1;
    }
    if (AskToOpen(kStrOpenChannelFile)) Open(channelPath);
  }
  EndTool();
  return 1;
}

long COperaStateExportImage::DrawInfo() {
  const int viewHeight = m_pViewer->GetRenderHeight();
  if (viewHeight == 0) return 0;
  DrawExportFrame(static_cast<float>(m_pViewer->GetRenderWidth()) / static_cast<float>(viewHeight), m_fImageAspect);
  return 0;
}

void DrawExportFrame(float viewAspect, float imageAspect) {
  const ExportBand band = ExportFrameBand(viewAspect, imageAspect);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClearDepth(1.0);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The band is translucent whatever blend function the frame's drawing
  // left behind (the default one would paint it opaque and hide the part
  // it frames); the viewer restores the function after the overlays.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, viewAspect, 0.0, 1.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
  glBegin(GL_QUADS);
  glVertex3f(band.left, 0.0f, -0.5f);
  glVertex3f(band.right, 0.0f, -0.5f);
  glVertex3f(band.right, 1.0f, -0.5f);
  glVertex3f(band.left, 1.0f, -0.5f);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// ---- one image per page ---------------------------------------------------------------------

int COperaStateExportImageBatch::HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_LBUTTONDOWN) return COperaStateExportImage::HandleMessages(window, message, wParam, lParam);
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return 0;
  ref_pointer<OperaState> self(this);
  const std::optional<std::string> path = ChooseFile(*scene, false);
  // A cancelled dialog keeps the tool: the next click asks again.
  if (!path) return 1;
  CSceneTabManager* pages = scene->GetSceneTabManager();
  if (pages) {
    TirvaneEngineAPI::ICameraControl* camera = m_pViewer->GetCameraControl();
    const HRESULT result = ExportPageImages(
        *pages, scene->GetRenderingParam(),
        [camera](const VERTEX3D& eye, const VERTEX3D& centre, const VERTEX3D& up) {
          VERTEX3D e = eye, c = centre, u = up;
          if (camera) camera->SetView(&e, &c, &u);
        },
        *path, m_bChannel, [this](const std::string& name, bool channel) { return Render(name, channel); });
    if (result < 0) {
      ReportFailure();
      return 1;
    }
  }
  std::string folder;
  GetFolderFromPath(*path, folder);
  if (AskToOpen(kStrOpenFile)) Open(folder);
  EndTool();
  return 1;
}
