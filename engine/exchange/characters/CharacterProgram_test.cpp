// The stand-alone viewer on a scene that holds walking characters: the
// sample with a walker placed before the start view, saved by the engine,
// opened by the program under a private X server. Two pictures of its
// window taken apart differ: the walker walks without any input.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "api/EngineRoot.h"
#include "api/ICameraControl.h"
#include "api/PluginManager.h"
#include "document/SceneData.h"
#include "exchange/characters/CallodaMesh.h"
#include "exchange/characters/CharacterTestFixture.h"
#include "exchange/characters/ColladaCharacterLoader.h"
#include "foundation/core/MemManager.h"
#include "render/GLContext.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/DesktopTestSupport.h"
#include "testing/XvfbServer.h"
#include "viewer/SceneViewer.h"

namespace {

using namespace std::chrono_literals;

// The sample with ten walkers across the start view, saved as a scene file.
std::string WriteCrowdScene(const std::string& dir) {
  CMemManager memory{testing_support::MakeTempSubdir("crowd-pages")};
  CTirvaneEngine::Parts parts;
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
  parts.plugins = TirvaneEngineAPI::CPluginManager::RegisteredBuiltinFactories();
  parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
  CTirvaneEngine engine(nullptr, parts);
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(&engine);
  if (viewer->BindOffscreen() != S_OK) return "";
  ref_pointer<SceneData> scene = new SceneData(&engine, nullptr);
  bool noView = false;
  if (scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) return "";
  viewer->SetScene(scene.get());
  viewer->ResetView(noView);
  VERTEX3D eye, centre, up;
  viewer->GetCameraControl()->GetView(&eye, &centre, &up);
  if (!CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), dir + "walker.dae")) return "";
  ref_pointer<COLLADALoader> loader = new COLLADALoader(&engine);
  ref_pointer<CCallodaMesh> walker = loader->Load(dir + "walker.dae");
  if (!loader->GetError().empty()) return "";
  ref_pointer<SGNode> crowd = new SGNode();
  scene->AddChildNode(scene->GetRoot(), crowd.get());
  // Along the view on the ground, twelve units ahead (eight stood at the foot of the picture), side by side.
  VERTEX3D ahead(centre.x - eye.x, centre.y - eye.y, 0.0f);
  ahead = ahead * (1.0f / std::max(ahead.length(), 1e-6f));
  const VERTEX3D side(ahead.y, -ahead.x, 0.0f);
  for (int i = 0; i < 10; ++i) {
    ref_pointer<Attatchment> copy = walker->Clone();
    auto* c = static_cast<CCallodaMesh*>(copy.get());
    const float across = 0.8f * static_cast<float>(i - 5);
    c->position = {eye.x + ahead.x * 12.0f + side.x * across, eye.y + ahead.y * 12.0f + side.y * across,
                   scene->GetMinHeight()};
    c->direction = {1, 0, 0};
    crowd->Attatch(copy, scene.get());
  }
  const std::string file = dir + "crowd.kqv";
  if (scene->SaveFile(file, nullptr) != 0) return "";
  viewer = nullptr;
  scene = nullptr;
  return file;
}

// The mean change of the viewer's window over 1.5 s without input, on a
// scene file; the pictures are kept in folder.
double ViewChange(const std::string& file, const std::string& folder) {
  testing_support::XvfbServer server(1280, 900);
  if (!server.Running()) return -2.0;
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  if (!display) return -2.0;
  double moved = -1.0;
  {
    testing_support::ProgramRun run(server.DisplayName(), {TIRVANE_VANTOR, file}, {"ALSOFT_DRIVERS=null"});
    if (run.Started() && run.WaitReady(180s, {"view"})) {
      const unsigned long view = run.ReadyValue("view");
      std::this_thread::sleep_for(2s);
      testing_support::WindowColours(display, view, folder + "view-0.ppm");
      const testing_support::WindowPicture first = testing_support::ReadWindowPicture(display, view);
      std::this_thread::sleep_for(1500ms);
      testing_support::WindowColours(display, view, folder + "view-1.ppm");
      const testing_support::WindowPicture second = testing_support::ReadWindowPicture(display, view);
      if (first.width > 0) moved = testing_support::MeanPictureDifference(first, second);
      if (const unsigned long top = testing_support::FindWindowByTitle(display, "Vantor")) {
        testing_support::CloseWindow(display, top);
        run.WaitExit(120s);
      }
    }
  }
  XCloseDisplay(display);
  return moved;
}

TEST(CharacterProgram, TheViewerShowsTheWalkersWalkingWithoutInput) {
  const std::string dir = testing_support::MakeTempSubdir("character-program");
  const std::string scene = WriteCrowdScene(dir);
  ASSERT_FALSE(scene.empty());
  const double still = ViewChange(TIRVANE_SAMPLE_SCENE, testing_support::MakeTempSubdir("character-program-still"));
  if (still == -2.0) GTEST_SKIP() << "no private X server";
  const double walking = ViewChange(scene, dir);
  std::printf("the view changed by %.3f with walkers and by %.3f without, over 1.5 s\n", walking, still);
  EXPECT_GE(still, 0.0) << "the viewer did not show the sample";
  EXPECT_LT(still, 0.02) << "without characters the view stands still";
  EXPECT_GT(walking, 0.05) << "the walkers stand still; see " << dir << "view-0.ppm, view-1.ppm";
}

}  // namespace
