#include "api/EngineRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/ITextureThumbnails.h"
#include "api/IXContext.h"
#include "engine/testing/TestSupport.h"
#include "foundation/system/UICallBack.h"
#include "foundation/text/Encodings.h"
#include "foundation/core/MemManager.h"
#include "foundation/system/Settings.h"
#include "foundation/system/TestHttpServer.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

using namespace TirvaneEngineAPI;

class FakeContext : public IXContext {
 public:
  bool IsHWSupported() override { return true; }
  bool IsCreated() override { return false; }
  bool IsIntel() override { return false; }
};

class FakeThumbnails : public ITextureThumbnails {
 public:
  void OnChange(DWORD) override {}
  void UpdateTexImgLists(IScene*, bool clear) override { cleared = clear; }
  int GetTexImgCount() override { return 4; }
  CBitMapRef* GetTexImgRef(int) override { return nullptr; }
  int FindTexImg(SGTextureImage*) override { return 2; }
  HBITMAP GetTexImgBitmap(int) override { return nullptr; }
  HBITMAP GetTexImgButtonBitmap(int) override { return nullptr; }
  bool cleared = false;
};

// A root without a memory manager of its own, so that it can live beside the
// process's engine.
CTirvaneEngine::Parts BareParts() {
  CTirvaneEngine::Parts parts;
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-such-folder/";
  return parts;
}

TEST(EngineRootTest, InitGlobalEngineObjectBuildsOneRootInOrder) {
  setenv("TMPDIR", testing_support::MakeTempSubdir("tmp").c_str(), 1);
  std::vector<std::string> order;
  RegisterEngineFactories([&](EngineFactories& f) {
    f.createXContext = [&](iTirvaneEngine& e) -> std::unique_ptr<IXContext> {
      order.push_back(e.GetMemManager() ? "context after memory" : "context");
      return std::make_unique<FakeContext>();
    };
    f.createThumbnails = [&](iTirvaneEngine& e) -> std::unique_ptr<ITextureThumbnails> {
      order.push_back(e.GetXContext() ? "thumbnails after context" : "thumbnails");
      return std::make_unique<FakeThumbnails>();
    };
  });
  CPluginManager::RegisterBuiltinFactory({0, false, [&](iTirvaneEngine* e) {
                                            order.push_back(e->GetTexImgCount() == 4 ? "plug-ins last" : "plug-ins");
                                            return CPluginManager::PluginList{};
                                          }});
  NativeWindow window;
  iTirvaneEngine* first = InitGlobalEngineObject(&window);
  iTirvaneEngine* second = InitGlobalEngineObject(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetMainWindow(), &window);
  EXPECT_EQ(order, (std::vector<std::string>{"context after memory", "thumbnails after context", "plug-ins last"}));
  ASSERT_NE(first->GetMemManager(), nullptr);
  EXPECT_EQ(first->GetMemManager(), CMemManager::getSingletonPtr());
  EXPECT_TRUE(std::filesystem::is_directory(first->GetMemManager()->GetPagePath()));
  EXPECT_NE(first->GetPluginManager(), nullptr);
  RegisterEngineFactories([](EngineFactories& f) { f = EngineFactories(); });
}

TEST(EngineRootTest, MissingPartsFailVisibly) {
  CTirvaneEngine root(nullptr, BareParts());
  testing::internal::CaptureStdout();
  EXPECT_EQ(root.GetXContext(), nullptr);
  EXPECT_EQ(root.CreateScene(nullptr), nullptr);
  EXPECT_EQ(root.CreateSceneViewer(nullptr, nullptr), nullptr);
  EXPECT_EQ(root.CreateBakeEngine(nullptr, nullptr), nullptr);
  EXPECT_EQ(root.GetTexImgCount(), 0);
  EXPECT_EQ(root.GetTexImgRef(0), nullptr);
  EXPECT_EQ(root.FindTexImg(nullptr), -1);
  EXPECT_EQ(root.GetTexImgBitmap(0), nullptr);
  EXPECT_EQ(root.GetTexImgButtonBitmap(0), nullptr);
  root.UpdateTexImgLists(nullptr, true);
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char* what : {"rendering context", "scene is", "scene viewer", "bake engine", "GetTexImgCount",
                           "FindTexImg", "UpdateTexImgLists"}) {
    EXPECT_NE(out.find(what), std::string::npos) << what << " in:\n" << out;
  }
}

