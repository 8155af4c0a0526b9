#include "render/DefferedEng/SubProcessors/TileCaptureContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>

#include "api/IScene.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/SubProcessors/PostPasses.h"
#include "render/IRenderScene.h"
#include "render/IShaderState.h"

CTileCaptureContext::CTileCaptureContext(int tileWidth, int tileHeight, uint8_t* tileBuffer, int imageWidth,
                                         int imageHeight, int rowOrder, TirvaneEngineAPI::IScene* scene)
    : m_pScene(scene),
      m_ImageWidth(imageWidth),
      m_ImageHeight(imageHeight),
      m_TileWidth(tileWidth),
      m_TileHeight(tileHeight),
      m_TileWidthInner(tileWidth),
      m_TileHeightInner(tileHeight),
      m_pTileBuffer(tileBuffer),
      m_RowOrder(rowOrder == kTopToBottom ? kTopToBottom : kBottomToTop) {}

CTileCaptureContext::~CTileCaptureContext() = default;

bool CTileCaptureContext::BeginTile(int factor) {
  m_Factor = std::clamp(factor, 1, kMaxFactor);
  // The drawn tile is at most 2048 a side: a larger factor would be drawn
  // clipped and reduced to less than the tile.
  const int longer = std::max(m_TileWidth, m_TileHeight);
  if (longer > 0) m_Factor = std::max(1, std::min(m_Factor, CEffectsProcessor::kMaxSide / longer));
  if (m_CurrentTile < 1) {
    m_Columns = (m_ImageWidth + m_TileWidthInner - 1) / m_TileWidthInner;
    m_Rows = (m_ImageHeight + m_TileHeightInner - 1) / m_TileHeightInner;
    m_CurrentTile = 0;
  }
  m_CurrentRow = m_RowOrder == kBottomToTop ? m_CurrentTile / m_Columns : m_Rows - m_CurrentTile / m_Columns - 1;
  m_CurrentColumn = m_CurrentTile % m_Columns;
  m_CurrentWidth = m_CurrentColumn == m_Columns - 1 ? m_ImageWidth - (m_Columns - 1) * m_TileWidthInner : m_TileWidth;
  m_CurrentHeight = m_CurrentRow == m_Rows - 1 ? m_ImageHeight - (m_Rows - 1) * m_TileHeightInner : m_TileHeight;

  int w = m_Factor * m_TileWidth, h = m_Factor * m_TileHeight;
  if (m_pScene != nullptr) {
    // The processor keeps the drawn tile as its target 1 (limited to 2048 a
    // side) and reduces it by the factor on both axes.
    if (!m_Processor) {
      auto* data = dynamic_cast<IRenderScene*>(m_pScene);
      m_Processor = new CEffectsProcessor(data ? data->GetXContext() : nullptr);
    }
    // The passes are set anew for the factor; the targets stay for the next tile.
    m_Processor->ClearPasses();
    if (m_Factor > 1) {
      m_Processor->AddPass(new CDownsample(CDownsample::kVertical, m_Factor, kDrawnTarget, kVerticalTarget));
      m_Processor->AddPass(new CDownsample(CDownsample::kHorizontal, m_Factor, kVerticalTarget, kReducedTarget));
    }
    m_Processor->SetSize(w, h);
    w = m_Processor->Width();
    h = m_Processor->Height();
    m_Target = m_Processor->GetTarget(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, kDrawnTarget, GL_TEXTURE_2D);
  } else {
    LimitTargetSize(w, h);
    if (!m_Target || m_Target->Width() != w || m_Target->Height() != h)
      m_Target = CreateFrameBufferTexture({GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE}, w, h);
  }
  if (!m_Target || m_Target->GetID() == 0) return false;
  // The depth buffer follows the target's size and context by itself.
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
  if (m_bBegun) {
    m_FrameBuffer.End();
    m_bBegun = false;
    SGTextureImage* result = nullptr;
    if (m_Processor) {
      TirvaneEngineAPI::IShaderState state(*m_pScene);
      state.SetViewport(0, 0, m_Processor->Width(), m_Processor->Height());
      m_Processor->Run(*m_pScene, state);
      glFlush();
      result = m_Processor->FindTarget(m_Factor < 2 ? kDrawnTarget : kReducedTarget);
    }
    if (result != nullptr && result->GetID() != 0)
      CopyRows(*result);
    else
      AverageOnCpu(m_Target->Width(), m_Target->Height());
  }
  ++m_CurrentTile;
  if (m_CurrentTile < m_Rows * m_Columns) return 1;
  m_CurrentTile = -1;
  return 0;
}

void CTileCaptureContext::ReadBack(SGTextureImage& texture) {
  m_ReadBack.assign(static_cast<size_t>(texture.Width()) * texture.Height() * 3, 0);
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, texture.GetID());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, m_ReadBack.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

void CTileCaptureContext::CopyRows(SGTextureImage& texture) {
  ReadBack(texture);
  const int w = texture.Width(), h = std::min(texture.Height(), m_TileHeight);
  const size_t rowBytes = static_cast<size_t>(std::min(w, m_TileWidth)) * 3;
  for (int y = 0; y < h; ++y)
    std::copy_n(m_ReadBack.data() + static_cast<size_t>(y) * w * 3, rowBytes,
                m_pTileBuffer + static_cast<size_t>(y) * m_TileWidth * 3);
}

void CTileCaptureContext::AverageOnCpu(int w, int h) {
  ReadBack(*m_Target);
  // factor x factor blocks averaged into the tile buffer.
  const int f = std::max(1, std::min(w / m_TileWidth, h / m_TileHeight));
  const int area = f * f;
  for (int y = 0; y < m_TileHeight; ++y) {
    uint8_t* row = m_pTileBuffer + static_cast<size_t>(y) * m_TileWidth * 3;
    for (int x = 0; x < m_TileWidth; ++x) {
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < f; ++sy) {
        const uint8_t* src = m_ReadBack.data() + (static_cast<size_t>(y * f + sy) * w + x * f) * 3;
        for (int sx = 0; sx < f; ++sx, src += 3) {
          sum[0] += src[0];
          sum[1] += src[1];
          sum[2] += src[2];
        }
      }
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>((sum[c] + area / 2) / area);
    }
  }
}
