// The progress window's job without its window: slices and partial results
// by the balance, time counted only while running, and the end of a bake
// told apart from a bake the engine abandoned.

#include "app/bake/BakeJob.h"

#include <gtest/gtest.h>

#include "app/core/AppStrings.h"
#include "app/bake/FakeBakeEngine.h"
#include "lightmap/BakeStages.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "foundation/system/Settings.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/TestSupport.h"

using TirvaneEngineAPI::kBakeFinished;
using TirvaneEngineAPI::kBakeWorking;
using TirvaneEngineAPI::kStageFinished;

namespace {

struct JobFixture {
  double now = 100.0;
  CFakeBakeEngine engine;
  CBakeJob job{[this] { return now; }};
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile{engine.CreateProfile()};

  void StartRunning() {
    engine.Start(profile.get(), 1);
    job.Bind(&engine, profile.get(), true, true);
  }
};

}  // namespace

TEST(BakeJob, TheBalanceSetsTheSliceAndTheIntervalOfPartialResults) {
  const struct {
    int balance;
    float slice;
    double interval;
  } cases[] = {{20, 0.02f, 2.0}, {60, 0.06f, 6.0}, {100, 0.1f, 10.0}};
  for (const auto& c : cases) {
    JobFixture f;
    f.StartRunning();
    f.now += c.interval - 0.01;
    EXPECT_EQ(f.job.Poll(c.balance), BakeSliceResult::kWorking);
    EXPECT_EQ(f.engine.applied, 0) << "before the interval, balance " << c.balance;
    f.now += 0.02;
    f.job.Poll(c.balance);
    EXPECT_EQ(f.engine.applied, 1) << "after the interval, balance " << c.balance;
    f.now += 0.5;
    f.job.Poll(c.balance);
    EXPECT_EQ(f.engine.applied, 1) << "the interval starts again, balance " << c.balance;
    ASSERT_EQ(f.engine.slices.size(), 3u);
    EXPECT_FLOAT_EQ(f.engine.slices[0], c.slice);
  }
}

TEST(BakeJob, WithoutUpdatesNoPartialResultOrOverlayYetTheFinalResultIsApplied) {
  JobFixture f;
  f.StartRunning();
  f.job.SetUpdateEnabled(false);
  f.now += 50.0;
  f.job.Poll(20);
  f.job.RefreshPreview(nullptr);
  EXPECT_EQ(f.engine.applied, 0);
  EXPECT_EQ(f.engine.overlays, 0);
  f.engine.results = {kBakeFinished};
  EXPECT_EQ(f.job.Poll(20), BakeSliceResult::kCompleted);
  EXPECT_EQ(f.engine.applied, 1);
}

TEST(BakeJob, PausedTimeIsNotCountedAndAPausedJobComputesNothing) {
  JobFixture f;
  f.StartRunning();
  f.now += 10.0;
  f.job.UpdateStatus();
  f.job.TogglePause();
  BakeJobStatus paused = f.job.UpdateStatus();
  EXPECT_TRUE(paused.pauseEnabled);
  EXPECT_EQ(paused.pauseText, AppString(409));
  f.now += 1000.0;
  EXPECT_EQ(f.job.Poll(100), BakeSliceResult::kIdle);
  EXPECT_TRUE(f.engine.slices.empty());
  f.job.TogglePause();
  f.now += 5.0;
  const BakeJobStatus running = f.job.UpdateStatus();
  EXPECT_DOUBLE_EQ(f.job.Elapsed(), 15.0);
  EXPECT_EQ(running.pauseText, AppString(408));
  EXPECT_EQ(running.progress, 50);
  EXPECT_EQ(running.process, FormatAppString(406, 1, 3));
}

TEST(BakeJob, ComputingTimeSplitsIntoHoursMinutesAndSeconds) {
  const struct {
    double seconds;
    int h, m, s;
  } cases[] = {{3725.7, 1, 2, 5}, {59.9, 0, 0, 59}, {0.0, 0, 0, 0}, {7200.0, 2, 0, 0}};
  for (const auto& c : cases) {
    int h = -1, m = -1, s = -1;
    CBakeJob::SplitTime(c.seconds, &h, &m, &s);
    EXPECT_EQ(h, c.h) << c.seconds;
    EXPECT_EQ(m, c.m) << c.seconds;
    EXPECT_EQ(s, c.s) << c.seconds;
  }
}

