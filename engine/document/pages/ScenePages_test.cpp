// Page and animation-set files: round trips, their first bytes, wrong-file
// handling and name uniquifying.

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "document/stream/MemoryDataFile.h"
#include "document/pages/SceneTabs.h"
#include "document/datablocks/SerializeBlockAnimation.h"
#include "document/datablocks/SerializeBlockRenderParams.h"
#include "document/SceneTestFixtures.h"
#include "engine/testing/FileSizeLimit.h"
#include "engine/testing/TestSupport.h"
#include "platform/MessageBox.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/KeyFrame.h"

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
  // The file is the scene file's rendering-parameter block on its own.
  FileSerializer::MemoryDataFile block;
  FileSerializer::CSerializeBlockRenderParams(&record, 2).Save(&block);
  EXPECT_EQ(bytes, std::string(block.Bytes().begin(), block.Bytes().end()));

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
  const std::string bytes = testing_support::ReadFileBytes(dir + "walk.ani");
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x0d\x00", 2));
  // The file is the scene file's animation block on its own.
  FileSerializer::MemoryDataFile block;
  FileSerializer::CSerializeBlockAnimation(*set).Save(&block);
  EXPECT_EQ(bytes, std::string(block.Bytes().begin(), block.Bytes().end()));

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

  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "short.pag", "\x02"));
  ASSERT_EQ(mkdir((dir + "folder.pag").c_str(), 0755), 0);

  // The message names the file and why it is none of the kind asked for.
  struct Case {
    const char* file;
    bool asPage;
    const char* why;
  };
  for (Case c : {Case{"fly.ani", true, "it holds no page"}, Case{"empty.pag", true, "the file is empty"},
                 Case{"short.pag", true, "the file is too short"},
                 Case{"absent.pag", true, "No such file or directory"},
                 Case{"folder.pag", true, "it is a folder"}, Case{"p.pag", false, "it holds no animation set"},
                 Case{"absent.ani", false, "No such file or directory"}}) {
    SCOPED_TRACE(c.file);
    messages.clear();
    if (c.asPage) {
      RenderingParam read = scene->ImportPage(dir + c.file);
      EXPECT_TRUE(read.IsPageSame(RenderingParam(), 0.0f));
    } else {
      scene->LoadAnimationSet(dir + c.file);
    }
    EXPECT_EQ(messages, std::vector<std::string>{"Import Failed.: File type not supported.\n" + dir + c.file + ": " +
                                                 c.why + "."});
  }
  EXPECT_TRUE(scene->GetSceneTabManager()->Scenes().empty());
  EXPECT_EQ(scene->GetAnimationManager()->GetAnimationCount(), animations);
}

// Keys whose numbers are no numbers, or whose time is past what the time
// line counts, are left out of the set read back; the others stay.
TEST_F(PageFilesTest, KeysThatCannotBePlayedAreLeftOutOfAReadSet) {
  auto scene = NewScene();
  ref_pointer<CAnimationSet> set = new CAnimationSet(scene.get());
  set->SetName("fly");
  const float nan = std::nanf(""), inf = INFINITY;
  const auto view = [&](uint32_t time, VERTEX3D eye, float fov) {
    ref_pointer<KeyFrameView> key = new KeyFrameView;
    key->m_Time = time, key->m_Eye = eye, key->m_Center = VERTEX3D(0, 0, 0), key->m_Up = VERTEX3D(0, 0, 1);
    key->m_Fov = fov;
    set->AddKeyFrame(key.get());
  };
  view(0, VERTEX3D(1, 2, 3), 40.0f);
  view(1000, VERTEX3D(nan, 2, 3), 40.0f);
  view(2000, VERTEX3D(1, 2, 3), inf);
  view(0x90000000u, VERTEX3D(1, 2, 3), 40.0f);
  ref_pointer<KeyFrameSunParam> sun = new KeyFrameSunParam;
  sun->m_Time = 3000;
  sun->m_Values[KeyFrameSunParam::kSunTime] = nan;
  set->AddKeyFrame(sun.get());
  ref_pointer<KeyFrameSunParam> goodSun = new KeyFrameSunParam;
  goodSun->m_Time = 4000;
  set->AddKeyFrame(goodSun.get());
  ASSERT_EQ(set->GetKeyFrames().size(), 6u);
  scene->SaveAnimationSet(set.get(), dir + "fly.ani");

  testing::internal::CaptureStdout();
  scene->LoadAnimationSet(dir + "fly.ani");
  const std::string printed = testing::internal::GetCapturedStdout();
  auto* read = scene->GetAnimationManager()->FindAnimation("fly");
  ASSERT_NE(read, nullptr);
  std::vector<uint32_t> times;
  for (auto& key : read->GetKeyFrames()) times.push_back(key->m_Time);
  std::sort(times.begin(), times.end());
  EXPECT_EQ(times, (std::vector<uint32_t>{0, 4000}));
  EXPECT_NE(printed.find("1000 ms"), std::string::npos) << printed;
  EXPECT_EQ(read->GetLength(), 4000u) << "a stored length past the time line is the keys' own";
  EXPECT_TRUE(messages.empty());
}

