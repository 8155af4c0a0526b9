// The COLLADA plug-in: its place in the plug-in manager, the file types it
// claims, and what an import hands to the scene.

#include "DaeTestSupport.h"
#include "api/PluginManager.h"
#include "exchange/DaePlugin.h"
#include "exchange/characters/CallodaPlugin.h"

using namespace dae_test;
using TirvaneEngineAPI::CPluginManager;

namespace {

class OtherPlugin : public TirvaneEngineAPI::CPluginHooksBase {};

}  // namespace

TEST(DaePluginTest, EngineStartPutsTheColladaPluginFirst) {
  std::vector<CPluginManager::BuiltinFactory> factories = CPluginManager::RegisteredBuiltinFactories();
  factories.push_back({0, false, [](TirvaneEngineAPI::iTirvaneEngine*) {
                         return CPluginManager::PluginList{new OtherPlugin()};
                       }});
  CPluginManager manager(Engine(), factories);
  manager.InitPlugins(testing_support::TestTempDir() + "no-plugins/");
  // The COLLADA plug-in, the other one and the character plug-in.
  ASSERT_EQ(manager.GetPluginList().size(), 3u);
  EXPECT_EQ(manager.GetPluginList()[0]->GetFileExt(), ".dae");
  EXPECT_EQ(manager.GetPluginList()[2].get(), GetCallodaPlugin());
  EXPECT_EQ(manager.GetPluginList()[0].get(), GetDaePlugin());

  // Loading and saving match the extension in any letter case.
  const std::string dir = testing_support::MakeTempSubdir("plugin-ext");
  testing_support::WriteFileBytes(dir + "model.DAE", testing_support::ReadFileBytes(TestData("triangles.dae")));
  RecordingScene scene;
  EXPECT_NE(manager.TryLoadFile(dir + "model.DAE", nullptr, &scene).get(), nullptr);
  EXPECT_EQ(manager.TrySaveFile(scene, dir + "out.dae"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "out.dae"));
  EXPECT_EQ(manager.TrySaveFile(scene, dir + "out.DAE"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "out.DAE"));
}

TEST(DaePluginTest, ImportsHandTheStartViewAndSwitchToTheScene) {
  CDaePlugin plugin(Engine());
  RecordingScene scene;
  scene.GetRenderingParam().SimpleEnv = 0;

  ref_pointer<SGNode> root = plugin.LoadFile(TestData("own_export.dae"), nullptr, &scene);
  ASSERT_NE(root.get(), nullptr);
  EXPECT_EQ(scene.startViews, 1);
  EXPECT_EQ(scene.eye, VERTEX3D(0, -10, 2));
  EXPECT_EQ(scene.fov, 45.0f);
  EXPECT_EQ(scene.GetRenderingParam().SimpleEnv, 1);

  // A failed import leaves the scene as it was and says why.
  const std::string bad = testing_support::MakeTempSubdir("plugin-bad") + "bad.dae";
  testing_support::WriteFileBytes(bad, "<COLLADA><library_geometries>");
  scene.GetRenderingParam().SimpleEnv = 7;
  EXPECT_EQ(plugin.LoadFile(bad, nullptr, &scene).get(), nullptr);
  EXPECT_EQ(scene.GetRenderingParam().SimpleEnv, 7);
  EXPECT_EQ(scene.startViews, 1);
  EXPECT_NE(plugin.GetLastError().find("bad.dae"), std::string::npos);

  // Without a camera technique the start view stays; the switch is written.
  EXPECT_NE(plugin.LoadFile(TestData("triangles.dae"), nullptr, &scene).get(), nullptr);
  EXPECT_EQ(scene.startViews, 1);
  EXPECT_EQ(scene.GetRenderingParam().SimpleEnv, 0);
  EXPECT_TRUE(plugin.GetLastError().empty());

  // A document without a scene loads, with no tree.
  scene.GetRenderingParam().SimpleEnv = 7;
  EXPECT_EQ(plugin.LoadFile(TestData("no_scene.dae"), nullptr, &scene).get(), nullptr);
  EXPECT_TRUE(plugin.GetLastError().empty());
  EXPECT_EQ(scene.GetRenderingParam().SimpleEnv, 0);
}
