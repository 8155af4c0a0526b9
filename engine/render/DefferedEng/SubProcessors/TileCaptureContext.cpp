#include "render/DefferedEng/SubProcessors/TileCaptureContext.h"

#include <GL/glew.h>

#include <algorithm>

CTileCaptureContext::CTileCaptureContext(int tileWidth, int tileHeight, uint8_t* tileBuffer, int imageWidth,
                                         int imageHeight, int rowOrder)
    : m_ImageWidth(imageWidth),
      m_ImageHeight(imageHeight),
      m_TileWidth(tileWidth),
      m_TileHeight(tileHeight),
      m_TileWidthInner(tileWidth),
      m_TileHeightInner(tileHeight),
      m_pTileBuffer(tileBuffer),
      m_RowOrder(rowOrder == kTopToBottom ? kTopToBottom : kBottomToTop) {}

bool CTileCaptureContext::BeginTile(int factor) {
  m_Factor = std::clamp(factor, 1, kMaxFactor);
  if (m_CurrentTile < 1) {
    m_Columns = (m_ImageWidth + m_TileWidthInner - 1) / m_TileWidthInner;
    m_Rows = (m_ImageHeight + m_TileHeightInner - 1) / m_TileHeightInner;
    m_CurrentTile = 0;
  }
  m_CurrentRow = m_RowOrder == kBottomToTop ? m_CurrentTile / m_Columns : m_Rows - m_CurrentTile / m_Columns - 1;
  m_CurrentColumn = m_CurrentTile % m_Columns;
  m_CurrentWidth = m_CurrentColumn == m_Columns - 1 ? m_ImageWidth - (m_Columns - 1) * m_TileWidthInner : m_TileWidth;
  m_CurrentHeight = m_CurrentRow == m_Rows - 1 ? m_ImageHeight - (m_Rows - 1) * m_TileHeightInner : m_TileHeight;

  const int w = m_Factor * m_TileWidth, h = m_Factor * m_TileHeight;
  if (!m_Target || m_Target->Width() != w || m_Target->Height() != h)
    m_Target = CreateFrameBufferTexture({GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE}, w, h);
  if (!m_Target) return false;
  if (!m_Depth) m_Depth = new CDepthBuffer(false);
  CRenderTarget target(w, h);
  target.SetAttachment(GL_COLOR_ATTACHMENT0, m_Target.get());
  target.SetDepthBuffer(m_Depth.get());
  m_bBegun = m_FrameBuffer.Begin(target);
  if (!m_bBegun) return false;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

int CTileCaptureContext::EndTile() {
  const int w = m_Factor * m_TileWidth, h = m_Factor * m_TileHeight;
  m_ReadBack.assign(static_cast<size_t>(w) * h * 3, 0);
  if (m_bBegun) {
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, m_ReadBack.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    m_FrameBuffer.End();
    m_bBegun = false;
  }
  glFlush();
  // factor x factor blocks averaged into the tile buffer.
  const int area = m_Factor * m_Factor;
  for (int y = 0; y < m_TileHeight; ++y) {
    uint8_t* row = m_pTileBuffer + static_cast<size_t>(y) * m_TileWidth * 3;
    for (int x = 0; x < m_TileWidth; ++x) {
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < m_Factor; ++sy) {
        const uint8_t* src = m_ReadBack.data() + (static_cast<size_t>(y * m_Factor + sy) * w + x * m_Factor) * 3;
        for (int sx = 0; sx < m_Factor; ++sx, src += 3) {
          sum[0] += src[0];
          sum[1] += src[1];
          sum[2] += src[2];
        }
      }
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>((sum[c] + area / 2) / area);
    }
  }
  ++m_CurrentTile;
  if (m_CurrentTile < m_Rows * m_Columns) return 1;
  m_CurrentTile = -1;
  return 0;
}
