// The state-graph renderers drawn for real on the headless driver: the fast
// frame's fixed-function colours (read back through a PNG), the full frame
// without effect variants, the coverage and colour-channel views, the
// effect-driven path with a recording effect, culling, and merged against
// unmerged drawing.

#include <string>
#include <tuple>
#include <utility>

#include "render/DefferedEng/DeferredRenderer.h"
#include "render/effects/IShaderForward.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/geometry/ViewFrustum.h"

using namespace stategraph_test;
using namespace RavelStateGraph;

namespace {

constexpr int kSize = 64;
// The pixel column (or row) of world coordinate w.
int PixelAt(float w) {
  const float half = std::tan(18.5f / 57.2957795f) * 10.0f;
  return static_cast<int>((w / half + 1.0f) * 0.5f * kSize);
}

// The plain fast frame: the fixed-function rule alone (without the walk's
// sky, ground and lit pass).
void DrawFixedFunction(CGLContext* context, TirvaneEngineAPI::IShaderState& state, SceneData& scene) {
  CDeferredRenderer renderer(context, 0);
  renderer.SetLitFastFrame(false);
  renderer.RenderFast(state, scene);
}

class StateGraphRenderers : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene);
  }
  void TearDown() override {
    if (s_engine) s_engine->SetCompabilityMode(false);
  }
  SGNode* Under(SGNode* parent, const MATH_LIB::Matrixd& m) {
    SGNode* node = parent->AddChild(new SGNode());
    node->GetOrCreateTransform() = m;
    return node;
  }
  SGRenderable* Add(SGGeometry* g, SGAdvanceMaterial* m, SGNode* parent = nullptr) {
    ref_pointer<SGRenderable> r = Renderable(g, m);
    (parent ? parent : m_Scene->GetRoot())->AddChild(r.get());
    return r.get();
  }

  ref_pointer<SceneData> m_Scene;
};

// One quad per rule of the fixed-function material, and a mirrored one.
struct RuleScene {
  ref_pointer<SGAdvanceMaterial> plain = Material(0.8f, 0.4f, 0.2f);
  ref_pointer<SGAdvanceMaterial> glowing = Material(0.9f, 0.9f, 0.9f, 1.0f, MaterialFeature::kSelfIllumColor);
  ref_pointer<SGAdvanceMaterial> glass = Material(1.0f, 1.0f, 0.0f, 0.5f, MaterialFeature::kTransparent);
  ref_pointer<SGAdvanceMaterial> green = Material(0.2f, 0.8f, 0.2f);
  RuleScene() {
    glowing->m_SelfIllumColor[0] = 0.2f;
    glowing->m_SelfIllumColor[1] = 0.6f;
    glowing->m_SelfIllumColor[2] = 1.0f;
    glowing->m_SelfIllumIntensity = 0.5f;
  }
};

TEST_F(StateGraphRenderers, ThePlainFastFrameHasTheColoursOfTheFixedFunctionRule) {
  RuleScene rules;
  Add(Quad(-3, -1, -1.5f, 1).get(), rules.plain.get());
  Add(Quad(-1, -1, 1, 1).get(), rules.glowing.get());
  Add(Quad(1.5f, -1, 3, 1).get(), rules.glass.get());
  // Mirrored about x = 0: drawn at x in [-3, -1.5], y in [1.5, 3], and seen
  // from its front although the mirror reverses the winding.
  Add(Quad(1.5f, 1.5f, 3, 3).get(), rules.green.get(), Under(m_Scene->GetRoot(), MATH_LIB::Matrixd::scale(-1, 1, 1)));
  Rebuild(*m_Scene);

  std::vector<uint8_t> rgba;
  {
    Offscreen target(kSize, kSize);
    ASSERT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
    DrawFixedFunction(s_context, state, *m_Scene);
    rgba = target.Pixels();
  }
  // Through a PNG file and back: rows top to bottom.
  RgbaImage image{kSize, kSize, true, {}};
  image.pixels.resize(image.ByteSize());
  for (int y = 0; y < kSize; ++y)
    std::copy_n(rgba.data() + static_cast<size_t>(kSize - 1 - y) * kSize * 4, kSize * 4,
                image.pixels.data() + static_cast<size_t>(y) * kSize * 4);
  const std::string path = testing_support::MakeTempSubdir("fastframe") + "fast.png";
  ASSERT_EQ(image_codec::WriteFile(path, image, IMAGE_TYPE_PNG), S_OK);
  RgbaImage read;
  ASSERT_EQ(image_codec::DecodeFile(path, read), S_OK);
  ASSERT_EQ(read.width, kSize);
  auto at = [&](float x, float y) {
    const int px = PixelAt(x), py = kSize - 1 - PixelAt(y);
    const uint8_t* p = read.pixels.data() + (static_cast<size_t>(py) * kSize + px) * 4;
    return RGBA{p[0], p[1], p[2], p[3]};
  };
  ExpectPixel(at(-2.25f, 0), Byte(0.4f), Byte(0.2f), Byte(0.1f), "material colour x 0.5");
  ExpectPixel(at(0, 0), Byte(0.1f), Byte(0.3f), Byte(0.5f), "self-illumination colour x intensity");
  ExpectPixel(at(2.25f, 0), Byte(0.5f), Byte(0.5f), Byte(0.0f), "transparent layer");
  ExpectPixel(at(-2.25f, 2.25f), Byte(0.1f), Byte(0.4f), Byte(0.1f), "mirrored instance");
  ExpectPixel(at(0, 2.25f), 0, 0, 0, "background");
}

