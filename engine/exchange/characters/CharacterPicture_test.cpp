// A walking character drawn by the engine's own frames (the fast frame of
// one forward pass, the full deferred frame) at two times of its walk: the
// pixels differ where the limbs moved, and only there.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "TestSupport.h"
#include "document/SceneData.h"
#include "api/IOperaEngine.h"
#include "api/PluginManager.h"
#include "exchange/characters/CallodaMesh.h"
#include "exchange/characters/CharacterTestFixture.h"
#include "exchange/characters/ColladaCharacterLoader.h"
#include "foundation/core/ChangeFlags.h"
#include "testing/RgbaTarget.h"
#include "platform/FileDialog.h"
#include "platform/Messages.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/ViewerTestSupport.h"

namespace {

constexpr int kWidth = 96, kHeight = 96;
using Image = std::vector<uint8_t>;

// An engine with its built-in plug-ins (the character plug-in among them)
// and a viewer on its off-screen context.
class CharacterPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    CTirvaneEngine::Parts parts;
    parts.makeMemManager = false;
    parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
    parts.plugins = TirvaneEngineAPI::CPluginManager::RegisteredBuiltinFactories();
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    engine = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(engine.get());
    ASSERT_EQ(viewer->BindOffscreen(), S_OK);
  }
  void TearDown() override {
    viewer = nullptr;
    engine.reset();
    testing_support::GlTestContext restore;
  }

  Image Frame(bool fast) {
    testing_support::RgbaTarget target(kWidth, kHeight);
    Image rgba = target.Draw([this, fast] { viewer->Render(fast); });
    EXPECT_FALSE(rgba.empty()) << "the target cannot be bound";
    rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    return rgba;
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  std::unique_ptr<CTirvaneEngine> engine;
  ref_pointer<CSceneViewer> viewer;

  // Written beside the test's files, or into $TIRVANE_KEEP_PICTURES, for a
  // look (binary PPM).
  static void Keep(const Image& rgba, const std::string& name) {
    std::ofstream out(std::string(std::getenv("TIRVANE_KEEP_PICTURES") ? std::getenv("TIRVANE_KEEP_PICTURES") : testing_support::MakeTempSubdir("character-pictures").c_str()) + "/" + name, std::ios::binary);
    out << "P6 " << kWidth << " " << kHeight << " 255\n";
    for (int y = kHeight - 1; y >= 0; --y)
      for (int x = 0; x < kWidth; ++x) out.write(reinterpret_cast<const char*>(&rgba[(y * kWidth + x) * 4]), 3);
  }

  // Pixels that differ by more than a step of 24 in any channel, counted in
  // the rows [y0, y1) (row 0 at the bottom).
  static int Changed(const Image& a, const Image& b, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::abs(int(a[(y * kWidth + x) * 4 + c]) - int(b[(y * kWidth + x) * 4 + c])) > 24) {
            ++n;
            break;
          }
    return n;
  }
};