TEST(EngineRootTest, PartsFromFactoriesAreUsed) {
  CTirvaneEngine::Parts parts = BareParts();
  FakeThumbnails* thumbnails = nullptr;
  parts.factories.createXContext = [](iTirvaneEngine&) { return std::make_unique<FakeContext>(); };
  parts.factories.createThumbnails = [&](iTirvaneEngine&) {
    auto t = std::make_unique<FakeThumbnails>();
    thumbnails = t.get();
    return t;
  };
  int viewers = 0;
  parts.factories.createSceneViewer = [&](iTirvaneEngine&, HWND, UICallBack*) -> ISceneViewer* {
    ++viewers;
    return nullptr;
  };
  CTirvaneEngine root(nullptr, parts);
  ASSERT_NE(root.GetXContext(), nullptr);
  EXPECT_TRUE(root.GetXContext()->IsHWSupported());
  EXPECT_EQ(root.GetTexImgCount(), 4);
  EXPECT_EQ(root.FindTexImg(nullptr), 2);
  root.UpdateTexImgLists(nullptr, true);
  EXPECT_TRUE(thumbnails->cleared);
  root.CreateSceneViewer(nullptr, nullptr);
  EXPECT_EQ(viewers, 1);
}

TEST(EngineRootTest, NewScenesAreObservedByThePluginManagerAndTheThumbnailsOnce) {
  CTirvaneEngine::Parts parts = BareParts();
  FakeThumbnails* thumbnails = nullptr;
  parts.factories.createThumbnails = [&](iTirvaneEngine&) {
    auto t = std::make_unique<FakeThumbnails>();
    thumbnails = t.get();
    return t;
  };
  UICallBack* seen = nullptr;
  parts.factories.createScene = [&](iTirvaneEngine&, UICallBack* ui) -> IScene* {
    seen = ui;
    auto* scene = new FakeScene;
    scene->AddObserver(thumbnails);  // the scene's own registration may list it already
    return scene;
  };
  CTirvaneEngine root(nullptr, parts);
  UICallBack ui;
  ref_pointer<IScene> scene = root.CreateScene(&ui);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(seen, &ui);
  const auto& observers = scene->GetObservers();
  EXPECT_EQ(std::count(observers.begin(), observers.end(), root.GetPluginManager()), 1);
  EXPECT_EQ(std::count(observers.begin(), observers.end(), thumbnails), 1);
}

TEST(EngineRootTest, SettingsAndTheCompatibilityFlag) {
  ASSERT_EQ(CSettingsStore::Instance().SetCompabilityMode(true), 0);
  {
    CTirvaneEngine root(nullptr, BareParts());
    EXPECT_TRUE(root.GetCompabilityFlag());  // taken from the setting
    EXPECT_EQ(root.SetCompabilityMode(false), 0);
    EXPECT_FALSE(root.GetCompabilityFlag());
    EXPECT_EQ(root.GetCompabilityMode(), 0);
    EXPECT_EQ(root.SetRegInt("AutoSave", 1), 0);
    EXPECT_EQ(root.GetRegInt("AutoSave"), 1);
    DWORD minutes = 77;
    EXPECT_FALSE(root.GetRegDword("AutoSaveTimeMins", &minutes));
    EXPECT_EQ(minutes, 77u);
    EXPECT_EQ(root.SetRegString("AudioFilePath", "/a|/b|"), 0);
    EXPECT_EQ(root.GetRegString("AudioFilePath"), "/a|/b|");
    EXPECT_EQ(iTirvaneEngine::GetTirvaneRegValueString_S("AudioFilePath", nullptr), "/a|/b|");
    EXPECT_EQ(root.SetImportDouble(1), 0);
    EXPECT_EQ(root.GetImportDouble(), 1);
  }
  CTirvaneEngine root(nullptr, BareParts());
  EXPECT_FALSE(root.GetCompabilityFlag());
  EXPECT_EQ(root.GetDataName("wall"), "wall_Dm");
  const std::string longName(128, 'n');
  EXPECT_EQ(root.GetDataName(longName), MD5Codec(longName) + "_Dm");
}

TEST(EngineRootTest, GalleryCallsUseTheWebServiceSettings) {
  setenv("NO_PROXY", "*", 1);
  CTirvaneEngine root(nullptr, BareParts());
  EXPECT_EQ(root.GetUserSpaces(3), -1);  // no host configured: nothing is sent
  testing_support::LoopbackServer server(200, "2048");
  ASSERT_EQ(root.SetRegString(SettingNames::kWebServiceHost, "127.0.0.1"), 0);
  ASSERT_EQ(root.SetRegDword(SettingNames::kWebServicePort, static_cast<DWORD>(server.Port())), 0);
  EXPECT_EQ(root.GetUserSpaces(3), 2048);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /ForTirvaPhpProject/api/getUserSpaces.php?code=3 ", 0), 0u);
  ASSERT_EQ(root.SetRegString(SettingNames::kWebServicePath, "/gallery/"), 0);
  EXPECT_EQ(root.GenCubeRequest(1, "d", "u", 2, 512),
            "/gallery/swf_add_process.php?user_id=1&description=d&url=u&hotnum=2&imgSize=512");
}

}  // namespace