// A file that starts right but is cut or damaged inside: the block reader's
// error reaches the caller, and the scene gets no page and no set.
TEST_F(PageFilesTest, DamagedFilesReachTheCallerAsTheReadersErrorAndAddNothing) {
  auto scene = NewScene();
  RenderingParam record;
  scene->ExportPage(&record, dir + "p.pag");
  ref_pointer<CAnimationSet> set = new CAnimationSet(scene.get());
  set->SetName("fly");
  scene->SaveAnimationSet(set.get(), dir + "fly.ani");
  const std::string page = testing_support::ReadFileBytes(dir + "p.pag");
  const std::string animation = testing_support::ReadFileBytes(dir + "fly.ani");
  std::string longName = animation;
  longName[4] = '\x7f';  // the name's length (after ids 13 and 1431) claims more than the file holds
  const int animations = scene->GetAnimationManager()->GetAnimationCount();
  struct Case {
    const char* what;
    std::string bytes;
    bool asPage;
  };
  for (const Case& c : {Case{"page cut", page.substr(0, page.size() / 2), true},
                        Case{"page without trailer", page.substr(0, page.size() - 3), true},
                        Case{"set cut", animation.substr(0, animation.size() - 5), false},
                        Case{"set name too long", longName, false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testing_support::WriteFileBytes(dir + "damaged", c.bytes));
    if (c.asPage) {
      EXPECT_THROW(scene->ImportPage(dir + "damaged"), const char*);
    } else {
      EXPECT_THROW(scene->LoadAnimationSet(dir + "damaged"), const char*);
    }
  }
  EXPECT_TRUE(scene->GetSceneTabManager()->Scenes().empty());
  EXPECT_EQ(scene->GetAnimationManager()->GetAnimationCount(), animations);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PageFilesTest, SavesRemoveTheTemporariesOfKilledSavesAndKeepTheFilesPermissions) {
  auto scene = NewScene();
  RenderingParam record;
  scene->ExportPage(&record, dir + "view.pag");
  ASSERT_EQ(chmod((dir + "view.pag").c_str(), 0600), 0);
  // What a save killed halfway leaves beside the page file: no process holds it.
  const std::string stale = dir + "view.pag.saving-AbC123";
  testing_support::WriteFileBytes(stale, "half");
  ASSERT_TRUE(Exists(stale));

  record.SunBrightness = 0.5f;
  scene->ExportPage(&record, dir + "view.pag");
  EXPECT_FALSE(Exists(stale));
  EXPECT_EQ(scene->LoadRenderingParam(dir + "view.pag").SunBrightness, 0.5f);
  struct stat s {};
  ASSERT_EQ(stat((dir + "view.pag").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
}

// A page or an animation set that cannot be written leaves the earlier file
// and its cause for the caller's message; the next export that works clears it.
TEST_F(PageFilesTest, AFailedExportOfAPageOrAnAnimationSetKeepsTheEarlierFileAndItsCause) {
  auto scene = NewScene();
  RenderingParam record;
  record.SunBrightness = 0.25f;
  scene->ExportPage(&record, dir + "view.pag");
  ASSERT_TRUE(scene->GetSaveFailure().empty());
  const std::string good = testing_support::ReadFileBytes(dir + "view.pag");
  record.SunBrightness = 0.75f;
  struct Case {
    std::string path;
    long long limit;
    const char* cause;
  };
  for (const Case& c : {Case{dir + "view.pag", 4, "File too large"},
                        Case{dir + "no/such/folder/view.pag", -1, "No such file or directory"}}) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStdout();
    {
      testing_support::FileSizeLimit limit(c.limit);
      scene->ExportPage(&record, c.path);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene->GetSaveFailure(), c.cause);
    EXPECT_NE(printed.find(c.path), std::string::npos) << printed;
  }
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "view.pag"), good);
  EXPECT_TRUE(messages.empty());
  scene->ExportPage(&record, dir + "view.pag");
  EXPECT_TRUE(scene->GetSaveFailure().empty());
  EXPECT_EQ(scene->LoadRenderingParam(dir + "view.pag").SunBrightness, 0.75f);

  // An animation set's export the same way.
  ref_pointer<CAnimationSet> set = new CAnimationSet(scene.get());
  set->SetName("fly");
  scene->SaveAnimationSet(set.get(), dir + "fly.ani");
  ASSERT_TRUE(scene->GetSaveFailure().empty());
  const std::string goodSet = testing_support::ReadFileBytes(dir + "fly.ani");
  set->SetName("a much longer name than the one on the disk");
  testing::internal::CaptureStdout();
  {
    testing_support::FileSizeLimit limit(4);
    scene->SaveAnimationSet(set.get(), dir + "fly.ani");
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(scene->GetSaveFailure(), "File too large");
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "fly.ani"), goodSet);
  scene->SaveAnimationSet(set.get(), dir + "fly.ani");
  EXPECT_TRUE(scene->GetSaveFailure().empty());
}
