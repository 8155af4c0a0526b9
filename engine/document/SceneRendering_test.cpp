// The scene's render entry points drawn for real on the headless driver:
// face culling of the main pass, the ground's drawing, the line list, the
// state-graph counts, the thumbnail (read back by an independent reader),
// the node export as a component file, and the effect lookups.

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/files/SceneFileTestSupport.h"
#include "api/MockPlugin.h"
#include "api/PluginManager.h"
#include "document/SceneData.h"
#include "render/effects/IShaderForward.h"
#include "render/effects/ShaderForward.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "viewer/SceneViewer.h"

using namespace stategraph_test;

namespace {

constexpr int kSize = 64;
// The pixel column (or row) of world coordinate w for the camera 10 above.
int PixelAt(float w) {
  const float half = std::tan(18.5f / 57.2957795f) * 10.0f;
  return static_cast<int>((w / half + 1.0f) * 0.5f * kSize);
}

// The quad wound the other way: its front faces -z.
ref_pointer<SGGeometryTri> Flipped(ref_pointer<SGGeometryTri> g) {
  std::vector<uint32_t>& i = g->Indices();
  for (size_t t = 0; t + 2 < i.size(); t += 3) std::swap(i[t + 1], i[t + 2]);
  return g;
}

std::string FirstLineOf(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  char line[256] = {};
  if (fgets(line, sizeof line, pipe.get()) == nullptr) return "";
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

class SceneRendering : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene);
  }
  void TearDown() override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  SGRenderable* Add(SGGeometry* g, SGAdvanceMaterial* m, SGNode* parent = nullptr) {
    ref_pointer<SGRenderable> r = Renderable(g, m);
    (parent ? parent : m_Scene->GetRoot())->AddChild(r.get());
    return r.get();
  }
  // The camera's matrices loaded for drawing outside a frame.
  TirvaneEngineAPI::IShaderState Camera() {
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(state.GetProjectionMatrix().ptr());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(state.GetViewMatrix().ptr());
    return state;
  }

  ref_pointer<SceneData> m_Scene;
};

