// The viewer's still images and videos: the current view rendered in tiles
// into an image of any size, saved in the format of the file's extension,
// and animations rendered frame by frame into AVI videos. A failed write
// leaves no file at the target (the image codec and the video writer write
// beside it and rename).

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "api/IAniTrackMan.h"
#include "api/IAnimation.h"
#include "api/IScene.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/Timer.h"
#include "foundation/system/UICallBack.h"
#include "platform/MessageBox.h"
#include "render/GLContext.h"
#include "scenegraph/animation/AnimationControl.h"
#include "scenegraph/images/ImageCodec.h"
#include "viewer/SceneViewer.h"
#include "viewer/VideoCompression.h"

namespace {

constexpr unsigned kStrFailed = 125;
constexpr unsigned kStrNotice = 128;
constexpr unsigned kStrFileType = 133;
constexpr const char* kImageProgress = "正在出图请稍候";
constexpr const char* kVideoProgress = "正在生成视频";

// Blue-green-red rows, bottom row first, as a top-down RGBA picture.
RgbaImage ToRgba(const std::vector<uint8_t>& bgr, int width, int height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(image.ByteSize());
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bgr.data() + static_cast<size_t>(height - 1 - y) * width * 3;
    uint8_t* dst = image.pixels.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, src += 3, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 255;
    }
  }
  return image;
}

// Ends the progress display when the scope ends.
class ProgressScope {
 public:
  ProgressScope(UICallBack* ui, const char* caption) : m_pUI(ui) {
    if (m_pUI) m_pUI->BeginProgress(caption);
  }
  ~ProgressScope() {
    if (m_pUI) m_pUI->EndProgress();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  UICallBack* m_pUI;
};

// Pushes every GL attribute and client attribute for the scope.
class GLAttributeScope {
 public:
  GLAttributeScope() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  }
  ~GLAttributeScope() {
    glPopClientAttrib();
    glPopAttrib();
  }
  GLAttributeScope(const GLAttributeScope&) = delete;
  GLAttributeScope& operator=(const GLAttributeScope&) = delete;
};

int MultipleOfFour(int v) { return v > 0 ? v & ~3 : 0; }

