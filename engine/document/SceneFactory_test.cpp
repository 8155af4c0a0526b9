#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/EngineRoot.h"
#include "api/MockPlugin.h"
#include "api/Plugin.h"
#include "document/SceneData.h"
#include "document/SceneTestFixtures.h"
#include "objects/SceneObjectManagers.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "TestSupport.h"

using namespace TirvaneEngineAPI;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;

namespace {


class PluginSerializer : public ISerializer {
 public:
  PluginSerializer() : ISerializer(_GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}) {}
  void Load(IFile*) override {}
  void Save(IFile*) override {}
};

}  // namespace

TEST(SceneFactoryTest, RootCreatesSceneWithBuiltInObserversPluginPartsAndBuiltInManagers) {
  std::vector<std::string> calls;
  ref_pointer<TirvaneEngineAPI::IObjectManager> pluginLights, pluginCharacters;
  auto* plugin = new NiceMock<MockPlugin>();
  ON_CALL(*plugin, OnRegistSerializer(_)).WillByDefault(Invoke([&](IScene* scene) {
    calls.push_back("serializer");
    scene->AddSerializer(new PluginSerializer());
  }));
  ON_CALL(*plugin, OnRegistObjMan(_)).WillByDefault(Invoke([&](IScene* scene) {
    calls.push_back("managers");
    pluginLights = new CLightSourceControl(*scene);
    pluginCharacters = new CObjectManagerBase(*scene, ATT_CHARACTER);
    scene->AddObjectManager(pluginLights);
    scene->AddObjectManager(pluginCharacters);
  }));
  ref_pointer<iPlugin> held(plugin);

  CTirvaneEngine::Parts parts;
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-such-folder/";
  parts.factories = RegisteredEngineFactories();
  parts.plugins = {{0, false, [&](iTirvaneEngine*) { return CPluginManager::PluginList{held}; }}};
  CTirvaneEngine root(nullptr, parts);

  ref_pointer<IScene> scene = root.CreateScene(nullptr);
  auto* data = dynamic_cast<SceneData*>(scene.get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"serializer", "managers"}));
  ASSERT_EQ(data->GetSerializers().size(), 3u);
  EXPECT_NE(dynamic_cast<PluginSerializer*>(data->GetSerializers()[2].get()), nullptr);
  // The built-in light manager replaces the plug-in's; the character one stays.
  EXPECT_NE(data->GetObjectManager(ATT_LIGHT), pluginLights);
  EXPECT_EQ(data->GetObjectManager(ATT_CHARACTER), pluginCharacters);

  const auto& observers = data->GetObservers();
  ASSERT_GE(observers.size(), 5u);
  EXPECT_EQ(observers[0], static_cast<CObserver*>(data->GetTextureManager()));
  EXPECT_EQ(observers[4], static_cast<CObserver*>(root.GetPluginManager()));
}