TEST_F(SceneRendering, TheMainPassCullsBackFacesUnlessDoubleSidedAndLeavesCullingOff) {
  m_Scene->GetShaderManager()->SetEffectsOn(false);  // the forward frame's colours
  ref_pointer<SGAdvanceMaterial> red = Material(1, 0, 0);
  ref_pointer<SGAdvanceMaterial> glass = Material(0, 1, 0, 0.5f, MaterialFeature::kTransparent);
  Add(Quad(-3, -1, -1.5f, 1).get(), red.get());
  Add(Flipped(Quad(-1, -1, 1, 1)).get(), red.get());
  Add(Quad(1.5f, -1, 3, 1).get(), glass.get());
  Rebuild(*m_Scene);
  // The plug-ins' hook follows each pass drawn (the plug-in stays with the
  // suite's engine and records nothing after this test).
  auto hooks = std::make_shared<std::vector<bool>>();
  auto plugin = ref_pointer<testing::NiceMock<TirvaneEngineAPI::MockPlugin>>(
      new testing::NiceMock<TirvaneEngineAPI::MockPlugin>());
  ON_CALL(*plugin, DoRender).WillByDefault([hooks](auto&, auto&, bool opaque) { hooks->push_back(opaque); });
  s_engine->GetPluginManager()->AddPlugin(plugin.get());
  struct Case {
    int doubleSided;
    bool opaque, transparent;
    bool front, back, glassDrawn;
  };
  for (const Case& c : {Case{0, true, true, true, false, true}, Case{1, true, true, true, true, true},
                        Case{0, false, true, false, false, true}, Case{1, true, false, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << "double-sided " << c.doubleSided << " opaque " << c.opaque);
    m_Scene->GetRenderingParam().DoubleSidedRays = c.doubleSided;
    Offscreen target(kSize, kSize);
    TirvaneEngineAPI::IShaderState state = Camera();
    state.m_bDrawOpaque = c.opaque;
    state.m_bDrawTransparent = c.transparent;
    glEnable(GL_CULL_FACE);
    hooks->clear();
    m_Scene->Render(state);
    std::vector<bool> passes;
    if (c.opaque) passes.push_back(true);
    if (c.transparent) passes.push_back(false);
    EXPECT_EQ(*hooks, passes);
    EXPECT_EQ(target.At(PixelAt(-2.25f), PixelAt(0))[0] > 0, c.front);
    EXPECT_EQ(target.At(PixelAt(0), PixelAt(0))[0] > 0, c.back);
    EXPECT_EQ(target.At(PixelAt(2.25f), PixelAt(0))[1] > 0, c.glassDrawn);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  }
  hooks->clear();
  ON_CALL(*plugin, DoRender).WillByDefault([](auto&, auto&, bool) {});
}

// A geometry effect that records the calls of the ground's drawing.
class RecordingEffect : public IShaderForward {
 public:
  uint32_t GetMask() const override { return 0; }
  long BeginPass() override { return Note("BeginPass"); }
  void EndPass() override { Note("EndPass"); }
  void CommitPassParameters() override {}
  void UpdateExtraState(uint32_t) override {}
  void UpdateLightMapState(SGTextureImage*) override {}
  void UpdateGlobalState(TirvaneEngineAPI::IShaderState&) override { Note("Global"); }
  void UpdateFadeOut(bool) override {}
  void SetWorldMatrix(const MATH_LIB::Matrixd& m) override {
    Note("World");
    world = m;
  }
  void UpdateMaterialState(SGAdvanceMaterial*) override { Note("Material"); }
  void UpdateReflectState(SGAdvanceMaterial*, ReflectProbe* probe) override {
    Note(probe ? "Reflect(probe)" : "Reflect");
  }
  uint32_t GetVAttMask() override { return 0; }
  bool UsesInstanceData() override { return false; }
  long Note(const char* what) {
    calls += std::string(calls.empty() ? "" : " ") + what;
    return 0;
  }
  std::string calls;
  MATH_LIB::Matrixd world;
};

TEST_F(SceneRendering, TheGroundInstanceIsDrawnWithItsWorldMatrixFromEitherSideAndThroughItsEffect) {
  // The ground's instance: a quad under a moved node, wound away from the
  // camera (the ground draws without culling).
  ref_pointer<SGNode> moved = new SGNode();
  moved->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(2, 0, 0);
  ref_pointer<SGAdvanceMaterial> soil = Material(0.6f, 0.4f, 0.2f);
  ref_pointer<SGRenderable> ground = Renderable(Flipped(Quad(-1, -1, 1, 1)).get(), soil.get());
  moved->AddChild(ground.get());
  ref_pointer<SGRenderableInstance> instance =
      new SGRenderableInstance(SGRenderableInstance::NodePath{moved.get(), ground.get()});
  {
    m_Scene->GetShaderManager()->SetEffectsOn(false);  // the fixed-function rule
    Offscreen target(kSize, kSize);
    TirvaneEngineAPI::IShaderState state = Camera();
    glEnable(GL_CULL_FACE);
    m_Scene->DrawGroundInstance(instance.get(), state);
    ExpectPixel(target.At(PixelAt(2), PixelAt(0)), Byte(0.3f), Byte(0.2f), Byte(0.1f), "fixed-function ground");
    ExpectPixel(target.At(PixelAt(-0.5f), PixelAt(0)), 0, 0, 0, "where the quad was before the move");
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    m_Scene->DrawGroundInstance(nullptr, state);  // nothing to draw
  }
  ref_pointer<RecordingEffect> effect = new RecordingEffect();
  unsigned askedKind = 0;
  m_Scene->GetShaderManager()->SetForwardSource(
      [&](unsigned kind, uint32_t, const TirvaneEngineAPI::AttIncList&, TirvaneEngineAPI::IShaderState&)
          -> IShaderForward* {
        askedKind = kind;
        return effect.get();
      });
  {
    Offscreen target(kSize, kSize);
    TirvaneEngineAPI::IShaderState state = Camera();
    m_Scene->DrawGroundInstance(instance.get(), state);
  }
  EXPECT_EQ(askedKind, ShaderKind::kGBuffer);
  EXPECT_EQ(effect->calls, "Global Material World Reflect BeginPass EndPass");
  EXPECT_FLOAT_EQ(effect->world.getTrans().x, 2.0f);
}

// True once the ground fits itself around the scene.
template <class Ground>
constexpr bool kGroundFits = requires(Ground& g, TirvaneEngineAPI::IScene* s, float h) { g.UpdateGround(s, h); };

TEST_F(SceneRendering, RenderGroundDrawsTheFittedGroundAroundTheScene) {
  m_Scene->GetShaderManager()->SetEffectsOn(false);  // the fixed-function rule
  Add(Quad(-1, -1, 1, 1).get(), Material(1, 1, 1).get());
  Offscreen target(kSize, kSize);
  TirvaneEngineAPI::IShaderState state = Camera();
  m_Scene->RenderGround(false, state);
  const RGBA corner = target.At(2, 2);
  if constexpr (kGroundFits<CGround>) {
    const float* c = m_Scene->GetGround()->Material()->m_Color;
    ExpectPixel(corner, Byte(c[0] * 0.5f), Byte(c[1] * 0.5f), Byte(c[2] * 0.5f), "the ground around the scene");
  } else {
    ExpectPixel(corner, 0, 0, 0, "a ground that cannot fit itself draws nothing");
  }
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(SceneRendering, TheLineListOutlinesWholeTrianglesAndRestoresTheDrawingState) {
  // Two triangles and a seventh point the triangle drawing leaves out.
  m_Scene->AddLinePoints({{-3, -1, 0}, {-1, -1, 0}, {-2, 1, 0}, {1, -1, 0}, {3, -1, 0}, {2, 1, 0}, {0, 3, 0}});
  struct Case {
    bool keepStyle;
    bool outlined;  // the centre of a triangle stays clear
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.keepStyle ? "keep style" : "own style");
    Offscreen target(kSize, kSize);
    Camera();
    glColor4f(0, 1, 0, 1);
    // A bound buffer and a normal array of the caller's must not be drawn
    // from, and come back as they were.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_NORMAL_ARRAY);
    m_Scene->DrawLinePoints(c.keepStyle);
    const RGBA centre = target.At(PixelAt(-2), PixelAt(-0.3f));
    if (c.outlined) {
      ExpectPixel(centre, 0, 0, 0, "inside an outline");
    } else {
      ExpectPixel(centre, 0, 255, 0, "filled in the caller's colour");
    }
    int red = 0;
    for (uint8_t v : target.Pixels()) red += v == 255;
    EXPECT_GT(red, 0);
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 1.0f);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), buffer);
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
  }
  // An empty list leaves even the polygon mode alone.
  m_Scene->ClearLinePoints();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  m_Scene->DrawLinePoints(false);
  GLint mode[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_LINE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST_F(SceneRendering, StateGraphCountsFollowHowInstancesAreFiled) {
  struct Counts {
    int batches, dynamic, merged;
  };
  auto countsOf = [](SceneData& s) {
    return Counts{s.CountBatches(), s.CountDynamicInstances(), s.CountStaticInstances()};
  };
  Rebuild(*m_Scene);
  const Counts empty = countsOf(*m_Scene);
  EXPECT_EQ(empty.batches, 0);
  EXPECT_EQ(empty.dynamic, 0);
  EXPECT_EQ(empty.merged, 0);

  // Two large instances drawn one by one, three small ones merged into one
  // buffer, one small transparent one merged under the transparent root.
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  ref_pointer<SGAdvanceMaterial> glass = Material(1, 1, 1, 0.5f, MaterialFeature::kTransparent);
  ref_pointer<SGGeometryTri> large = Quad(-1, -1, 1, 1, 0, 20);
  Add(large.get(), m.get());
  Add(large.get(), m.get(), m_Scene->GetRoot()->AddChild(new SGNode()));
  for (int i = 0; i < 3; ++i) Add(Quad(i, 2, i + 0.5f, 3).get(), m.get());
  Add(Quad(-3, 2, -2, 3).get(), glass.get());
  Rebuild(*m_Scene);
  const Counts filled = countsOf(*m_Scene);
  EXPECT_EQ(filled.batches, 2 + 1 + 1);
  EXPECT_EQ(filled.dynamic, 2);
  EXPECT_EQ(filled.merged, 4);
}

TEST_F(SceneRendering, TheSnapshotIsA256SquareJpegOfTheScenesOwnCamera) {
  Add(Quad(-1, -1, 1, 1).get(), Material(1, 1, 1).get());
  Rebuild(*m_Scene);
  std::vector<unsigned char> bytes;
  int size = 0;
  ASSERT_EQ(m_Scene->RenderSnapshot(nullptr, &bytes, &size), 0);
  ASSERT_EQ(static_cast<size_t>(size), bytes.size());
  const std::string path = testing_support::MakeTempSubdir("snapshot") + "SnapShot.jpg";
  ASSERT_TRUE(testing_support::WriteFileBytes(path, std::string(bytes.begin(), bytes.end())));
  EXPECT_EQ(FirstLineOf("identify -format '%m %w %h\\n' '" + path + "' 2>/dev/null"), "JPEG 256 256");
  RgbaImage image;
  ASSERT_EQ(image_codec::DecodeMemory(bytes.data(), bytes.size(), image), S_OK);
  auto at = [&](int x, int y, int c) { return int{image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + c]}; };
  // The white quad lit in the middle; round it the scene's green ground.
  EXPECT_GT(at(128, 128, 0), 100) << "the quad in the middle";
  EXPECT_LT(std::abs(at(128, 128, 0) - at(128, 128, 1)) + std::abs(at(128, 128, 2) - at(128, 128, 1)), 30) << "grey";
  EXPECT_GT(at(4, 4, 1), at(4, 4, 0) + 20) << "the ground in the corner";
  EXPECT_GT(at(4, 4, 1), at(4, 4, 2) + 20) << "the ground in the corner";
  scene_file_test::NullViewer viewer;
  std::vector<unsigned char> again;
  ASSERT_EQ(m_Scene->RenderSnapshot(&viewer, &again, &size), 0);
  EXPECT_EQ(again, bytes) << "the viewer plays no part";

  // Without a rendering context there is no picture.
  ref_pointer<SceneData> detached = new SceneData(nullptr, nullptr);
  bytes.clear();
  EXPECT_EQ(detached->RenderSnapshot(nullptr, &bytes, &size), E_FAIL);
  EXPECT_TRUE(bytes.empty());
}

