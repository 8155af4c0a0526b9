// Pictures of the engine on the process's GL driver (llvmpipe here): the
// sample house cut open by a clip plane placed through its handle, a glossy
// floor mirroring a wall through a plane probe, and a box probe whose cube
// map shows, face by face, the walls around its centre.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/EngineRoot.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "foundation/core/MemManager.h"
#include "foundation/params/RenderingParam.h"
#include "lightmap/rays/SGIntersector.h"
#include "objects/clipplane/ClipPlaneEditing.h"
#include "objects/probe/ProbeEditing.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGNode.h"
#include "render/GLContext.h"
#include "testing/TestSupport.h"
#include "viewer/SceneViewer.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One engine scene drawn off-screen through the viewer.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
    parts.makeMemManager = false;
    parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    engine = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(engine.get());
    // The frame that Show draws, as the programs do, goes to the context's
    // own drawable: one of the pictures' size.
    auto* context = dynamic_cast<CGLContext*>(engine->GetXContext());
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->CreateOffscreenContext(kWidth, kHeight), S_OK);
    ASSERT_EQ(viewer->BindOffscreen(), S_OK);
    scene = engine->CreateScene(nullptr);
  }
  void TearDown() override {
    viewer = nullptr;
    scene = nullptr;
    engine.reset();
  }
  void Show() {
    viewer->SetScene(scene.get());
    viewer->UpdateFrame(kWidth, kHeight, false);
    viewer->PrepareFrame();  // as the programs do once a scene is shown
  }
  void Look(VERTEX3D eye, VERTEX3D target) {
    VERTEX3D up(0, 0, 1);
    viewer->GetCameraControl()->SetView(&eye, &target, &up);
  }
  // A full frame as bytes (blue, green, red per pixel).
  std::vector<unsigned char> Picture() {
    std::vector<unsigned char> bgr(static_cast<size_t>(kWidth) * kHeight * 3);
    viewer->FrameMove(false);  // the camera's matrices, as before every frame
    EXPECT_GE(viewer->RenderToImage(bgr.data(), kWidth, kHeight, 1, false, false), 0);
    if (const char* dump = std::getenv("TIRVANE_DUMP_PICTURES")) {
      static int n = 0;
      FILE* f = std::fopen((std::string(dump) + "/p" + std::to_string(n++) + ".ppm").c_str(), "wb");
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (size_t i = 0; i < bgr.size(); i += 3) std::fputc(bgr[i + 2], f), std::fputc(bgr[i + 1], f), std::fputc(bgr[i], f);
      std::fclose(f);
    }
    return bgr;
  }
  // The mean colour of the square of side 2 r + 1 about the picture's
  // centre (the same pixels whichever way the rows run).
  static Rgb Centre(const std::vector<unsigned char>& bgr, int r = 2) {
    Rgb sum;
    int n = 0;
    for (int y = kHeight / 2 - r; y <= kHeight / 2 + r; ++y)
      for (int x = kWidth / 2 - r; x <= kWidth / 2 + r; ++x, ++n) {
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
        sum.b += bgr[at], sum.g += bgr[at + 1], sum.r += bgr[at + 2];
      }
    return {sum.r / n, sum.g / n, sum.b / n};
  }
  static int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
  // A renderable quad p, p + du, p + du + dv, p + dv (front face by the
  // right hand) under the root.
  void Quad(VERTEX3D p, VERTEX3D du, VERTEX3D dv, SGAdvanceMaterial* material) {
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    for (VERTEX3D v : {p, p + du, p + du + dv, p + dv}) g->Vertices().push_back(v);
    VERTEX3D n = du ^ dv;
    n.normalize();
    for (int i = 0; i < 4; ++i) g->Normals().push_back(n);
    g->Indices() = {0, 1, 2, 0, 2, 3};
    g->ReBuildBoundBox();
    scene->GetRoot()->AddChild(new SGRenderable(g.get(), material));
  }
  // A material that shows its colour whatever the light.
  static ref_pointer<SGAdvanceMaterial> Glowing(float r, float g, float b) {
    ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
    m->m_Color[0] = r, m->m_Color[1] = g, m->m_Color[2] = b;
    m->m_SelfIllumColor[0] = r, m->m_SelfIllumColor[1] = g, m->m_SelfIllumColor[2] = b;
    m->m_SelfIllumIntensity = 1.0f;
    m->m_FeatureMask |= MaterialFeature::kSelfIllumColor;
    return m;
  }
  // Every instance of the tree handed to the renderer again.
  void Rebuild() { scene->Notify(0xFFFFFFFF); }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  std::unique_ptr<CTirvaneEngine> engine;
  ref_pointer<CSceneViewer> viewer;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
};