TEST(BakeJob, OnlyABakePastItsLastStageReportsCompletion) {
  JobFixture done;
  done.StartRunning();
  done.engine.results = {kBakeWorking, kStageFinished, kStageFinished, kBakeFinished};
  BakeSliceResult result = BakeSliceResult::kWorking;
  for (int i = 0; i < 4; ++i) {
    done.now += 1.0;
    done.job.UpdateStatus();
    result = done.job.Poll(100);
  }
  EXPECT_EQ(result, BakeSliceResult::kCompleted);
  EXPECT_EQ(done.job.Message(), FormatAppString(57348, 0, 0, 4));
  EXPECT_EQ(done.job.Caption(), AppString(57349));

  // The engine ends a bake that a lightmap group abandoned with the same
  // result, in the middle of its stages.
  JobFixture abandoned;
  abandoned.StartRunning();
  abandoned.engine.finishAll = false;
  abandoned.engine.results = {kStageFinished, kBakeFinished};
  abandoned.job.Poll(100);
  EXPECT_EQ(abandoned.job.Poll(100), BakeSliceResult::kFailed);
  EXPECT_NE(abandoned.job.Message(), FormatAppString(57348, 0, 0, 0));
  EXPECT_NE(abandoned.job.Message().find(AppString(5102)), std::string::npos) << abandoned.job.Message();
  EXPECT_EQ(abandoned.engine.calls.back(), "Stop");
  EXPECT_EQ(abandoned.engine.applied, 1);
}

TEST(BakeJob, AJobTheEngineRefusedStaysStillAndStartOnlyAsksAgain) {
  JobFixture f;
  f.engine.refuseStart = true;
  f.job.Bind(&f.engine, f.profile.get(), true, true);
  EXPECT_EQ(f.engine.calls, std::vector<std::string>{"StartWithProfile"});
  const BakeJobStatus status = f.job.UpdateStatus();
  EXPECT_FALSE(status.pauseEnabled);
  EXPECT_FALSE(status.texts);
  EXPECT_EQ(f.job.Poll(100), BakeSliceResult::kIdle);
  f.job.Start();
  EXPECT_EQ(f.engine.calls.size(), 2u);
  EXPECT_TRUE(f.engine.slices.empty());

  // A job that runs already is not started again.
  JobFixture running;
  running.StartRunning();
  EXPECT_EQ(running.engine.calls, std::vector<std::string>{"Start"});
}

namespace {

// A stage whose packing fails on its first step, as a lightmap group's does.
class CFailingStage : public TirvaneEngineAPI::CGenerateStage {
 public:
  CFailingStage() : CGenerateStage(nullptr, nullptr) {}
  int GetType() override { return TirvaneEngineAPI::kStageAmbientOcclusion; }
  HRESULT Generate(float) override { throw "PackAdjGroup Fail"; }
};

}  // namespace

TEST(BakeJob, ABakeTheEngineAbandonedSaysWhyInItsOwnWords) {
  ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(nullptr, nullptr);
  pipeline->AddGenerateStage(new CFailingStage());
  pipeline->StartBake();
  CBakeJob job;
  job.Bind(pipeline.get(), nullptr, true, false);
  EXPECT_EQ(job.Poll(20), BakeSliceResult::kFailed);
  EXPECT_EQ(job.Message(), FormatAppString(5101, "PackAdjGroup Fail"));
  EXPECT_FALSE(pipeline->Running());
}

// The engine's owner is about to release it: the job forgets it, so the
// loop and the buttons touch it no more, and calls it no more either.
TEST(BakeJob, AnUnboundJobForgetsItsEngineAndCallsItNoMore) {
  JobFixture f;
  f.StartRunning();
  ASSERT_TRUE(f.job.Active());
  const size_t calls = f.engine.calls.size();
  f.job.Unbind();
  EXPECT_FALSE(f.job.Active());
  EXPECT_EQ(f.job.Engine(), nullptr);
  EXPECT_EQ(f.job.Poll(100), BakeSliceResult::kIdle);
  f.job.TogglePause();
  f.job.Start();
  f.job.Stop();
  EXPECT_FALSE(f.job.UpdateStatus().pauseEnabled);
  EXPECT_EQ(f.engine.calls.size(), calls);
  EXPECT_TRUE(f.engine.Running()) << "the job flipped the engine it no longer holds";
}