TEST_F(SceneRendering, ANodeExportedAsAComponentComesBackAndKeepsItsPlaceInTheScene) {
  ref_pointer<SGNode> house = new SGNode();
  house->m_Name = "house";
  house->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(1, 0, 0);
  m_Scene->GetRoot()->AddChild(house.get());
  ref_pointer<SGGeometryTri> wall = Quad(-1, -1, 1, 1);
  wall->m_Name = "wall";
  ref_pointer<SGAdvanceMaterial> brick = Material(0.8f, 0.3f, 0.2f);
  brick->m_Name = "brick";
  Add(wall.get(), brick.get(), house.get());
  const std::string dir = testing_support::MakeTempSubdir("export");
  const std::string path = dir + "house.cpk";
  scene_file_test::NullViewer viewer;
  ASSERT_EQ(m_Scene->ExportNodeAsComponent(path, house.get(), &viewer), 0);
  EXPECT_EQ(house->Parent(), m_Scene->GetRoot()) << "the exported node keeps its parent";
  EXPECT_EQ(m_Scene->CountNodes(nullptr), 1);

  const std::string list = FirstLineOf("python3 -c \"import zipfile; print(' '.join(sorted(zipfile.ZipFile('" +
                                       path + "').namelist())))\"");
  EXPECT_EQ(list, "SnapShot.jpg Tirvanemodel");
  // The thumbnail shows the node through this scene's camera.
  const std::string thumbnail = dir + "thumbnail.jpg";
  FirstLineOf("python3 -c \"import zipfile; open('" + thumbnail + "', 'wb').write(zipfile.ZipFile('" + path +
              "').read('SnapShot.jpg'))\"");
  RgbaImage image;
  ASSERT_EQ(image_codec::DecodeFile(thumbnail, image), S_OK);
  ASSERT_EQ(image.width, 256);
  auto red = [&](float x) { return image.pixels[(128 * 256 + static_cast<size_t>(PixelAt(x) * 4)) * 4]; };
  auto green = [&](float x) { return image.pixels[(128 * 256 + static_cast<size_t>(PixelAt(x) * 4)) * 4 + 1]; };
  EXPECT_GT(red(1.0f), red(-2.0f) + 60) << "the red wall";
  EXPECT_GT(green(-2.0f), red(-2.0f) + 20) << "left of it the ground";

  ref_pointer<SceneData> other = NewScene();
  ASSERT_EQ(other->InsertComponent(path, nullptr, false, nullptr), 0);
  EXPECT_EQ(other->CountNodes(nullptr), 1);
  EXPECT_EQ(other->CountFaces(nullptr), 2);

  EXPECT_EQ(m_Scene->ExportNodeAsComponent(dir + "missing/house.cpk", house.get(), &viewer), E_FAIL);
  EXPECT_EQ(m_Scene->ExportNodeAsComponent(path, nullptr, &viewer), E_FAIL);
}