TEST_F(Pictures, AClipPlaneCutsTheSampleHouseOpenAndTheInsideShows) {
  bool noView = false;
  ASSERT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
  Show();
  viewer->ResetView(noView);
  Picture();
  const SGBoundingBox box = scene->GetBoundBox();
  const VERTEX3D centre = box.Center();
  VERTEX3D eye, target, up;
  viewer->GetCameraControl()->GetView(&eye, &target, &up);
  // Looking level at the middle of the house from in front of it.
  VERTEX3D towardEye = eye - centre;
  towardEye.z = 0;
  towardEye.normalize();
  const float across = box.GetDiagonalLength();
  eye = centre + towardEye * across;
  Look(eye, centre);

  // The known answer of the geometry: the ray through the picture's centre
  // meets the front wall on the camera's side of the middle; with the half
  // on that side cut away it meets a surface inside, behind the middle.
  SGHit hit;
  const VERTEX3D beyond = eye + (centre - eye) * 3.0f;
  ASSERT_TRUE(scene->IntersectRay(eye, beyond, nullptr, {}, -1.0f, false, &hit));
  ASSERT_LT((hit.m_vPos - eye).length(), (centre - eye).length()) << "an outer wall in front of the middle";

  const std::vector<unsigned char> whole = Picture();
  auto* planes = static_cast<CClipPlaneManager*>(scene->GetClipPlaneManager());
  ref_pointer<TirvaneEngineAPI::IClipPlane> cut = planes->CreateClipPlane(centre, towardEye, nullptr);
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle = cut->CreateOpera(*scene);
  handle->OnAdd(scene->GetRoot());
  ASSERT_EQ(planes->Size(), 1);
  ASSERT_TRUE(scene->IntersectRay(eye, beyond, nullptr, {}, -1.0f, true, &hit));
  EXPECT_GT((hit.m_vPos - eye).length(), (centre - eye).length() - 1e-3f) << "the inside, behind the cut";
  const std::vector<unsigned char> open = Picture();

  // The plane turned round cuts the far half: the front wall is kept.
  handle->SetDirection(towardEye * -1.0f);
  const std::vector<unsigned char> farCut = Picture();
  handle->OnDelete(scene->GetRoot());
  const std::vector<unsigned char> closed = Picture();

  // The share of the picture that changed from the whole house.
  auto changed = [&whole](const std::vector<unsigned char>& p) {
    int n = 0;
    for (size_t i = 0; i + 2 < p.size(); i += 3)
      n += Distance({p[i + 2], p[i + 1], p[i]}, {whole[i + 2], whole[i + 1], whole[i]}) > 24;
    return static_cast<float>(n) / (kWidth * kHeight);
  };
  EXPECT_GT(changed(open), 0.1f) << "the walls in front are gone: the inside shows";
  EXPECT_NE(Centre(whole, 0).r, Centre(open, 0).r) << "the picture's centre shows what the ray meets inside";
  EXPECT_LT(changed(farCut), 0.02f) << "cutting the far half keeps the front walls";
  EXPECT_LT(changed(closed), 0.02f) << "the plane taken away closes the house again";
  auto corner = [](const std::vector<unsigned char>& p) { return Rgb{p[2], p[1], p[0]}; };
  EXPECT_LT(Distance(corner(whole), corner(open)), 12) << "outside the house nothing changes";
}

TEST_F(Pictures, AGlossyFloorMirrorsTheWallThroughAPlaneProbe) {
  scene->GetRenderingParam().SimpleEnv = 1;  // no ground under the floor
  ref_pointer<SGAdvanceMaterial> floor = Glowing(0.1f, 0.1f, 0.1f);
  floor->m_FeatureMask |= MaterialFeature::kSpecular | MaterialFeature::kPlaneReflection;
  floor->m_SpecularColor = PixelFloat(1, 1, 1, 1);
  Quad(VERTEX3D(-6, -10, 0), VERTEX3D(12, 0, 0), VERTEX3D(0, 14, 0), floor.get());
  // A red wall standing on the floor at y = 2, facing the camera.
  Quad(VERTEX3D(-3, 2, 0), VERTEX3D(6, 0, 0), VERTEX3D(0, 0, 3), Glowing(0.9f, 0.05f, 0.05f).get());
  Rebuild();
  Show();
  // The floor point (0, 1, 0) in the picture's centre: seen from (0, -8, 2)
  // its mirror ray runs back up along (0, 9, 2) and meets the wall at
  // height 2 / 9, so a mirror there shows the wall's red.
  Look(VERTEX3D(0, -8, 2), VERTEX3D(0, 1, 0));
  const Rgb plain = Centre(Picture());
  EXPECT_LT(plain.r, 80) << "without a probe the floor shows its own dark grey";

  auto* probes = static_cast<ReflectProbeManager*>(scene->GetRefProbeManager());
  TirvaneEngineAPI::IRefProbe* made = probes->CreateProbe(TirvaneEngineAPI::REF_PROBE_PLANE, nullptr);
  ref_pointer<TirvaneEngineAPI::IRefProbe> probe = made;
  probe->GetDetailLevel() = REF_TEX_HIGHEST;
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle = probe->CreateOpera(*scene);
  handle->SetPostion(VERTEX3D(0, 0, 0));
  handle->SetDirection(VERTEX3D(0, 0, 1));
  handle->OnAdd(scene->GetRoot());
  const Rgb mirrored = Centre(Picture());
  EXPECT_GT(mirrored.r, plain.r + 30) << "the wall's red in the floor";
  EXPECT_GT(mirrored.r, mirrored.g + 20) << "red, not brighter grey";
  // Looking at a floor point whose mirror ray passes over the wall (it
  // meets the wall plane at height 5 / 1.5 > 3), the floor shows no red.
  Look(VERTEX3D(0, -8, 2), VERTEX3D(0, -5, 0));
  const Rgb past = Centre(Picture());
  EXPECT_LT(past.r, past.g + 20) << "beyond the wall's mirror image the floor stays grey";
}

