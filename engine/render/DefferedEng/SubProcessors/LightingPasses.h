#pragma once
// The passes that turn the scene into the lit high-dynamic-range image
// (target 168): per layer a G-buffer pass that draws the state graph into
// four float targets and marks its pixels in the stencil buffer, the sun
// pass (sun, sky light, shadows, fog, occlusion; the sky on uncovered
// pixels of the opaque layer) and the lights pass (one full-screen draw per
// local light or radiance sample, limited by stencil).
//
// Stencil values: 1 cleared (no geometry), 6 the opaque layer, 4 the
// transparent layer, 3 and 2 while a transparent ground is drawn, the
// layer's value + 1 inside a light's volume while it is shaded.
//
// The transparent layer's G-buffer pass finds the rectangle its pixels can
// lie in; the sun and lights passes of that layer shade only there, and
// leave the layer alone when the rectangle is empty.
//
// GL state: each pass ends the frame buffer it began; the sun and lights
// passes leave stencil test off; the lights pass leaves colour and depth
// writes on, depth test on and back faces culled.

#include <array>
#include <cstdint>
#include <vector>

#include "api/IScene.h"
#include "foundation/math/MathLib.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"
#include "foundation/math/SGBoundingBox.h"
#include "render/FrameBufferObject.h"

struct RenderingParamData;
namespace TirvaneEngineAPI {
class IShaderState;
}

using GBufferIds = std::array<int, 4>;
// 157, 158, 159, 160.
GBufferIds DefaultGBufferIds();

// The G-buffer clear value: the pair packing of two zero pairs with step
// 128 and limit 0.9375.
float GBufferClearValue();

// Whether the scene's ground material is transparent (drawn in the
// transparent layer).
bool GroundIsTransparent(TirvaneEngineAPI::IScene& scene);

// Whether the G-buffer pass of the layer with this stencil value covered any
// pixel in this run (yes when it did not say).
bool LayerCovered(const CEffectsProcessor& processor, int stencilRef);
// (floor((a - 0.5) x 128) + min(b, 0.9375)) x 128.
float PackClearPair(float a, float b);

class CGBufferGenProcessor : public CSubProcessor {
 public:
  // antiAliasing: only the normal-depth target, the fourth id, at twice the
  // processor size.
  CGBufferGenProcessor(GBufferIds ids, bool opaqueLayer, bool antiAliasing, uint8_t eye);
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool RunsInEveryTile() const override { return true; }
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;

 private:
  GBufferIds m_Ids;
  bool m_bOpaqueLayer;
  bool m_bAntiAliasing;
};

// The variant bits of the sun effect for a layer.
uint32_t SunLightMask(const RenderingParamData& param, const TirvaneEngineAPI::IShaderState& state,
                      const VERTEX3D& sunDir, bool transPass, bool simple);

class CDefSunLightProcessor : public CSubProcessor {
 public:
  CDefSunLightProcessor(GBufferIds ids, int transMap, int stencilRef, int output, bool opaqueLayer, bool simple,
                        int keptNormalDepth, uint8_t eye);
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool RunsInEveryTile() const override { return true; }
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;

 private:
  GBufferIds m_Ids;
  int m_TransMap;
  int m_StencilRef;
  int m_Output;
  bool m_bOpaqueLayer;
  bool m_bSimple;
  int m_KeptNormalDepth;
  CFrameBufferObject m_CopyRead;  // reads the lit image for a late transparency map
};

// The light placements the lights pass shades: the scene's light
// placements in order, each area light replaced by one CRadAttInc per
// radiance sample.
TirvaneEngineAPI::AttIncList CollectLights(TirvaneEngineAPI::IScene& scene);

// The pixels of a width x height viewport that can show points of the world
// box through viewProjection (row vectors), as x, y, width, height; the
// whole viewport while a corner lies at or behind the eye plane. Empty
// (width or height 0) when the box lies beside the view.
struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
};
WindowRect BoxWindowRect(const SGBoundingBox& box, const MATH_LIB::Matrixd& viewProjection, int width, int height);

// The smallest rectangle of the target (width x height) that holds every
// pixel whose stencil value is ref, read from the stencil; empty when no
// pixel has it. The frame buffer is bound by the caller.
WindowRect StencilRect(int width, int height, int ref);
// A rectangle of the target (width x height) round every pixel the
// transparent layer of the scene can draw seen through the state, from the
// screen boxes of the instances of the render state graph's transparent
// root; empty when none can show. False when those boxes do not bound the
// layer (wind, imposters, skinned characters, an instance without a box):
// the caller then asks the stencil. The ground is not counted.
bool TransparentLayerBoxRect(TirvaneEngineAPI::IScene& scene, const TirvaneEngineAPI::IShaderState& state, int width,
                             int height, WindowRect& out);
// The rectangle of the transparent layer from its G-buffer pass, or the
// whole target.
WindowRect TransparentRect(const CEffectsProcessor& processor);
WindowRect Intersect(const WindowRect& a, const WindowRect& b);

class CDefLightsProcessor : public CSubProcessor {
 public:
  CDefLightsProcessor(int stencilRef, GBufferIds ids, int output, uint8_t eye);
  void Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) override;
  bool RunsInEveryTile() const override { return true; }
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override;
  // Lights shaded and lights culled by the last run.
  int ShadedCount() const { return m_Shaded; }
  int CulledCount() const { return m_Culled; }
  // Draws of the last run that shaded a group of point lights at once.
  int GroupDrawCount() const { return m_GroupDraws; }

 private:
  int m_StencilRef;
  GBufferIds m_Ids;
  int m_Output;
  int m_Shaded = 0;
  int m_Culled = 0;
  int m_GroupDraws = 0;
};