TEST_F(CharacterPicture, TheLimbsMoveBetweenTwoTimesOfTheWalkInTheFastAndTheFullFrame) {
  const std::string dir = testing_support::MakeTempSubdir("character-picture");
  ASSERT_TRUE(CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), dir + "walker.dae"));
  ref_pointer<COLLADALoader> loader = new COLLADALoader(engine.get());
  ref_pointer<CCallodaMesh> walker = loader->Load(dir + "walker.dae");
  ASSERT_EQ(loader->GetError(), "");
  walker->phase = 0.0f;
  // Seen from the side, so that the swinging legs sweep across the view.
  walker->direction = {1, 0, 0};

  ref_pointer<SceneData> scene = new SceneData(engine.get(), nullptr);
  ref_pointer<SGNode> node = new SGNode();
  scene->AddChildNode(scene->GetRoot(), node.get());
  node->Attatch(walker.get(), scene.get());
  scene->Notify(SceneChange::kAll);
  viewer->SetScene(scene.get());
  VERTEX3D eye(0, -4, 0.9f), centre(0, 0, 0.9f), up(0, 0, 1);
  viewer->GetTrackBallCamera()->SetView(&eye, &centre, &up);
  viewer->UpdateFrame(kWidth, kHeight, false);

  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast frame" : "full frame");
    walker->Update(0.0f);  // legs straight
    const Image straight = Frame(fast);
    walker->Update(0.25f);  // legs half a radian apart each way
    const Image striding = Frame(fast);
    walker->Update(0.0f);
    const Image again = Frame(fast);
    Keep(straight, fast ? "fast-0.ppm" : "full-0.ppm");
    Keep(striding, fast ? "fast-1.ppm" : "full-1.ppm");
    EXPECT_EQ(Changed(straight, again, 0, kHeight), 0) << "the same time draws the same picture";
    // The legs fill the lower half of the figure (z 0 .. 0.9 of 1.8, about
    // rows 24 to 48 at this distance): they moved there.
    const int legs = Changed(straight, striding, 0, kHeight / 2);
    EXPECT_GT(legs, 30) << "the legs swing";
    // The head does not move (rows near the top of the figure).
    EXPECT_LT(Changed(straight, striding, kHeight * 3 / 4, kHeight), legs / 4);
  }
}

// The user's road through the engine: command 40001 routed by the engine
// to the plug-in, the file chosen in the dialog, the character placed by
// the operation engine, drawn, saved with the scene and opened again.
TEST_F(CharacterPicture, TheAddCommandPlacesACharacterThatTheSceneFileKeeps) {
  const std::string dir = testing_support::MakeTempSubdir("character-command");
  ASSERT_TRUE(CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), dir + "walker.dae"));
  ref_pointer<SceneData> scene = new SceneData(engine.get(), nullptr);
  viewer->SetScene(scene.get());
  OpenFileHandler before = SetOpenFileHandler([&](const std::string&, const std::string&, std::string& path) {
    path = dir + "walker.dae";
    return true;
  });
  VERTEX3D eye(0, -6, 2), centre(0, 0, 0), up(0, 0, 1);
  viewer->GetTrackBallCamera()->SetView(&eye, &centre, &up);
  viewer->UpdateFrame(kWidth, kHeight, false);
  EXPECT_TRUE(engine->RouteCommand(40001, 0, *viewer, *scene));
  SetOpenFileHandler(before);
  // The character follows the pointer until the user presses where it goes.
  TirvaneEngineAPI::IOperaEngine* opera = viewer->GetOperaEngine();
  ASSERT_TRUE(opera && opera->IsAdding());
  EXPECT_TRUE(scene->CollectAttachmentIncs(ATT_CHARACTER).empty()) << "not in the scene before the press";
  const LPARAM middle = MAKELPARAM(kWidth / 2, kHeight / 2);
  opera->HandleMessages(nullptr, WM_MOUSEMOVE, 0, middle);
  opera->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  EXPECT_FALSE(opera->IsAdding());
  ASSERT_EQ(scene->CollectAttachmentIncs(ATT_CHARACTER).size(), 1u) << "placed in the scene";
  ASSERT_EQ(scene->GetObjectManager(ATT_CHARACTER)->GetAttachments().size(), 1u);
  ASSERT_EQ(scene->SaveFile(dir + "crowd.kqv", nullptr), 0);

  ref_pointer<SceneData> opened = new SceneData(engine.get(), nullptr);
  bool placeCamera = false;
  ASSERT_EQ(opened->LoadFile(dir + "crowd.kqv", &placeCamera), 0);
  const auto incs = opened->CollectAttachmentIncs(ATT_CHARACTER);
  ASSERT_EQ(incs.size(), 1u) << "hung on its node again";
  auto* back = dynamic_cast<CCallodaMesh*>(incs[0]->GetAttatchment());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->joints.size(), 5u);
  EXPECT_EQ(back->skinnedMeshes.size(), 2u);
}

}  // namespace