TEST_F(SceneRendering, EffectLookupsHandOutTheShaderCachesEffects) {
  CShaderManager* shaders = m_Scene->GetShaderManager();
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
  EXPECT_EQ(m_Scene->GetShaderForState(ShaderKind::kGBuffer, 0, {}, nullptr), nullptr);
  EXPECT_TRUE(shaders->EffectsOn()) << "a new scene draws with effects";
  shaders->SetEffectsOn(false);
  EXPECT_EQ(m_Scene->GetShaderForState(ShaderKind::kGBuffer, 0, {}, &state), nullptr) << "effects off";
  shaders->SetEffectsOn(true);
  CShaderEffect* gbuffer = m_Scene->GetShaderForState(ShaderKind::kGBuffer, 0, {}, &state);
  ASSERT_NE(gbuffer, nullptr);
  EXPECT_EQ(m_Scene->GetShaderForState(ShaderKind::kGBuffer, 0, {}, &state), gbuffer) << "cached";
  EXPECT_EQ(SceneData::EffectOf(gbuffer),
            dynamic_cast<IShaderFx*>(shaders->GetForwardShader(ShaderKind::kGBuffer, 0, {}, state)));
  EXPECT_EQ(SceneData::EffectOf(gbuffer)->GetType(), SHADER_GBUFFER);
  CShaderEffect* shadow = m_Scene->GetShaderForMaterial(nullptr, 0, &state);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(SceneData::EffectOf(shadow)->GetType(), SHADER_GEN_SM);
  EXPECT_EQ(m_Scene->GetShaderCount(), 2);
  // Full-screen variants are made on request; kinds without an effect give none.
  CShaderEffect* star = m_Scene->GetShaderVariant(SHADER_STAR, 0x1, 0);
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(SceneData::EffectOf(star)->GetType(), SHADER_STAR);
  EXPECT_TRUE(SceneData::EffectOf(star)->IsBuilt());
  EXPECT_EQ(m_Scene->GetShaderVariant(99, 0, 0), nullptr) << "no such effect";
}

