#include "viewer/ViewerFrame.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/IScene.h"
#include "foundation/UICallBack.h"
#include "render/FrameBufferObject.h"
#include "render/IShaderState.h"

namespace {

// The off-screen target of one tile: an RGBA colour texture and a depth
// buffer of the supersampled tile size.
struct TileTarget {
  ref_pointer<SGTextureImage> colour;
  ref_pointer<CDepthBuffer> depth = new CDepthBuffer(false);
  CRenderTarget target;

  explicit TileTarget(int side) : target(side, side) {
    colour = CreateFrameBufferTexture(RenderTargetFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, side, side);
    if (colour) target.SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
    target.SetDepthBuffer(depth.get());
  }
};

// Averages factor x factor blocks of a BGR tile read at factor times its
// size into the image rows it covers.
void ReduceTile(const std::vector<uint8_t>& tile, int factor, int tileW, int tileH, uint8_t* image, int imageW,
                int x0, int y0) {
  const int readW = tileW * factor;
  const int area = factor * factor;
  for (int y = 0; y < tileH; ++y) {
    uint8_t* row = image + (static_cast<size_t>(y0 + y) * imageW + x0) * 3;
    for (int x = 0; x < tileW; ++x) {
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < factor; ++sy) {
        const uint8_t* src = tile.data() + ((static_cast<size_t>(y) * factor + sy) * readW + x * factor) * 3;
        for (int sx = 0; sx < factor; ++sx, src += 3) {
          sum[0] += src[0];
          sum[1] += src[1];
          sum[2] += src[2];
        }
      }
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>((sum[c] + area / 2) / area);
    }
  }
}

}  // namespace

HRESULT CViewerFrameRenderer::RenderTiledImage(void* out, UICallBack* progress, int width, int height,
                                               int superSampling, TirvaneEngineAPI::IScene& scene,
                                               TirvaneEngineAPI::IShaderState& state) {
  constexpr int kMaxSide = kTileSize * kMaxTiles;
  if (!out || !scene.HasRoot()) return E_FAIL;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    std::printf("RenderTiledImage: an image of %d x %d is refused\n", width, height);
    return E_FAIL;
  }
  const int factor = std::clamp(superSampling, 1, kMaxSuperSampling);
  TileTarget tile(kTileSize * factor);
  if (!tile.colour) return E_FAIL;
  const int columns = (width + kTileSize - 1) / kTileSize;
  const int rows = (height + kTileSize - 1) / kTileSize;
  std::vector<uint8_t> pixels(static_cast<size_t>(kTileSize) * factor * kTileSize * factor * 3);
  auto* image = static_cast<uint8_t*>(out);

  TirvaneEngineAPI::IShaderState tiled = state;
  tiled.SetImageSize(static_cast<float>(width), static_cast<float>(height));
  tiled.m_bTiling = true;
  tiled.m_SuperSampling = factor;
  if (progress) progress->SetProgress(0.0f);
  GLint packAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  HRESULT result = S_OK;
  CFrameBufferObject fbo;
  for (int row = 0; row < rows && result == S_OK; ++row) {
    for (int column = 0; column < columns; ++column) {
      TirvaneEngineAPI::IShaderState s = tiled;
      s.m_TileX = column * kTileSize;
      s.m_TileY = row * kTileSize;
      s.m_TileWidth = std::min(kTileSize, width - s.m_TileX);
      s.m_TileHeight = std::min(kTileSize, height - s.m_TileY);
      const int drawW = s.m_TileWidth * factor, drawH = s.m_TileHeight * factor;
      s.SetViewport(0, 0, drawW, drawH);
      if (!fbo.Begin(tile.target)) {
        result = E_FAIL;
        break;
      }
      glViewport(0, 0, drawW, drawH);
      glClearColor(kViewerClearColour[0], kViewerClearColour[1], kViewerClearColour[2], kViewerClearColour[3]);
      glClearDepth(1.0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      RenderFrame(s, scene);
      glReadPixels(0, 0, drawW, drawH, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
      fbo.End();
      ReduceTile(pixels, factor, s.m_TileWidth, s.m_TileHeight, image, width, s.m_TileX, s.m_TileY);
      if (progress) progress->StepProgress(1.0f / static_cast<float>(rows * columns));
    }
  }
  glPopAttrib();
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  return result;
}