// Without effect variants the full frame draws like the plain fast frame.
TEST_F(StateGraphRenderers, TheFullFrameWithoutVariantsDrawsTheFixedFunctionRule) {
  m_Scene->GetShaderManager()->SetEffectsOn(false);  // the forward frame
  RuleScene rules;
  Add(Quad(-3, -1, -1.5f, 1).get(), rules.plain.get());
  Add(Quad(-1, -1, 1, 1, 0, 20).get(), rules.glowing.get());  // 800 triangles: drawn per instance
  Rebuild(*m_Scene);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
  CDeferredRenderer renderer(s_context, 0);
  std::vector<uint8_t> fast, full, compatible;
  {
    Offscreen target(kSize, kSize);
    DrawFixedFunction(s_context, state, *m_Scene);
    fast = target.Pixels();
  }
  for (std::vector<uint8_t>* out : {&full, &compatible}) {
    if (out == &compatible) s_engine->SetCompabilityMode(true);
    Offscreen target(kSize, kSize);
    renderer.BeginFrame(state, *m_Scene);
    renderer.Render(state, *m_Scene);
    renderer.EndFrame();
    *out = target.Pixels();
  }
  EXPECT_EQ(full, fast);
  EXPECT_EQ(compatible, fast);
  EXPECT_NE(fast[(32 * kSize + 32) * 4 + 2], 0) << "something was drawn";
}

TEST_F(StateGraphRenderers, CoverageColoursFollowTheBakeMode) {
  struct Case {
    int mode;
    float r, g, b;
  };
  const Case cases[] = {{BakeModeBit::kLightmap, 0, 0.5f, 0},
                        {BakeModeBit::kVertexColor, 0, 0, 0.5f},
                        {BakeModeBit::kNoKD, 0.5f, 0, 0},
                        {BakeModeBit::kLightmap | BakeModeBit::kVertexColor, 0, 0.25f, 0.25f},
                        {BakeModeBit::kLightmap | BakeModeBit::kNoKD, 0.25f, 0.25f, 0},
                        {0, 0, 0, 0}};
  for (const Case& c : cases) {
    const PixelFloat colour = SGStateNodeRendererLMCover::CoverageColour(c.mode);
    EXPECT_FLOAT_EQ(colour.r, c.r) << c.mode;
    EXPECT_FLOAT_EQ(colour.g, c.g) << c.mode;
    EXPECT_FLOAT_EQ(colour.b, c.b) << c.mode;
    EXPECT_FLOAT_EQ(colour.a, 1.0f) << c.mode;
  }
}

