#pragma once
// Between the opaque and the transparent layer: the transparent forward
// pass draws the transparent root forward-shaded over the lit opaque image
// (168), and the transparency-map pass copies the result into 165 for the
// refraction of the transparent layer's sun pass. The texture-sharing pass
// publishes a target under a second id in the tile prepass, so that the
// tiles read the whole-image normal-depth (163) and colour (144).

#include "render/DefferedEng/SubProcessors/SubProcessor.h"
#include "render/FrameBufferObject.h"

class SGTextureImage;

// The whole source onto the whole destination, scaled with linear
// filtering: drawn through the first frame buffer, read through the second.
void CopyTexture(CFrameBufferObject& draw, CFrameBufferObject& read, SGTextureImage& source,
                 SGTextureImage& destination);

class CTransForwardPass : public CSubProcessor {
 public:
  CTransForwardPass(int output, uint8_t eye);
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool RunsInEveryTile() const override { return true; }
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;

 private:
  int m_Output;
};

// Copies the whole source onto the whole destination, scaled with linear
// filtering; without a destination target into the frame buffer bound by
// the caller at the processor size. A missing source copies nothing.
class CBitBlitProcessor : public CSubProcessor {
 public:
  CBitBlitProcessor(int source, int destination, uint8_t eye);
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool RunsInEveryTile() const override { return true; }
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;

 protected:
  int m_Source;
  int m_Destination;
  CFrameBufferObject m_DrawFrameBuffer;
  CFrameBufferObject m_ReadFrameBuffer;
};

// The copy into a destination that is always (re)made at the processor
// size. The copy itself waits: the transparent layer's sun pass, the map's
// one reader, makes it when that layer has pixels (the lit image is
// unchanged until then), and an empty layer needs none.
class CTransMapGen : public CBitBlitProcessor {
 public:
  CTransMapGen(int source, int destination, uint8_t eye);
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  std::string Describe() const override;
};

class CTextureIndexShare : public CSubProcessor {
 public:
  CTextureIndexShare(int source, int alias, uint8_t eye);
  // In the tile prepass only: the source's texture also under the alias.
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override;

 private:
  int m_Source;
  int m_Alias;
};