TEST_F(SceneRendering, SkyTextureAndTextureRefreshReachTheTextureManager) {
  ref_pointer<SGTextureImage> sky = new SGTextureImage(true);
  sky->SetName("sky");
  struct Recorder : CObserver {
    void OnChange(DWORD flags) override { seen.push_back(flags); }
    std::vector<DWORD> seen;
  } recorder;
  m_Scene->AddObserver(&recorder);
  m_Scene->SetSkyTextures(sky);
  EXPECT_EQ(m_Scene->GetSkyTexture(), sky);
  ASSERT_FALSE(recorder.seen.empty());
  EXPECT_EQ(recorder.seen.back(), 1u);
  m_Scene->RemoveObserver(&recorder);

  testing::internal::CaptureStdout();
  m_Scene->UpdateSkyCubeMap();
  const std::string first = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  m_Scene->UpdateSkyCubeMap();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the line is printed once per process: " << first;

  // A texture that only the tree knows is listed after a refresh.
  ref_pointer<SGTextureImage> bricks = new SGTextureImage(true);
  bricks->SetName("bricks");
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1, 1, MaterialFeature::kDiffuseTexture);
  m->m_DiffuseTex = bricks;
  Add(Quad(-1, -1, 1, 1).get(), m.get());
  m_Scene->RefreshTextures();
  EXPECT_EQ(m_Scene->FindTexture("bricks"), bricks.get());
}

}  // namespace

