#include "api/PluginManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <string>

#include "api/MockPlugin.h"
#include "engine/testing/TestSupport.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace TirvaneEngineAPI {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;


// The manager only passes viewer and render state on; these stand-ins are
// never used as objects.
struct Targets {
  FakeScene scene;
  alignas(64) unsigned char storage[2][64] = {};
  ISceneViewer& viewer = *reinterpret_cast<ISceneViewer*>(storage[0]);
  IShaderState& state = *reinterpret_cast<IShaderState*>(storage[1]);
};

class PluginManagerTest : public ::testing::Test {
 protected:
  // Adds a mock with the given extension and returns it (the manager holds it).
  template <template <class> class Strictness = NiceMock>
  Strictness<MockPlugin>* Add(const std::string& ext = "") {
    auto* p = new Strictness<MockPlugin>(ext);
    manager.AddPlugin(p);
    return p;
  }
  CPluginManager manager{nullptr, {}};
  Targets t;
};

TEST_F(PluginManagerTest, RenderHooksReachEveryPluginInListOrder) {
  using Hook = void (CPluginManager::*)(IScene&, IShaderState&, bool);
  using Expect = void (*)(MockPlugin&, Targets&, bool);
  struct Case {
    Hook hook;
    Expect expect;
  };
  const Case cases[] = {
      {&CPluginManager::DoRender, [](MockPlugin& p, Targets& t, bool o) { EXPECT_CALL(p, DoRender(_, _, o)); }},
      {&CPluginManager::DoRenderChannel,
       [](MockPlugin& p, Targets& t, bool o) { EXPECT_CALL(p, DoRenderChannel(_, _, o)); }},
      {&CPluginManager::DoRenderFast, [](MockPlugin& p, Targets& t, bool o) { EXPECT_CALL(p, DoRenderFast(_, _, o)); }},
      {&CPluginManager::DoRenderDepth,
       [](MockPlugin& p, Targets& t, bool o) { EXPECT_CALL(p, DoRenderDepth(_, _, o)); }},
  };
  for (const Case& c : cases) {
    CPluginManager m(nullptr, {});
    auto* a = new StrictMock<MockPlugin>;
    auto* b = new StrictMock<MockPlugin>;
    m.AddPlugin(a);
    m.AddPlugin(b);
    {
      InSequence order;
      c.expect(*a, t, true);
      c.expect(*b, t, true);
      c.expect(*a, t, false);
      c.expect(*b, t, false);
    }
    (m.*c.hook)(t.scene, t.state, true);
    (m.*c.hook)(t.scene, t.state, false);
  }
}

TEST_F(PluginManagerTest, MenuAndSceneHooksReachEveryPluginInListOrder) {
  auto* a = Add<StrictMock>();
  auto* b = Add<StrictMock>();
  HMENU popup = reinterpret_cast<HMENU>(t.storage[0]);
  {
    InSequence order;
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, OnCreateRBMenuNoSel(popup, _, _));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, OnCreateRBMenuOnObjSel(popup, _, _));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, OnCreateRBMenuOnDirectSel(popup, _, _));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, DrawInfo(_, _));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, Update(_, _));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, OnSceneClear(&t.scene));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, OnRegistSerializer(&t.scene));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, OnRegistObjMan(&t.scene));
    for (MockPlugin* p : {a, b}) EXPECT_CALL(*p, OnRegistPicker(_));
  }
  manager.OnCreateRBMenuNoSel(popup, t.viewer, t.scene);
  manager.OnCreateRBMenuOnObjSel(popup, t.viewer, t.scene);
  manager.OnCreateRBMenuOnDirectSel(popup, t.viewer, t.scene);
  manager.DrawInfo(t.viewer, t.scene);
  manager.Update(t.viewer, t.scene);
  manager.OnSceneClear(&t.scene);
  manager.OnRegistSerializer(&t.scene);
  manager.OnRegistObjMan(&t.scene);
  manager.OnRegistPicker(t.viewer);
}

