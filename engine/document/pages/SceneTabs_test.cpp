// Pages: the list, the one-second switch driven by a fake clock, and their
// stored form.

#include <algorithm>

#include <gtest/gtest.h>

#include "api/SceneViewerStub.h"
#include "document/stream/MemoryDataFile.h"
#include "document/pages/SceneTabs.h"
#include "document/SceneTestFixtures.h"
#include "document/stream/SerializeBlock.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/Observer.h"

using namespace scene_test;
using FileSerializer::MemoryDataFile;

namespace {

class RecordingCamera : public CameraControlStub {
 public:
  void SetView(VERTEX3D* eye, VERTEX3D*, VERTEX3D*) override { m_Eye = *eye; }
  VERTEX3D m_Eye;
};

class PageViewer : public SceneViewerStub {
 public:
  explicit PageViewer(TirvaneEngineAPI::IScene* scene) : m_Scene(scene) {}
  IScene* GetScene() override { return m_Scene; }
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return &m_Camera; }
  TirvaneEngineAPI::IScene* m_Scene;
  RecordingCamera m_Camera;
};

class ChangeCounter : public CObserver {
 public:
  void OnChange(DWORD flags) override { m_Flags.push_back(flags); }
  int Count(DWORD flags) const { return int(std::count(m_Flags.begin(), m_Flags.end(), flags)); }
  std::vector<DWORD> m_Flags;
};

RenderingParam Page(VERTEX3D eye, float fov) {
  RenderingParam p;
  p.CameraEye = eye;
  p.FieldOfView = fov;
  return p;
}

// Days of uptime: a float clock would step by 1/16 s here.
constexpr double kLongUptime = 1.0e6;

}  // namespace

TEST(SceneTabs, SwitchBlendsLinearlyOverOneSecondAndEndsOneStepLater) {
  auto scene = NewScene();
  CSceneTabManager& tabs = *scene->GetSceneTabManager();
  double now = kLongUptime;
  tabs.SetClock([&] { return now; });
  RenderingParam a = Page({0, 100, 0}, 30.0f), b = Page({100, 100, 40}, 50.0f);
  tabs.AddScene("front", a);
  tabs.AddScene("side", b);
  tabs.AddScene("spare", b);
  tabs.Scenes()[1]->m_Name = "garden side";
  tabs.DeleteScene(2);
  ASSERT_EQ(tabs.Scenes().size(), 2u);
  EXPECT_EQ(tabs.Scenes()[1]->m_Name, "garden side");

  PageViewer viewer(scene.get());
  scene->GetRenderingParam().SetPageParam(a);
  tabs.StopToggle();
  tabs.SetRenderParam(scene->GetRenderingParam());
  tabs.StartToggle();
  struct Step {
    double at;
    float t;
  };
  for (Step step : {Step{0.0, 0.0f}, Step{0.5, 0.5f}, Step{1.0, 1.0f}}) {
    SCOPED_TRACE(step.at);
    now = kLongUptime + step.at;
    EXPECT_EQ(tabs.UpdateSceneToggle(1u, viewer), 0);
    EXPECT_TRUE(tabs.IsToggling());
    const RenderingParam& shown = scene->GetRenderingParam();
    EXPECT_FLOAT_EQ(shown.CameraEye.x, 100.0f * step.t);
    EXPECT_FLOAT_EQ(shown.CameraEye.z, 40.0f * step.t);
    EXPECT_FLOAT_EQ(shown.FieldOfView, 30.0f + 20.0f * step.t);
    EXPECT_FLOAT_EQ(viewer.m_Camera.m_Eye.x, 100.0f * step.t);
  }
  // The step after the one that landed ends the switch.
  now += 0.01;
  EXPECT_EQ(tabs.UpdateSceneToggle(1u, viewer), 1);
  EXPECT_FALSE(tabs.IsToggling());
  EXPECT_EQ(tabs.Elapsed(), 0.0f);
}

TEST(SceneTabs, SwitchToTheShownPageEndsAtOnceAndMissingPagesEndTheSwitch) {
  auto scene = NewScene();
  CSceneTabManager& tabs = *scene->GetSceneTabManager();
  tabs.SetClock([] { return kLongUptime; });
  PageViewer viewer(scene.get());
  ChangeCounter probe;
  scene->AddObserver(&probe);

  RenderingParam same = scene->GetRenderingParam();
  tabs.AddScene("here", same);
  tabs.SetRenderParam(scene->GetRenderingParam());
  tabs.StartToggle();
  EXPECT_EQ(tabs.UpdateSceneToggle(0u, viewer), 1);
  EXPECT_EQ(probe.Count(SceneChange::kRenderingParam), 1);

  // A tick after the last page went away, or for an index beyond the list:
  // nothing is blended, and the switch reports its end so that the host's
  // timer stops.
  tabs.DeleteScene(0);
  tabs.DeleteScene(5);
  const VERTEX3D before = scene->GetRenderingParam().CameraEye;
  EXPECT_EQ(tabs.UpdateSceneToggle(0u, viewer), 1);
  EXPECT_EQ(tabs.UpdateSceneToggle(7u, viewer), 1);
  ExpectNear(scene->GetRenderingParam().CameraEye, before.x, before.y, before.z);
  EXPECT_EQ(probe.Count(SceneChange::kRenderingParam), 1);

  // The target page deleted half-way through a switch: the view stays where
  // the last step put it, the switch ends and its change is announced.
  double now = kLongUptime;
  tabs.SetClock([&] { return now; });
  RenderingParam far = Page({100, 0, 0}, 60.0f);
  tabs.AddScene("here", same);
  tabs.AddScene("far", far);
  tabs.SetRenderParam(scene->GetRenderingParam());
  tabs.StartToggle();
  now += 0.5;
  ASSERT_EQ(tabs.UpdateSceneToggle(1u, viewer), 0);
  const VERTEX3D halfway = scene->GetRenderingParam().CameraEye;
  tabs.DeleteScene(1);
  now += 0.25;
  EXPECT_EQ(tabs.UpdateSceneToggle(1u, viewer), 1);
  EXPECT_FALSE(tabs.IsToggling());
  ExpectNear(scene->GetRenderingParam().CameraEye, halfway.x, halfway.y, halfway.z);
  EXPECT_EQ(probe.Count(SceneChange::kRenderingParam), 2);
}