TEST(BakeJob, AStopIsAppliedOnceWhenTheHostAsksAndNotAfterAReset) {
  JobFixture f;
  f.StartRunning();
  f.job.Stop();
  EXPECT_EQ(f.engine.calls.back(), "Stop");
  EXPECT_EQ(f.engine.applied, 0) << "the stop itself composes nothing";
  f.job.ApplyStopped();
  f.job.ApplyStopped();
  EXPECT_EQ(f.engine.applied, 1);
  f.StartRunning();
  f.job.Drop();
  f.job.ApplyStopped();
  EXPECT_EQ(f.engine.applied, 1) << "a reset scene gets no partial result";
}

namespace {

// A named square of two triangles, side `size`, at height z.
ref_pointer<SGRenderable> Square(const char* name, float size, float z) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  const float h = size * 0.5f;
  g->Vertices() = {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
  g->Indices() = {0, 1, 2, 0, 2, 3};
  g->ReBuildBoundBox();
  ref_pointer<SGRenderable> r = new SGRenderable(g.get(), nullptr);
  r->m_Name = name;
  return r;
}

struct RayBudget {
  explicit RayBudget(DWORD triangles) { CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, triangles); }
  ~RayBudget() { CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, 0); }
};

}  // namespace

// A ray tree whose budget left objects out is told once per bake, once the
// tree exists, with the counts and the largest objects first; a bake whose
// tree holds everything tells nothing.
TEST(BakeJob, ObjectsTheRayTreeLeftOutAreToldOncePerBake) {
  CMemManager memory(testing_support::MakeTempSubdir("bake-job-pages"));
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->AddChild(Square("floor", 100.0f, 0.0f).get());
  scene->GetRoot()->AddChild(Square("cup", 1.0f, 0.9f).get());
  scene->GetRoot()->AddChild(Square("table", 10.0f, 0.8f).get());
  // Parts of the notice ("" for none); the scene's own empty objects may
  // be counted among those left out.
  const struct {
    DWORD budget;
    std::vector<std::string> parts;
  } cases[] = {
      {2, {"with 4 triangles are left out of the bake's shadows and rays: its ray tree holds 2 triangles of 1 object, "
           "the largest first, within a budget of 2.\nThe largest objects left out:\n    table\n    cup\n",
           "Setting, Bake (up to 16777216 triangles)"}},
      {4, {"with 2 triangles", "holds 4 triangles of 2 objects", "left out:\n    cup\n"}},
      {0, {}},
      {6, {}},
  };
  for (const auto& c : cases) {
    RayBudget budget(c.budget);
    CFakeBakeEngine engine(scene.get());
    CBakeJob job;
    ref_pointer<TirvaneEngineAPI::IBakingProfile> profile{engine.CreateProfile()};
    job.Bind(&engine, profile.get(), true, true);
    job.Poll(100);
    EXPECT_EQ(job.TakeRayTreeNotice(), "") << "no tree yet, budget " << c.budget;
    scene->GetSceneIntersecter();  // the bake's first ray
    job.Poll(100);
    const std::string notice = job.TakeRayTreeNotice();
    for (const std::string& part : c.parts) EXPECT_NE(notice.find(part), std::string::npos) << notice;
    EXPECT_EQ(notice.empty(), c.parts.empty()) << notice;
    job.Poll(100);
    EXPECT_EQ(job.TakeRayTreeNotice(), "") << "told twice, budget " << c.budget;

    // The next bake builds its own tree and tells again.
    job.Stop();
    scene->DropKDIntersecter();
    job.Start();
    scene->GetSceneIntersecter();
    job.Poll(100);
    EXPECT_EQ(job.TakeRayTreeNotice().empty(), c.parts.empty()) << "second bake, budget " << c.budget;
    scene->DropKDIntersecter();
  }

  // The instances of a component share their name: it is told once, with
  // how many objects bear it.
  ref_pointer<SceneData> chairs = new SceneData(nullptr, nullptr);
  chairs->GetRoot()->AddChild(Square("floor", 100.0f, 0.0f).get());
  for (int i = 0; i < 3; ++i) chairs->GetRoot()->AddChild(Square("chair", 5.0f, 0.5f + 0.1f * i).get());
  chairs->GetRoot()->AddChild(Square("cup", 1.0f, 0.9f).get());
  RayBudget budget(2);
  CFakeBakeEngine engine(chairs.get());
  CBakeJob job;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile{engine.CreateProfile()};
  job.Bind(&engine, profile.get(), true, true);
  chairs->GetSceneIntersecter();
  job.Poll(100);
  const std::string notice = job.TakeRayTreeNotice();
  EXPECT_NE(notice.find("left out:\n    chair (3 objects)\n    cup\n"), std::string::npos) << notice;
  chairs->DropKDIntersecter();
}