TEST_F(PluginManagerTest, ChangeNoticesOfTheObservedSubjectReachEveryPlugin) {
  auto* a = Add<StrictMock>();
  auto* b = Add<StrictMock>();
  CObserveObj other;  // not a scene: the plug-ins get null
  InSequence order;
  EXPECT_CALL(*a, OnChange(0x80u, &t.scene));
  EXPECT_CALL(*b, OnChange(0x80u, &t.scene));
  EXPECT_CALL(*a, OnChange(0x20u, nullptr));
  EXPECT_CALL(*b, OnChange(0x20u, nullptr));
  t.scene.AddObserver(&manager);
  t.scene.Notify(0x80);
  other.AddObserver(&manager);
  other.Notify(0x20);
}

TEST_F(PluginManagerTest, RouteCommandAndMessageStopAtTheFirstTaker) {
  auto* a = Add<StrictMock>();
  auto* b = Add<StrictMock>();
  auto* c = Add<StrictMock>();
  MSG msg;
  InSequence order;
  EXPECT_CALL(*a, RouteCommand(7, 9, _, _)).WillOnce(Return(false));
  EXPECT_CALL(*b, RouteCommand(7, 9, _, _)).WillOnce(Return(true));
  EXPECT_CALL(*a, RouteMessage(_, _, _)).WillOnce(Return(true));
  EXPECT_CALL(*a, RouteCommand(1, 2, _, _)).WillOnce(Return(false));
  EXPECT_CALL(*b, RouteCommand(1, 2, _, _)).WillOnce(Return(false));
  EXPECT_CALL(*c, RouteCommand(1, 2, _, _)).WillOnce(Return(false));
  EXPECT_TRUE(manager.RouteCommand(7, 9, t.viewer, t.scene));
  EXPECT_TRUE(manager.RouteMessage(msg, t.viewer, t.scene));
  EXPECT_FALSE(manager.RouteCommand(1, 2, t.viewer, t.scene));
}

TEST_F(PluginManagerTest, RouteWndCmdIsOfferedToEveryPlugin) {
  auto* a = Add<StrictMock>();
  auto* b = Add<StrictMock>();
  InSequence order;
  EXPECT_CALL(*a, RouteWndCmd(5, 1, nullptr, _, _)).WillOnce(Return(true));
  EXPECT_CALL(*b, RouteWndCmd(5, 1, nullptr, _, _)).WillOnce(Return(false));
  EXPECT_CALL(*a, RouteWndCmd(6, 1, nullptr, _, _)).WillOnce(Return(false));
  EXPECT_CALL(*b, RouteWndCmd(6, 1, nullptr, _, _)).WillOnce(Return(false));
  EXPECT_TRUE(manager.RouteWndCmd(5, 1, nullptr, t.viewer, t.scene));
  EXPECT_FALSE(manager.RouteWndCmd(6, 1, nullptr, t.viewer, t.scene));
}

TEST_F(PluginManagerTest, LoadGoesToTheFirstPluginWhoseExtensionMatchesInAnyCase) {
  auto* obj = Add(".obj");
  auto* dae = Add(".dae");
  auto* dae2 = Add(".DAE");
  ref_pointer<SGNode> node = new SGNode;
  EXPECT_CALL(*obj, LoadFile(_, _, _)).Times(0);
  EXPECT_CALL(*dae2, LoadFile(_, _, _)).Times(0);
  EXPECT_CALL(*dae, LoadFile("models/House.DAE", nullptr, &t.scene)).WillOnce(Return(node));
  EXPECT_EQ(manager.TryLoadFile("models/House.DAE", nullptr, &t.scene), node);

  // The first match that fails ends the search.
  EXPECT_CALL(*dae, LoadFile("b.dae", nullptr, nullptr)).WillOnce(Return(nullptr));
  EXPECT_EQ(manager.TryLoadFile("b.dae", nullptr, nullptr), nullptr);
  EXPECT_EQ(manager.TryLoadFile("c.kmz", nullptr, nullptr), nullptr);
}