TEST_F(Pictures, ABoxProbesCubeMapShowsTheWallsAroundItsCentre) {
  scene->GetRenderingParam().SimpleEnv = 1;
  // A closed room of six coloured walls, each facing the inside.
  const float h = 5.0f;
  struct Wall {
    VERTEX3D p, du, dv;
    float r, g, b;
  };
  const Wall walls[] = {
      {{h, -h, -h}, {0, 0, 2 * h}, {0, 2 * h, 0}, 0.9f, 0.1f, 0.1f},   // +x red
      {{-h, -h, -h}, {0, 2 * h, 0}, {0, 0, 2 * h}, 0.1f, 0.9f, 0.1f},  // -x green
      {{-h, h, -h}, {2 * h, 0, 0}, {0, 0, 2 * h}, 0.1f, 0.1f, 0.9f},   // +y blue
      {{-h, -h, -h}, {0, 0, 2 * h}, {2 * h, 0, 0}, 0.9f, 0.9f, 0.1f},  // -y yellow
      {{-h, -h, h}, {0, 2 * h, 0}, {2 * h, 0, 0}, 0.1f, 0.9f, 0.9f},   // +z cyan
      {{-h, -h, -h}, {2 * h, 0, 0}, {0, 2 * h, 0}, 0.9f, 0.1f, 0.9f},  // -z magenta
  };
  for (const Wall& w : walls) Quad(w.p, w.du, w.dv, Glowing(w.r, w.g, w.b).get());
  Rebuild();
  Show();
  Look(VERTEX3D(-4, -4, 0), VERTEX3D(0, 0, 0));
  auto* probes = static_cast<ReflectProbeManager*>(scene->GetRefProbeManager());
  ref_pointer<TirvaneEngineAPI::IRefProbe> probe = probes->CreateProbe(TirvaneEngineAPI::REF_PROBE_ENV, nullptr);
  probe->GetDetailLevel() = REF_TEX_LOW;
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle = probe->CreateOpera(*scene);
  handle->SetPostion(VERTEX3D(0, 0, 0));
  handle->OnAdd(scene->GetRoot());
  Picture();
  auto* env = static_cast<EnvReflectProbe*>(probe.get());
  ASSERT_TRUE(env->m_CubeMap);
  ASSERT_NE(env->m_CubeMap->GetTexture(), 0u) << "the map is drawn with the frame";
  const int size = env->m_CubeMap->GetFaceSize();
  std::vector<unsigned char> texels(static_cast<size_t>(size) * size * 4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, env->m_CubeMap->GetTexture());
  for (int face = 0; face < 6; ++face) {
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const size_t at = (static_cast<size_t>(size / 2) * size + size / 2) * 4;
    const Rgb seen{texels[at], texels[at + 1], texels[at + 2]};
    // Faces in the order +x, -x, +y, -y, +z, -z: each sees its wall.
    const Rgb wall{static_cast<int>(walls[face].r * 255), static_cast<int>(walls[face].g * 255),
                   static_cast<int>(walls[face].b * 255)};
    EXPECT_LT(Distance(seen, wall), 90) << "face " << face << " sees " << seen.r << "," << seen.g << "," << seen.b;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

  // A glossy panel off the centre, turned so that the camera's ray through
  // the picture's centre leaves it straight up: it shows the ceiling's cyan
  // from the probe's map.
  const VERTEX3D eye(-4, -4, 0), at(2, 2, -2);
  VERTEX3D d = at - eye;
  d.normalize();
  VERTEX3D n = VERTEX3D(0, 0, 1) - d;
  n.normalize();
  VERTEX3D u = n ^ VERTEX3D(0, 0, 1);
  u.normalize();
  const VERTEX3D v = n ^ u;  // u x v = n: the front faces the camera
  ref_pointer<SGAdvanceMaterial> glossy = Glowing(0.1f, 0.1f, 0.1f);
  glossy->m_FeatureMask |= MaterialFeature::kSpecular | MaterialFeature::kEnvReflection;
  Quad(at - u * 1.5f - v * 1.5f, u * 3.0f, v * 3.0f, glossy.get());
  Rebuild();
  Look(eye, at);
  const Rgb panel = Centre(Picture());
  EXPECT_GT(panel.g, panel.r + 40) << "the ceiling's cyan in the panel";
  EXPECT_GT(panel.b, panel.r + 40) << "the ceiling's cyan in the panel";
}

}  // namespace
