// Page and animation-set files: round trips, their first bytes, wrong-file
// handling and name uniquifying.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "document/SceneTabs.h"
#include "document/SceneTestFixtures.h"
#include "engine/testing/TestSupport.h"
#include "platform/MessageBox.h"
#include "scenegraph/AnimationSet.h"

using namespace scene_test;

namespace {

class PageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempSubdir("pages");
    previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      messages.push_back(caption + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(previous); }

  std::string dir;
  std::vector<std::string> messages;
  MessageBoxHandler previous;
};

bool Exists(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0;
}

}  // namespace

TEST_F(PageFilesTest, PageFilesRoundTripAndEveryImportAddsALoadedPage) {
  auto scene = NewScene();
  RenderingParam record;
  record.CameraEye = VERTEX3D(3, 4, 5);
  record.SunBrightness = 0.25f;
  record.GroundHeight = -7.0f;
  scene->ExportPage(&record, dir + "view.pag");
  const std::string bytes = testing_support::ReadFileBytes(dir + "view.pag");
  ASSERT_GE(bytes.size(), 14u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x02\x00", 2));

  for (int i = 0; i < 2; ++i) {
    RenderingParam read = scene->ImportPage(dir + "view.pag");
    EXPECT_TRUE(read.IsPageSame(record, 0.0f));
    ExpectNear(read.CameraEye, 3, 4, 5);
    EXPECT_EQ(read.GroundHeight, -7.0f);
  }
  auto& pages = scene->GetSceneTabManager()->Scenes();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]->m_Name, "Loaded page");
  EXPECT_EQ(pages[1]->m_Name, "Loaded page");
  EXPECT_EQ(scene->LoadRenderingParam(dir + "view.pag").SunBrightness, 0.25f);
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PageFilesTest, AnimationSetsRoundTripWithUniqueNames) {
  auto scene = NewScene();
  ref_pointer<CAnimationSet> set = new CAnimationSet(scene.get());
  set->SetName("walk");
  set->SetLength(4000);
  scene->SaveAnimationSet(set.get(), dir + "walk.ani");
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "walk.ani").substr(0, 2), std::string("\x0d\x00", 2));

  const int before = scene->GetAnimationManager()->GetAnimationCount();
  for (int i = 0; i < 3; ++i) scene->LoadAnimationSet(dir + "walk.ani");
  EXPECT_EQ(scene->GetAnimationManager()->GetAnimationCount(), before + 3);
  for (const char* name : {"walk", "walk_", "walk__"}) {
    auto* found = scene->GetAnimationManager()->FindAnimation(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->GetLength(), 4000u);
  }

  scene->SaveAnimationSet(nullptr, dir + "none.ani");
  EXPECT_FALSE(Exists(dir + "none.ani"));
}

TEST_F(PageFilesTest, WrongOrMissingFilesShowTheMessageAndChangeNothing) {
  auto scene = NewScene();
  ref_pointer<CAnimationSet> set = new CAnimationSet(scene.get());
  set->SetName("fly");
  scene->SaveAnimationSet(set.get(), dir + "fly.ani");
  RenderingParam record;
  scene->ExportPage(&record, dir + "p.pag");
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "empty.pag", ""));
  const int animations = scene->GetAnimationManager()->GetAnimationCount();

  struct Case {
    const char* file;
    bool asPage;
  };
  for (Case c : {Case{"fly.ani", true}, Case{"empty.pag", true}, Case{"absent.pag", true}, Case{"p.pag", false},
                 Case{"absent.ani", false}}) {
    SCOPED_TRACE(c.file);
    messages.clear();
    if (c.asPage) {
      RenderingParam read = scene->ImportPage(dir + c.file);
      EXPECT_TRUE(read.IsPageSame(RenderingParam(), 0.0f));
    } else {
      scene->LoadAnimationSet(dir + c.file);
    }
    EXPECT_EQ(messages, std::vector<std::string>{"Import Failed.: File type not supported."});
  }
  EXPECT_TRUE(scene->GetSceneTabManager()->Scenes().empty());
  EXPECT_EQ(scene->GetAnimationManager()->GetAnimationCount(), animations);
}