// A click on a pixel where the drawn scene shows a quad picks that quad's
// node and instance, through the viewer's pick ray of that pixel.
TEST_F(SceneRendering, AClickOnAKnownPixelPicksTheNodeAndInstanceShownThere) {
  ref_pointer<SGAdvanceMaterial> red = Material(1, 0, 0);
  ref_pointer<SGNode> left = new SGNode(), top = new SGNode();
  m_Scene->GetRoot()->AddChild(left.get());
  m_Scene->GetRoot()->AddChild(top.get());
  SGRenderable* leftQuad = Add(Quad(-3, -1, -1.5f, 1).get(), red.get(), left.get());
  SGRenderable* topQuad = Add(Quad(-1, 1.5f, 1, 3).get(), red.get(), top.get());
  Rebuild(*m_Scene);
  m_Scene->GetGround()->Flags() |= NodeFlag::kHidden;

  ref_pointer<CSceneViewer> viewer = new CSceneViewer(s_engine);
  ASSERT_EQ(viewer->BindOffscreen(), S_OK);
  viewer->SetScene(m_Scene.get());
  RenderingParam& p = m_Scene->GetRenderingParam();
  viewer->GetTrackBallCamera()->SetView(&p.CameraEye, &p.CameraCenter, &p.CameraUp);
  viewer->UpdateFrame(kSize, kSize, false);

  // Window rows run down from the top; the read-back rows up from the bottom.
  struct Case {
    float x, y;
    SGNode* node;
    SGRenderable* shown;
  };
  for (const Case& c : {Case{-2.25f, 0.0f, left.get(), leftQuad}, Case{0.0f, 2.25f, top.get(), topQuad},
                        Case{2.25f, 0.0f, nullptr, nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const int column = PixelAt(c.x), row = PixelAt(c.y);
    {
      Offscreen target(kSize, kSize);
      TirvaneEngineAPI::IShaderState state = Camera();
      m_Scene->Render(state);
      EXPECT_EQ(target.At(column, row)[0] > 0, c.shown != nullptr) << "what the pixel shows";
    }
    const int windowRow = kSize - 1 - row;
    EXPECT_EQ(m_Scene->PickNode(column, windowRow, viewer.get(), false, {}), c.node);
    SGHit hit;
    EXPECT_EQ(m_Scene->PickAtScreen(column, windowRow, &hit, viewer.get(), false, -1.0f), c.shown != nullptr);
    auto* instance = dynamic_cast<SGRenderableInstance*>(hit.m_pInstance);
    EXPECT_EQ(instance ? instance->GetNodePath().back() : nullptr, c.shown);
  }
}

// A lattice of shared instances 40 levels deep (10^12 objects shown) opened
// with a context: the frame is drawn without them, a pick finds nothing, and
// the scene saves again, each at once and each saying what it left out.
TEST_F(SceneRendering, ALatticeTooLargeToDrawOpensDrawsPicksAndSavesAtOnce) {
  const std::string dir = testing_support::MakeTempSubdir("lattice-frame");
  {
    ref_pointer<SceneData> source = NewScene();
    scene_file_test::AddLattice(*source->GetRoot(), 40);
    ASSERT_EQ(source->SaveFile(dir + "lattice.kqv", nullptr), 0);
  }
  testing::internal::CaptureStdout();
  ASSERT_EQ(m_Scene->LoadFile(dir + "lattice.kqv", nullptr), 0);
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(s_engine);
  ASSERT_EQ(viewer->BindOffscreen(), S_OK);
  viewer->SetScene(m_Scene.get());
  viewer->ResetView(true);
  std::vector<unsigned char> bgr(kSize * kSize * 3);
  EXPECT_GE(viewer->RenderToImage(bgr.data(), kSize, kSize, 1, false, false), 0);
  viewer->UpdateFrame(kSize, kSize, false);
  EXPECT_EQ(m_Scene->PickNode(kSize / 2, kSize / 2, viewer.get(), false, {}), nullptr);
  EXPECT_EQ(m_Scene->SaveFile(dir + "again.kqv", nullptr), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  for (const char* left : {"it is not drawn", "it is not picked"})
    EXPECT_NE(printed.find(std::string("more than 4194304 objects through its shared references: ") + left),
              std::string::npos)
        << printed;
  EXPECT_FLOAT_EQ(m_Scene->GetRoot()->GetBoundingBox().Max().x, 41.0f);
}