bool IsImageSize(int width, int height) {
  constexpr int kMaxSide = CViewerFrameRenderer::kTileSize * CViewerFrameRenderer::kMaxTiles;
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace

void CSceneViewer::ShowFailure(unsigned textId, const std::string& text, unsigned captionId) {
  const std::string message = textId ? EngineString(textId) : text;
  const std::string caption = captionId ? EngineString(captionId) : std::string();
  MessageBoxA(m_hWnd, message.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// ---- still images -----------------------------------------------------------------

HRESULT CSceneViewer::RenderTiles(void* bgr, bool progress, int width, int height, int superSampling,
                                  IShaderState& state) {
  if (!m_Scene || !IsImageSize(width, height)) return E_FAIL;
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glClearColor(kViewerClearColour[0], kViewerClearColour[1], kViewerClearColour[2], kViewerClearColour[3]);
  const HRESULT hr =
      GetFrameRenderer().RenderTiledImage(bgr, progress ? m_pUICallBack : nullptr, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), superSampling, *m_Scene, state);
  glPopAttrib();
  return hr;
}

HRESULT CSceneViewer::RenderToImage(void* buffer, int width, int height, int superSampling, bool colourChannel,
                                    bool progress) {
  if (!m_Scene) return E_FAIL;
  m_bRenderToImage = true;
  IShaderState state = GetShaderState();
  state.m_bColorChannel = colourChannel;
  const HRESULT hr = RenderTiles(buffer, progress, width, height, superSampling, state);
  m_bRenderToImage = false;
  return hr;
}

HRESULT CSceneViewer::ExportImageSized(std::string path, int width, int height, int superSampling,
                                       bool colourChannel) {
  IShaderState state = GetShaderState();
  state.m_bColorChannel = colourChannel;
  return ExportImage(path, width, height, superSampling, true, state);
}

HRESULT CSceneViewer::ExportImage(std::string path, int width, int height, int superSampling, bool progress,
                                  IShaderState state) {
  if (!m_Scene || !m_Scene->HasRoot()) return E_FAIL;
  ProgressScope shown(m_pUICallBack, kImageProgress);
  // A size the tiles cannot cover fails like a failed render, before any
  // pixel memory is taken.
  if (!IsImageSize(width, height)) {
    ShowFailure(kStrFailed, {}, kStrNotice);
    return E_FAIL;
  }
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(static_cast<size_t>(width) * height * 3);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  m_bRenderToImage = true;
  const HRESULT rendered = RenderTiles(pixels.data(), progress, width, height, superSampling, state);
  m_bRenderToImage = false;
  if (FAILED(rendered)) {
    ShowFailure(kStrFailed, {}, kStrNotice);
    return E_FAIL;
  }
  const int type = GetImageTypeFromExt(path);
  if (type == IMAGE_TYPE_UNKNOWN) {
    ShowFailure(kStrFileType, {}, kStrNotice);
    return E_FAIL;
  }
  std::string error;
  HRESULT written = E_FAIL;
  try {
    written = image_codec::WriteFile(path, ToRgba(pixels, width, height), type, &error);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(written)) {
    ShowFailure(0, error, kStrNotice);
    return E_FAIL;
  }
  return S_OK;
}

// ---- videos ---------------------------------------------------------------------------

bool CSceneViewer::HasFramebufferObjects() {
  CHWCapability* capability = m_pGLContext ? m_pGLContext->GetCapability() : nullptr;
  return HasGLContext() && capability && capability->m_bFrameBufferObject;
}

bool CSceneViewer::ChooseVideoOptions() { return ChooseAVICompressOptions(m_hWnd, m_VideoOptions); }

HRESULT CSceneViewer::RenderVideoFrames(IAnimation& animation, CAVIGenerator& generator, int width, int height,
                                        int framesPerSecond, int superSampling) {
  if (!m_Scene || !m_Scene->HasRoot() || framesPerSecond <= 0) return E_FAIL;
  GLAttributeScope attributes;
  GetFrameRenderer();
  const uint32_t length = animation.GetLength();
  const double frameCount = static_cast<double>(length) * 0.001 * framesPerSecond;
  if (frameCount > INT_MAX) return E_FAIL;
  const int frames = static_cast<int>(frameCount);
  const int w = MultipleOfFour(width), h = MultipleOfFour(height);
  std::vector<uint8_t> frame(std::max<size_t>(generator.GetImageSize(), static_cast<size_t>(w) * h * 3));
  glClearColor(0, 0, 0, 1);
  if (m_pUICallBack) m_pUICallBack->SetProgress(0.0f);
  HRESULT result = S_OK;
  bool lastWriteFailed = false;
  for (int i = 0; i < frames; ++i) {
    const float t = static_cast<float>(length * (static_cast<double>(i) / frames) * 0.001);
    if (m_pUICallBack) m_pUICallBack->StepProgress(1.0f / static_cast<float>(frames));
    // Stopped by the user: the unfinished video is discarded, an earlier
    // file at the target stays.
    if (VideoExportStopRequested()) {
      generator.Discard();
      result = kVideoExportStopped;
      break;
    }
    animation.SetTime(t, *this);
    CTimerObject::sTimer.SetSystemTime(t);
    if (CTimerObject::sTimer.GetStartTime() > t) CTimerObject::sTimer.SetStartTime(t);
    TimeStep(1.0f / static_cast<float>(framesPerSecond), t);
    if (TirvaneEngineAPI::IAniTrackMan* tracks = m_Scene->GetAniTrackMan()) tracks->SetAnimation(t, animation.GetName());
    // A frame that cannot be rendered ends the video, which is discarded.
    if (FAILED(RenderToImage(frame.data(), w, h, superSampling, false, false))) {
      ShowFailure(kStrFailed, {}, kStrNotice);
      generator.Discard();
      result = E_FAIL;
      break;
    }
    if (lastWriteFailed) {
      ShowFailure(0, generator.GetLastErrorMessage(), kStrFileType);
      break;
    }
    if (FAILED(generator.WriteFrame(frame.data(), generator.GetImageSize()))) {
      ShowFailure(0, generator.GetLastErrorMessage(), kStrNotice);
      result = E_FAIL;
      lastWriteFailed = true;
    }
  }
  return result;
}

HRESULT CSceneViewer::WriteVideo(const std::string& path, IAnimation& animation, int width, int height,
                                 int framesPerSecond, int superSampling, const AVICompressOptions& options) {
  // The stream is declared with the frame size actually rendered.
  const int w = MultipleOfFour(width), h = MultipleOfFour(height);
  if (!IsImageSize(w, h)) return E_FAIL;
  CAVIGenerator generator(m_hWnd);
  if (FAILED(generator.InitStream(w, h, framesPerSecond, path))) return E_FAIL;
  const HRESULT opened = generator.InitEngine(options);
  if (FAILED(opened)) {
    ShowFailure(0, generator.GetLastErrorMessage(), 0);
    return E_FAIL;
  }
  const HRESULT written = RenderVideoFrames(animation, generator, width, height, framesPerSecond, superSampling);
  // Finishing the file can fail on its own (a full disk shows when the
  // buffered rest is written); the video is then discarded.
  if (FAILED(generator.ReleaseEngine()) && SUCCEEDED(written)) {
    ShowFailure(0, generator.GetLastErrorMessage(), kStrNotice);
    return E_FAIL;
  }
  return written;
}

HRESULT CSceneViewer::ExportVideo(std::string path, int width, int height, IAnimation* animation,
                                  int framesPerSecond, int superSampling) {
  if (!HasFramebufferObjects()) return E_FAIL;
  m_AnimationControl->Stop();
  if (!animation || !m_Scene) return E_FAIL;
  if (!ChooseVideoOptions()) return S_FALSE;
  ProgressScope shown(m_pUICallBack, kVideoProgress);
  return WriteVideo(path, *animation, width, height, framesPerSecond, superSampling, m_VideoOptions);
}

HRESULT CSceneViewer::ExportVideoTemp(std::vector<std::string> paths, std::vector<IAnimation*> animations, int width,
                                      int height, int framesPerSecond, int superSampling) {
  m_AnimationControl->Stop();
  if (!HasFramebufferObjects()) return E_FAIL;
  if (paths.size() != animations.size() || !m_Scene) return E_FAIL;
  // One compressor choice for all the videos.
  if (!ChooseVideoOptions()) return E_FAIL;
  ProgressScope shown(m_pUICallBack, kVideoProgress);
  HRESULT result = S_OK;
  for (size_t k = 0; k < paths.size() && SUCCEEDED(result); ++k) {
    if (!animations[k]) {
      result = E_FAIL;
      break;
    }
    result = WriteVideo(paths[k], *animations[k], width, height, framesPerSecond, superSampling, m_VideoOptions);
  }
  return result;
}
