// The character plug-in's menu, commands and registration, through the
// plug-in interface as the programs call it.

#include "exchange/characters/CallodaPlugin.h"

#include <gtest/gtest.h>

#include "foundation/core/ChangeFlags.h"

#include "TestSupport.h"
#include "api/EngineRoot.h"
#include "api/SceneViewerStub.h"
#include "document/SceneData.h"
#include "exchange/characters/CallodaMeshEditing.h"
#include "exchange/characters/CharacterTestFixture.h"
#include "foundation/core/MemManager.h"
#include "foundation/system/Settings.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/NativeMenu.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/OperaEngineStub.h"

namespace {

class SelectingOpera : public testing_support::OperaEngineStub {
 public:
  AttachmentMap GetSelectedAttatchments() override { return selection; }
  void AddObject(ref_pointer<OperateableObject> object) override { added.push_back(object); }
  bool RegisterPicker(ref_pointer<TirvaneEngineAPI::OperateablePicker> picker) override {
    pickers.push_back(picker);
    return true;
  }
  AttachmentMap selection;
  std::vector<ref_pointer<OperateableObject>> added;
  std::vector<ref_pointer<TirvaneEngineAPI::OperateablePicker>> pickers;
};

class Viewer : public SceneViewerStub {
 public:
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override { return &opera; }
  float GetElapsedTime() override { return elapsed; }
  SelectingOpera opera;
  float elapsed = 0.0f;
};

class CharacterPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    plugin->OnRegistObjMan(scene.get());
    plugin->OnRegistSerializer(scene.get());
    for (int i = 0; i < 2; ++i) {
      ref_pointer<CCallodaMesh> c = new CCallodaMesh();
      c->clips = DefaultClipTable();
      c->clips[0].name = "交谈走";  // only whole names are translated
      characters.push_back(c);
      viewer.opera.selection.emplace(ATT_CHARACTER, c.get());
    }
    path = testing_support::MakeTempSubdir("plugin") + "walker.dae";
    CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), path);
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<CCallodaPlugin> plugin = new CCallodaPlugin(nullptr);
  ref_pointer<SceneData> scene;
  Viewer viewer;
  std::vector<ref_pointer<CCallodaMesh>> characters;
  std::string path;
};

TEST_F(CharacterPlugin, TheMenuListsTheFirstCharactersClipsLastOnTopAndACommandSwitchesEverySelected) {
  NativeMenu menu;
  menu.items.push_back({1, "Delete", true});
  plugin->OnCreateRBMenuOnObjSel(&menu, viewer, *scene);
  ASSERT_EQ(menu.items.size(), 4u);
  EXPECT_EQ(menu.items[0].text, "跑步");
  EXPECT_EQ(menu.items[0].id, CCallodaPlugin::kFirstClip + 2);
  EXPECT_EQ(menu.items[2].text, "交谈走");
  EXPECT_EQ(menu.items[3].text, "Delete") << "the menu's own items stay below";

  // The switch is a change of the scene (the clip is saved with it).
  struct Recorder : CObserver {
    void OnChange(DWORD flags) override { seen |= flags; }
    DWORD seen = 0;
  } recorder;
  scene->AddObserver(&recorder);
  EXPECT_TRUE(plugin->RouteCommand(CCallodaPlugin::kFirstClip + 1, 0, viewer, *scene));
  EXPECT_NE(recorder.seen & SceneChange::kTracks, 0u);
  scene->RemoveObserver(&recorder);
  for (const auto& c : characters) {
    EXPECT_EQ(c->currentClip.name, "走动");
    EXPECT_FLOAT_EQ(c->currentClip.end, 15.35f);
  }
  // A clip past a character's table leaves it as it is; ids past the 17 are
  // not the plug-in's.
  EXPECT_TRUE(plugin->RouteCommand(CCallodaPlugin::kFirstClip + 16, 0, viewer, *scene));
  EXPECT_EQ(characters[0]->currentClip.name, "走动");
  EXPECT_FALSE(plugin->RouteCommand(CCallodaPlugin::kFirstClip + 17, 0, viewer, *scene));
  EXPECT_FALSE(plugin->RouteCommand(40002, 0, viewer, *scene));
}

TEST_F(CharacterPlugin, InEnglishTheLoadersClipNamesAreTranslatedWhole) {
  CTirvaneEngine::Parts parts;
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
  CTirvaneEngine root(nullptr, parts);
  CSettingsStore::Instance().SetRegString(SettingNames::kLanguage, "English");
  ref_pointer<CCallodaPlugin> english = new CCallodaPlugin(&root);
  NativeMenu menu;
  english->OnCreateRBMenuOnObjSel(&menu, viewer, *scene);
  CSettingsStore::Instance().SetRegString(SettingNames::kLanguage, "");
  ASSERT_EQ(menu.items.size(), 3u);
  EXPECT_EQ(menu.items[0].text, "Run");
  EXPECT_EQ(menu.items[1].text, "Walk");
  EXPECT_EQ(menu.items[2].text, "交谈走") << "a name that only begins with one stays";
}

TEST_F(CharacterPlugin, TheAddCommandLoadsTheChosenFileAndHandsTheCharacterOverForPlacing) {
  std::string asked;
  OpenFileHandler before = SetOpenFileHandler([&](const std::string& filter, const std::string& pattern, std::string& out) {
    asked = filter + "|" + pattern;
    out = path;
    return true;
  });
  EXPECT_TRUE(plugin->RouteCommand(CCallodaPlugin::kAddCharacter, 0, viewer, *scene));
  EXPECT_EQ(asked, "骨骼动画文件(.dae)|*.dae");
  ASSERT_EQ(viewer.opera.added.size(), 1u);
  auto* handle = dynamic_cast<CCallodaMeshOpera*>(viewer.opera.added[0].get());
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->GetMesh()->joints.size(), 5u);

  // A cancelled dialog adds nothing; a refused document adds nothing and
  // says why.
  SetOpenFileHandler([](const std::string&, const std::string&, std::string&) { return false; });
  EXPECT_TRUE(plugin->RouteCommand(CCallodaPlugin::kAddCharacter, 0, viewer, *scene));
  std::vector<std::string> messages;
  MessageBoxHandler boxes = SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
    messages.push_back(text);
    return 1;
  });
  EXPECT_FALSE(plugin->AddCharacterFromFile(path + ".missing", viewer, *scene));
  EXPECT_EQ(viewer.opera.added.size(), 1u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(".missing"), std::string::npos);
  SetMessageBoxHandler(boxes);
  SetOpenFileHandler(before);
}

TEST_F(CharacterPlugin, EveryPlacedInstanceAdvancesWithTheViewersTime) {
  ref_pointer<SGNode> a = new SGNode(), b = new SGNode();
  scene->GetRoot()->AddChild(a.get());
  scene->GetRoot()->AddChild(b.get());
  ref_pointer<CCallodaMesh> c = characters[0];
  c->phase = 0.0f;
  c->joints.resize(1);
  c->joints[0].keys = {{0.0f, std::make_shared<std::vector<float>>(16, 0.0f), 16, 0},
                       {10.0f, std::make_shared<std::vector<float>>(16, 0.0f), 16, 0}};
  c->MergeKeys();
  a->Attatch(c.get(), scene.get());
  b->Attatch(c.get(), scene.get());
  viewer.elapsed = 3.0f;
  plugin->Update(viewer, *scene);
  EXPECT_FLOAT_EQ(c->currentTime, 3.0f);
  plugin->OnRegistPicker(viewer);
  EXPECT_EQ(viewer.opera.pickers.size(), 1u);
}

}  // namespace