// The coverage view shows its three colours, and an instance without
// material (held by the opaque root) hides none of the others; so does the
// colour-channel view.
TEST_F(StateGraphRenderers, CoverageAndChannelViewsDrawEveryInstance) {
  ref_pointer<SGAdvanceMaterial> m = Material(0.8f, 0.8f, 0.8f);
  m_Scene->GetRoot()->SetFlag(NodeFlag::kLightmap, false);
  Add(Quad(-3, 1.5f, -1.5f, 3).get(), nullptr);  // no material
  SGRenderable* lightmapped = Add(Quad(-3, -1, -1.5f, 1).get(), m.get());
  SGRenderable* coloured = Add(Quad(-1, -1, 1, 1).get(), m.get());
  SGRenderable* excluded = Add(Quad(1.5f, -1, 3, 1).get(), m.get());
  lightmapped->SetFlag(NodeFlag::kLightmap, true);
  coloured->SetFlag(NodeFlag::kLightmap, false);
  coloured->SetFlag(NodeFlag::kVertexColor, true);
  excluded->SetFlag(NodeFlag::kLightmap, false);
  excluded->SetFlag(NodeFlag::kNoKD, true);
  Rebuild(*m_Scene);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
  {
    Offscreen target(kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(state.GetProjectionMatrix().ptr());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(state.GetViewMatrix().ptr());
    m_Scene->RenderLMCover(state);
    ExpectPixel(target.At(PixelAt(-2.25f), PixelAt(0)), 0, Byte(0.5f), 0, "lightmap");
    ExpectPixel(target.At(PixelAt(0), PixelAt(0)), 0, 0, Byte(0.5f), "vertex colours");
    ExpectPixel(target.At(PixelAt(2.25f), PixelAt(0)), Byte(0.5f), 0, 0, "left out of ray queries");
  }
  m_Scene->RebuildMaterialLib(m_Scene->GetRoot());
  const TirvaneEngineAPI::RenderableInfo info = m_Scene->GetRenderableInfo(m);
  {
    Offscreen target(kSize, kSize);
    glClearColor(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(state.GetProjectionMatrix().ptr());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(state.GetViewMatrix().ptr());
    m_Scene->RenderChannel(state);
    glClearColor(0, 0, 0, 1);
    ExpectPixel(target.At(PixelAt(0), PixelAt(0)), Byte(info.rgba[0]), Byte(info.rgba[1]), Byte(info.rgba[2]),
                "the material's channel colour");
    ExpectPixel(target.At(PixelAt(-2.25f), PixelAt(2.25f)), 0, 0, 0, "no material: black");
    ExpectPixel(target.At(PixelAt(0), PixelAt(2.25f)), 255, 255, 255, "background");
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// A geometry effect that records what the main renderer asks of it.
class RecordingEffect : public IShaderForward {
 public:
  uint32_t GetMask() const override { return m_Mask; }
  long BeginPass() override { return Note("BeginPass"); }
  void EndPass() override { Note("EndPass"); }
  void CommitPassParameters() override { Note("Commit"); }
  void UpdateExtraState(uint32_t) override {}
  void UpdateLightMapState(SGTextureImage*) override { Note("LightMap"); }
  void UpdateGlobalState(TirvaneEngineAPI::IShaderState&) override { Note("Global"); }
  void UpdateFadeOut(bool) override { Note("FadeOut"); }
  void SetWorldMatrix(const MATH_LIB::Matrixd& m) override {
    Note("World");
    GLfloat factor = 0, units = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    m_Offsets.push_back({glIsEnabled(GL_POLYGON_OFFSET_FILL) ? factor : 0.0f, units});
    m_Worlds.push_back(m);
  }
  void UpdateMaterialState(SGAdvanceMaterial*) override { Note("Material"); }
  void UpdateReflectState(SGAdvanceMaterial*, ReflectProbe*) override { Note("Reflect"); }
  uint32_t GetVAttMask() override { return 0; }
  bool UsesInstanceData() override { return false; }

  long Note(const char* what) {
    m_Calls += std::string(m_Calls.empty() ? "" : " ") + what;
    return 0;
  }
  uint32_t m_Mask = 0;
  std::string m_Calls;
  std::vector<std::array<float, 2>> m_Offsets;
  std::vector<MATH_LIB::Matrixd> m_Worlds;
};

TEST_F(StateGraphRenderers, TheMainRendererDrivesItsEffectLevelByLevel) {
  ref_pointer<RecordingEffect> effect = new RecordingEffect();
  CShaderManager* shaders = m_Scene->GetShaderManager();
  unsigned askedKind = 0;
  shaders->SetForwardSource([&](unsigned kind, uint32_t mask, const TirvaneEngineAPI::AttIncList&,
                                TirvaneEngineAPI::IShaderState&) -> IShaderForward* {
    askedKind = kind;
    effect->m_Mask = mask;
    return effect.get();
  });
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  ref_pointer<SGGeometryTri> g = Quad(-1, -1, 1, 1, 0, 20);
  Add(g.get(), m.get(), Under(m_Scene->GetRoot(), MATH_LIB::Matrixd::translate(-1, 0, 0)));
  SGNode* decal = Under(m_Scene->GetRoot(), MATH_LIB::Matrixd::translate(1, 0, 0));
  decal->m_fDepthOffset = 0.5f;
  Add(g.get(), m.get(), decal);
  Add(Quad(-3, 2, -2, 3).get(), nullptr);  // no material: the main renderer never draws it
  Rebuild(*m_Scene);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
  {
    Offscreen target(kSize, kSize);
    m_Scene->Render(state);
  }
  EXPECT_EQ(askedKind, ShaderKind::kGBuffer);
  EXPECT_EQ(effect->m_Calls, "Global BeginPass Material LightMap FadeOut Commit World World EndPass");
  ASSERT_EQ(effect->m_Offsets.size(), 2u);
  EXPECT_EQ(effect->m_Offsets[0][0], 0.0f);
  EXPECT_FLOAT_EQ(effect->m_Offsets[1][0], -30.0f) << "depth offset 0.5";
  EXPECT_FLOAT_EQ(effect->m_Offsets[1][1], 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_FLOAT_EQ(effect->m_Worlds[1].getTrans().x, 1.0f);

  effect->m_Calls.clear();
  state.m_bForwardPass = true;
  {
    Offscreen target(kSize, kSize);
    m_Scene->Render(state);
  }
  EXPECT_EQ(askedKind, ShaderKind::kTransForward);
  s_engine->SetCompabilityMode(true);
  effect->m_Calls.clear();
  {
    Offscreen target(kSize, kSize);
    m_Scene->Render(state);
  }
  EXPECT_EQ(effect->m_Calls, "") << "compatibility mode draws with the fixed-function rule";
}

TEST_F(StateGraphRenderers, CullingMarksBuffersAndInstancesOutsideTheView) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  SGRenderable* small = Add(Quad(20, 20, 21, 21).get(), m.get());       // merged, outside the view
  SGRenderable* large = Add(Quad(20, 20, 21, 21, 0, 20).get(), m.get());  // per instance, outside
  SGRenderable* seen = Add(Quad(-1, -1, 1, 1, 0, 20).get(), m.get());
  Rebuild(*m_Scene);
  SGStateGraph& graph = Graph(*m_Scene);
  auto* merged = dynamic_cast<SGStateNodeMergedRens*>(graph.FindLeaf(SGRenderableInstance({m_Scene->GetRoot(), small})));
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->m_Buffers.size(), 1u);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
  Cull(*graph.GetOpaqueRoot(), state.GetFrustum(), nullptr);
  EXPECT_TRUE(merged->m_Buffers[0]->m_bCulled);
  EXPECT_FALSE(graph.FindHeld(SGRenderableInstance({m_Scene->GetRoot(), small}))->bCulled())
      << "merged instances keep their marks";
  EXPECT_TRUE(graph.FindHeld(SGRenderableInstance({m_Scene->GetRoot(), large}))->bCulled());
  EXPECT_FALSE(graph.FindHeld(SGRenderableInstance({m_Scene->GetRoot(), seen}))->bCulled());
  // The colour channel culls with neither test: every mark is cleared.
  {
    Offscreen target(kSize, kSize);
    graph.RenderColorChannel(state, false);
  }
  EXPECT_FALSE(graph.FindHeld(SGRenderableInstance({m_Scene->GetRoot(), large}))->bCulled());
  EXPECT_FALSE(merged->m_Buffers[0]->m_bCulled);
}

// The culling pass marks every node below which nothing passed it, so that
// the walks leave whole branches out; a hidden instance passes nothing.
TEST_F(StateGraphRenderers, CullingMarksTheNodesWithNothingToDraw) {
  ref_pointer<SGAdvanceMaterial> away = Material(1, 1, 1), near = Material(1, 0, 0);
  SGRenderable* small = Add(Quad(20, 20, 21, 21).get(), away.get());       // merged, outside the view
  SGRenderable* large = Add(Quad(20, 20, 21, 21, 0, 20).get(), away.get());  // per instance, outside
  SGRenderable* seen = Add(Quad(-1, -1, 1, 1, 0, 20).get(), near.get());
  Rebuild(*m_Scene);
  SGStateGraph& graph = Graph(*m_Scene);
  SGStateNode* merged = graph.FindLeaf(SGRenderableInstance({m_Scene->GetRoot(), small}));
  SGStateNode* outside = graph.FindLeaf(SGRenderableInstance({m_Scene->GetRoot(), large}));
  SGStateNode* inside = graph.FindLeaf(SGRenderableInstance({m_Scene->GetRoot(), seen}));
  ASSERT_TRUE(merged && outside && inside);
  ASSERT_NE(outside->Parent(), inside->Parent());
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
  SGStateNode& root = *graph.GetOpaqueRoot();
  Cull(root, state.GetFrustum(), nullptr);
  EXPECT_TRUE(merged->NothingToDraw());
  EXPECT_TRUE(outside->NothingToDraw());
  for (SGStateNode* node = outside->Parent(); node != &root; node = node->Parent()) {
    EXPECT_EQ(node->NothingToDraw(), node->Parent() == &root ? false : true)
        << "the material's branch holds only what lies outside; the effect node holds the seen quad too";
  }
  for (SGStateNode* node = inside; node != nullptr; node = node->Parent()) EXPECT_FALSE(node->NothingToDraw());

  graph.FindHeld(SGRenderableInstance({m_Scene->GetRoot(), seen}))->State() |= RenIncStateMask::kHidden;
  Cull(root, state.GetFrustum(), nullptr);
  for (SGStateNode* node = inside; node != nullptr; node = node->Parent()) EXPECT_TRUE(node->NothingToDraw());
  Cull(root, nullptr, nullptr);
  EXPECT_FALSE(outside->NothingToDraw()) << "without tests everything but the hidden quad passes";
  EXPECT_TRUE(inside->NothingToDraw());
  EXPECT_FALSE(root.NothingToDraw());
}

// The same placed quads drawn merged (8 triangles each) and per instance
// (800 triangles each) give the same picture.
TEST_F(StateGraphRenderers, MergedAndUnmergedDrawingGiveTheSamePixels) {
  auto draw = [&](int cells, bool expectMerged) {
    ref_pointer<SceneData> scene = NewScene();
    LookDown(*scene);
    ref_pointer<SGAdvanceMaterial> red = Material(1, 0.2f, 0.2f), blue = Material(0.2f, 0.4f, 1);
    struct Placed {
      MATH_LIB::Matrixd m;
      SGAdvanceMaterial* material;
    };
    const Placed placed[] = {
        {MATH_LIB::Matrixd::translate(-2, -2, 0), red.get()},
        {MATH_LIB::Matrixd::rotate(0.6f, 0, 0, 1) * MATH_LIB::Matrixd::translate(0.3f, 0.2f, 0), blue.get()},
        {MATH_LIB::Matrixd::scale(1.5f, 0.7f, 1) * MATH_LIB::Matrixd::translate(2, 1.5f, 0), red.get()},
        {MATH_LIB::Matrixd::scale(-1, 1, 1) * MATH_LIB::Matrixd::translate(-1.8f, 2, 0), blue.get()},
    };
    ref_pointer<SGGeometryTri> g = Quad(-0.6f, -0.45f, 0.7f, 0.55f, 0, cells);
    for (const Placed& p : placed) {
      SGNode* node = scene->GetRoot()->AddChild(new SGNode());
      node->GetOrCreateTransform() = p.m;
      node->AddChild(Renderable(g.get(), p.material).get());
    }
    Rebuild(*scene);
    SGNode* first = scene->GetRoot()->Children().front().get();
    SGStateNode* leaf =
        Graph(*scene).FindLeaf(SGRenderableInstance({scene->GetRoot(), first, first->Children().front().get()}));
    EXPECT_EQ(dynamic_cast<SGStateNodeMergedRens*>(leaf) != nullptr, expectMerged);
    Offscreen target(kSize, kSize);
    TirvaneEngineAPI::IShaderState state = StateOf(*scene, kSize, kSize);
    DrawFixedFunction(s_context, state, *scene);
    return target.Pixels();
  };
  const std::vector<uint8_t> merged = draw(2, true);
  const std::vector<uint8_t> unmerged = draw(20, false);
  ASSERT_EQ(merged.size(), unmerged.size());
  int differing = 0, drawn = 0;
  for (size_t i = 0; i < merged.size(); i += 4) {
    if (std::memcmp(&merged[i], &unmerged[i], 4) != 0) ++differing;
    if (merged[i] || merged[i + 2]) ++drawn;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 300) << "the quads cover a good part of the picture";
}

TEST_F(StateGraphRenderers, RenderToTextureTestsDepth) {
  ref_pointer<SGAdvanceMaterial> near = Material(1, 0, 0), far = Material(0, 1, 0);
  Add(Quad(-1, -1, 1, 1, 1.0f).get(), near.get());
  Add(Quad(-1, -1, 1, 1, 0.0f).get(), far.get());  // drawn after the nearer one
  Rebuild(*m_Scene);
  ref_pointer<SGTextureImage> texture = CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, kSize, kSize);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
  CDeferredRenderer renderer(s_context, 0);
  renderer.RenderToTexture(texture.get(), state, *m_Scene);
  texture->DownLoadToMem();
  const PixelFloat centre = texture->GetTextureMap()->GetFloatData(kSize / 2, kSize / 2);
  // The deferred frame lights the red quad: the sky's ambient light and the
  // sun's highlight add some of every colour, the green quad behind adds
  // nothing.
  EXPECT_GT(centre.r, 0.5f) << "the nearer quad";
  EXPECT_GT(centre.r, centre.g + 0.4f) << "not the green quad behind it";
}

// The quad of the gamma pass and the imposters: drawn from arrays of its
// own over the corners given, whatever arrays the caller left enabled and
// bound (a buffer, normals, another unit's coordinates), which it finds as
// they were afterwards.
TEST_F(StateGraphRenderers, AClientQuadCoversItsCornersAndLeavesTheCallersArraysAsTheyWere) {
  Offscreen target(kSize, kSize);
  ASSERT_TRUE(target.Bound());
  glViewport(0, 0, kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 1, 0, 1);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const std::vector<float> zeros(64, 0.0f);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(zeros.size() * sizeof(float)), zeros.data(), GL_STATIC_DRAW);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  glClientActiveTexture(GL_TEXTURE1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  glClientActiveTexture(GL_TEXTURE0);

  static constexpr float kCorners[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  static constexpr float kCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  DrawClientQuad(kCorners, kCoords);

  GLint bound = 0, active = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(bound, static_cast<GLint>(buffer));
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  glClientActiveTexture(GL_TEXTURE1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The quad spans the middle half of the target in each direction.
  const RGBA inside = target.At(kSize / 4 + 1, kSize * 3 / 4 - 2), centre = target.At(kSize / 2, kSize / 2);
  const RGBA outside = target.At(kSize / 4 - 2, kSize / 2), corner = target.At(1, 1);
  const RGBA green{0, 255, 0, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(centre, green);
  EXPECT_EQ(inside, green);
  EXPECT_EQ(outside, black);
  EXPECT_EQ(corner, black);
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The fixed-function colour of the plain test material at the centre of the
// quads [-3, -1] x [-1, 1] (merged) and [1, 3] x [-1, 1] (same geometry).
std::pair<RGBA, RGBA> DrawTwoQuads(SceneData& scene, CGLContext* context) {
  Offscreen target(kSize, kSize);
  TirvaneEngineAPI::IShaderState state = StateOf(scene, kSize, kSize);
  DrawFixedFunction(context, state, scene);
  return {target.At(PixelAt(-2), PixelAt(0)), target.At(PixelAt(2), PixelAt(0))};
}

// After a teardown of the rendering context the graph draws from buffers of
// the new context, and the old context's buffers, wind buffers, frame
// buffers and depth buffers delete none of the new context's objects that
// reuse their numbers.
TEST_F(StateGraphRenderers, ANewContextGetsNewBuffersAndTheOldOnesDeleteNothingOfIt) {
  ref_pointer<SGAdvanceMaterial> plain = Material(0.8f, 0.4f, 0.2f);
  Add(Quad(-3, -1, -1, 1, 0, 1).get(), plain.get());
  SGRenderable* many = Add(Quad(1, -1, 3, 1, 0, 16).get(), plain.get());
  Rebuild(*m_Scene);
  const int r = Byte(0.4f), g = Byte(0.2f), b = Byte(0.1f);
  auto [merged, same] = DrawTwoQuads(*m_Scene, s_context);
  ExpectPixel(merged, r, g, b, "merged, first context");
  ExpectPixel(same, r, g, b, "same geometry, first context");

  ref_pointer<SGRenderableInstance> windy = new SGRenderableInstance({m_Scene->GetRoot(), many});
  ref_pointer<CIncAniDatas> wind = new CIncAniDatas();
  wind->m_fRadius = 1.0f;
  windy->IncData(INC_DATA_ANI) = wind.get();
  ref_pointer<CAniBufferObject> oldWind = new CAniBufferObject(RenIncVector{windy});
  ref_pointer<CFrameBufferObject> oldFbo = new CFrameBufferObject();
  ref_pointer<CDepthBuffer> oldDepth = new CDepthBuffer(false);
  {
    CRenderTarget target(8, 8);
    ref_pointer<SGTextureImage> colour = CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, 8, 8);
    target.SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
    target.SetDepthBuffer(oldDepth.get());
    ASSERT_TRUE(oldFbo->Begin(target));
    oldFbo->End();
  }
  ASSERT_NE(oldWind->GetID(), 0u);

  s_context->DestoryContextAndMembers();
  ASSERT_EQ(s_context->CreateOffscreenContext(0, 0), 0);
  ASSERT_TRUE(s_context->MakeCurrent());
  // Objects of the new context, under the numbers the old ones had.
  std::vector<GLuint> buffers(64), framebuffers(8), renderbuffers(8);
  glGenBuffers(64, buffers.data());
  const std::vector<float> junk(3 * 1024, 1e6f);
  for (GLuint name : buffers) {
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(junk.size() * sizeof(float)), junk.data(), GL_STATIC_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glGenFramebuffers(8, framebuffers.data());
  glGenRenderbuffers(8, renderbuffers.data());
  for (size_t i = 0; i < 8; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);

  std::tie(merged, same) = DrawTwoQuads(*m_Scene, s_context);
  ExpectPixel(merged, r, g, b, "merged, second context");
  ExpectPixel(same, r, g, b, "same geometry, second context");
  // The old objects die; the new context keeps every object of its own.
  oldWind = nullptr;
  oldFbo = nullptr;
  oldDepth = nullptr;
  windy = nullptr;
  m_Scene = nullptr;
  int lost = 0;
  for (GLuint name : buffers) lost += glIsBuffer(name) ? 0 : 1;
  for (GLuint name : framebuffers) lost += glIsFramebuffer(name) ? 0 : 1;
  for (GLuint name : renderbuffers) lost += glIsRenderbuffer(name) ? 0 : 1;
  EXPECT_EQ(lost, 0);
  glDeleteBuffers(64, buffers.data());
  glDeleteFramebuffers(8, framebuffers.data());
  glDeleteRenderbuffers(8, renderbuffers.data());
}

// Buffers are snapshots of their geometry: after an edit and UpdateGeometry
// the next frame draws the edited vertices, merged or not.
TEST_F(StateGraphRenderers, AnEditedGeometryIsDrawnAsEditedAfterUpdateGeometry) {
  for (int cells : {1, 16}) {
    SCOPED_TRACE(cells);
    m_Scene = NewScene();
    LookDown(*m_Scene);
    ref_pointer<SGAdvanceMaterial> plain = Material(0.8f, 0.4f, 0.2f);
    ref_pointer<SGGeometryTri> quad = Quad(-3, -1, -1, 1, 0, cells);
    Add(quad.get(), plain.get());
    Rebuild(*m_Scene);
    auto [left, right] = DrawTwoQuads(*m_Scene, s_context);
    ExpectPixel(left, Byte(0.4f), Byte(0.2f), Byte(0.1f), "before the edit");
    ExpectPixel(right, 0, 0, 0, "before the edit");
    for (VERTEX3D& v : quad->Vertices()) v.x += 4.0f;
    EXPECT_EQ(Graph(*m_Scene).UpdateGeometry(quad.get()), 0);
    std::tie(left, right) = DrawTwoQuads(*m_Scene, s_context);
    ExpectPixel(left, 0, 0, 0, "after the edit");
    ExpectPixel(right, Byte(0.4f), Byte(0.2f), Byte(0.1f), "after the edit");
  }
  EXPECT_EQ(Graph(*m_Scene).UpdateGeometry(nullptr), E_FAIL);
}

}  // namespace