TEST(SceneTabs, PagesRoundTripThroughTheirSerializerAndAppendOnLoad) {
  ref_pointer<CSceneTabManager> saved = new CSceneTabManager();
  RenderingParam a = Page({1, 2, 3}, 40.0f), b = Page({4, 5, 6}, 60.0f);
  saved->AddScene("front", a);
  saved->AddScene("back", b);
  CSceneTabSerializer writer(saved.get());
  MemoryDataFile file;
  writer.Save(&file);

  ref_pointer<CSceneTabManager> loaded = new CSceneTabManager();
  CSceneTabSerializer reader(loaded.get());
  for (int round = 0; round < 2; ++round) {
    file.Seek(0);
    reader.Load(&file);
    EXPECT_EQ(file.Tell(), int64_t(file.Bytes().size()));
  }
  ASSERT_EQ(loaded->Scenes().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const CSceneParam& page = *loaded->Scenes()[i];
    const CSceneParam& want = *saved->Scenes()[i % 2];
    EXPECT_EQ(page.m_Name, want.m_Name);
    ExpectNear(page.m_Param.CameraEye, want.m_Param.CameraEye.x, want.m_Param.CameraEye.y, want.m_Param.CameraEye.z);
    EXPECT_EQ(page.m_Param.FieldOfView, want.m_Param.FieldOfView);
  }
}

TEST(SceneTabs, PageGroupsWithTheOlderCameraBlocksAloneLoad) {
  // 1910 { 1911 { 1914 eye, 1916 fov } }
  MemoryDataFile file;
  using FileSerializer::WriteValue;
  WriteValue<int16_t>(&file, 1910);
  const int64_t listStart = file.Tell();
  WriteValue<int16_t>(&file, 1911);
  const int64_t pageStart = file.Tell();
  WriteValue<int16_t>(&file, 1914);
  for (float v : {7.0f, 8.0f, 9.0f}) WriteValue<float>(&file, v);
  WriteValue<int16_t>(&file, 1916);
  WriteValue<float>(&file, 55.0f);
  auto trailer = [&](int64_t start) {
    const int64_t length = file.Tell() - start;
    WriteValue<int16_t>(&file, 30000);
    WriteValue<int64_t>(&file, length);
    WriteValue<int16_t>(&file, -1);
  };
  trailer(pageStart);
  trailer(listStart);

  ref_pointer<CSceneTabManager> tabs = new CSceneTabManager();
  CSceneTabSerializer reader(tabs.get());
  file.Seek(0);
  reader.Load(&file);
  ASSERT_EQ(tabs->Scenes().size(), 1u);
  const RenderingParam& p = tabs->Scenes()[0]->m_Param;
  ExpectNear(p.CameraEye, 7, 8, 9);
  EXPECT_EQ(p.FieldOfView, 55.0f);
  EXPECT_EQ(p.SunBrightness, RenderingParam().SunBrightness);
}

// Each page group may be as small as 14 bytes while a page costs some
// kilobytes: a list past the limit builds its first pages only, and the
// rest of the stream is read as written.
TEST(SceneTabs, APageListPastTheLimitBuildsItsFirstPagesOnly) {
  using FileSerializer::CSceneSerializeBlockGroup;
  using FileSerializer::WriteValue;
  MemoryDataFile file;
  auto trailer = [&](int64_t start) {
    const int64_t length = file.Tell() - start;
    WriteValue<int16_t>(&file, 30000);
    WriteValue<int64_t>(&file, length);
    WriteValue<int16_t>(&file, -1);
  };
  WriteValue<int16_t>(&file, 1910);
  const int64_t listStart = file.Tell();
  for (size_t i = 0; i < CSceneSerializeBlockGroup::kMaxPages + 2; ++i) {
    WriteValue<int16_t>(&file, 1911);
    trailer(file.Tell());
  }
  trailer(listStart);

  ref_pointer<CSceneTabManager> tabs = new CSceneTabManager();
  RenderingParam kept = Page({1, 1, 1}, 40.0f);
  tabs->AddScene("kept", kept);
  CSceneTabSerializer reader(tabs.get());
  file.Seek(0);
  reader.Load(&file);
  EXPECT_EQ(file.Tell(), int64_t(file.Bytes().size()));
  ASSERT_EQ(tabs->Scenes().size(), CSceneSerializeBlockGroup::kMaxPages);
  EXPECT_EQ(tabs->Scenes()[0]->m_Name, "kept");
}