TEST_F(PluginManagerTest, SaveGoesToThePluginWhoseExtensionMatchesInAnyCase) {
  auto* dae = Add(".dae");
  EXPECT_CALL(*dae, SaveFile(_, "out.dae")).WillOnce(Return(0));
  EXPECT_CALL(*dae, SaveFile(_, "out.DAE")).WillOnce(Return(0));
  EXPECT_EQ(manager.TrySaveFile(t.scene, "out.dae"), 0);
  EXPECT_EQ(manager.TrySaveFile(t.scene, "out.DAE"), 0);
  EXPECT_EQ(manager.TrySaveFile(t.scene, "out.obj"), E_FAIL);
}

// A plug-in that names no extension claims no file: a path without one is
// not "saved" by it with a success that wrote nothing.
TEST_F(PluginManagerTest, APluginWithoutExtensionClaimsNoFile) {
  auto* none = Add("");
  EXPECT_CALL(*none, SaveFile(_, _)).Times(0);
  EXPECT_CALL(*none, LoadFile(_, _, _)).Times(0);
  EXPECT_EQ(manager.TrySaveFile(t.scene, "folder/scene"), E_FAIL);
  EXPECT_EQ(manager.TryLoadFile("folder/scene", nullptr, nullptr), nullptr);
}

TEST(PluginInterfaceTest, OwnBodiesOfTheFileSlots) {
  struct Bare : NiceMock<MockPlugin> {
    std::string Ext() { return iPlugin::GetFileExt(); }
    ref_pointer<SGNode> Load() { return iPlugin::LoadFile("x", nullptr, nullptr); }
    HRESULT Save(IScene& s) { return iPlugin::SaveFile(s, "x"); }
  };
  Targets t;
  Bare p;
  EXPECT_EQ(p.Ext(), "");
  EXPECT_EQ(p.Load(), nullptr);
  EXPECT_EQ(p.Save(t.scene), 0);
}

TEST(PluginManagerInitTest, BuiltinFactoriesRunByOrderAndPlaceTheirPlugins) {
  std::vector<std::string> made;
  ref_pointer<iPlugin> dae = new NiceMock<MockPlugin>(".dae");
  ref_pointer<iPlugin> character = new NiceMock<MockPlugin>;
  iTirvaneEngine* engine = reinterpret_cast<iTirvaneEngine*>(&made);
  // Registered in the opposite order on purpose.
  std::vector<CPluginManager::BuiltinFactory> factories = {
      {2, true, [&](iTirvaneEngine* e) {
         EXPECT_EQ(e, engine);
         made.push_back("dae");
         return CPluginManager::PluginList{dae};
       }},
      {1, false, [&](iTirvaneEngine*) {
         made.push_back("character");
         return CPluginManager::PluginList{character, nullptr};
       }},
  };
  CPluginManager m(engine, factories);
  m.InitPlugins(testing_support::MakeTempSubdir("no-plugins") + "missing/");
  EXPECT_EQ(made, (std::vector<std::string>{"character", "dae"}));
  ASSERT_EQ(m.GetPluginList().size(), 2u);
  EXPECT_EQ(m.GetPluginList()[0], dae);
  EXPECT_EQ(m.GetPluginList()[1], character);
  EXPECT_EQ(m.GetPluginFileCount(), 0);
}

TEST(PluginManagerInitTest, PluginFolderFilesAreOnlyCounted) {
  const std::string folder = testing_support::MakeTempSubdir("Plugins");
  for (const char* name : {"a.so", "b.dll", "readme.txt"}) std::ofstream(folder + name) << "x";
  std::filesystem::create_directory(folder + "sub");
  CPluginManager m(nullptr, {});
  m.InitPlugins(folder);
  EXPECT_EQ(m.GetPluginFileCount(), 3);
  EXPECT_TRUE(m.GetPluginList().empty());
}

}  // namespace
}  // namespace TirvaneEngineAPI
