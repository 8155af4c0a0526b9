// The video commands' steps with the dialogs and the viewer replaced: what
// each asks, in which order, what reaches the viewer, and what follows its
// result.

#include "app/frame/VideoExport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/IRenderableInstance.h"
#include "api/SceneViewerStub.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/animation/AnimationSet.h"
#include "testing/TestSupport.h"
#include "viewer/VideoCompression.h"

namespace {

class AnimatedScene : public FakeScene {
 public:
  IAnimationManager* GetAnimationManager() override { return &animations; }
  std::string GetFileName() override { return "Hall.kqv"; }
  CAnimationManager animations;
};

struct ExportCall {
  std::vector<std::string> paths;
  std::vector<TirvaneEngineAPI::IAnimation*> animations;
  int width = 0, height = 0, fps = 0, antiAlias = 0;
  bool progressShown = false;  // the viewer had the progress window as its callback
  bool stopAsked = false;      // the stop query answered (false: nobody pressed Cancel)
};

class RecordingViewer : public SceneViewerStub {
 public:
  HRESULT ExportVideo(std::string path, int w, int h, TirvaneEngineAPI::IAnimation* a, int fps, int aa) override {
    return Record({path}, {a}, w, h, fps, aa);
  }
  HRESULT ExportVideoTemp(std::vector<std::string> paths, std::vector<TirvaneEngineAPI::IAnimation*> list, int w, int h,
                          int fps, int aa) override {
    return Record(paths, list, w, h, fps, aa);
  }
  void SetUICallBack(UICallBack* callback) override { m_pUI = callback; }
  UICallBack* GetUICallBack() override { return m_pUI; }
  std::vector<ExportCall> calls;
  HRESULT result = S_OK;
  UICallBack program;

 private:
  HRESULT Record(std::vector<std::string> paths, std::vector<TirvaneEngineAPI::IAnimation*> list, int w, int h,
                 int fps, int aa) {
    ExportCall call{paths, list, w, h, fps, aa};
    call.progressShown = dynamic_cast<CVideoExportProgress*>(m_pUI) != nullptr;
    call.stopAsked = VideoExportStopRequested();
    calls.push_back(call);
    return result;
  }
  UICallBack* m_pUI = &program;
};

class VideoExportTest : public ::testing::Test {
 protected:
  VideoExportTest() {
    tour = scene.animations.CreateAnimation("Tour");
    garden = scene.animations.CreateAnimation("Garden");
    VideoExportHost host;
    host.scene = [this]() -> TirvaneEngineAPI::IScene* { return &scene; };
    host.viewer = [this]() -> TirvaneEngineAPI::ISceneViewer* { return &viewer; };
    host.chooseSize = [this](bool showFrameRate) {
      sizeAsked.push_back(showFrameRate);
      return size;
    };
    host.chooseSavePath = [this](const SaveFileRequest& request) {
      requests.push_back(request);
      return savePath;
    };
    host.open = [this](const std::string& target) { opened.push_back(target); };
    host.progressParent = [] { return nullptr; };
    exporter = std::make_unique<CAnimationVideoExport>(host);
  }
  AnimatedScene scene;
  RecordingViewer viewer;
  ref_pointer<TirvaneEngineAPI::IAnimation> tour, garden;
  std::optional<VideoExportChoice> size = VideoExportChoice{640, 480, 4, 12};
  std::optional<std::string> savePath = std::string("/v/Tour.avi");
  std::vector<bool> sizeAsked;
  std::vector<SaveFileRequest> requests;
  std::vector<std::string> opened;
  std::unique_ptr<CAnimationVideoExport> exporter;
};

TEST_F(VideoExportTest, ExportAviAsksSizeThenFileThenWhetherToPlay) {
  {
    testing_support::MessageBoxRecorder boxes;
    exporter->OnExportAvi(nullptr);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Choose an animation first.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Notice");
    EXPECT_TRUE(sizeAsked.empty());
  }
  testing_support::MessageBoxRecorder yes(IDYES);
  exporter->OnExportAvi(tour.get());
  ASSERT_EQ(sizeAsked, std::vector<bool>{true});
  ASSERT_EQ(requests.size(), 1u);
  const std::string title = requests[0].initialName;
  EXPECT_EQ(title.rfind("Hall", 0), 0u) << title;
  EXPECT_EQ(title.substr(title.size() - 6), "--Tour") << title;
  EXPECT_EQ(requests[0].defaultExtension, ".AVI");
  EXPECT_EQ(requests[0].filter, "Video file(.AVI)|*.avi;*.AVI||");
  EXPECT_TRUE(requests[0].overwritePrompt);
  ASSERT_EQ(viewer.calls.size(), 1u);
  const ExportCall& call = viewer.calls[0];
  EXPECT_EQ(call.paths, std::vector<std::string>{"/v/Tour.avi"});
  EXPECT_EQ(call.animations[0], tour.get());
  EXPECT_EQ(call.width, 640);
  EXPECT_EQ(call.height, 480);
  EXPECT_EQ(call.fps, 12);
  EXPECT_EQ(call.antiAlias, 4);
  EXPECT_TRUE(call.progressShown);
  EXPECT_FALSE(call.stopAsked);
  // The program's callback and no stop query afterwards.
  EXPECT_EQ(viewer.GetUICallBack(), &viewer.program);
  EXPECT_FALSE(VideoExportStopRequested());
  ASSERT_EQ(yes.Count(), 1u);
  EXPECT_EQ(yes.Boxes()[0].text, "Would you like to play the avi?");
  EXPECT_EQ(opened, std::vector<std::string>{"/v/Tour.avi"});
  // Two exports propose the same title with another number.
  exporter->OnExportAvi(tour.get());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].initialName, title);
}

TEST_F(VideoExportTest, WhatFollowsEachResult) {
  const struct {
    const char* what;
    HRESULT result;
    bool asked;  // whether to play
  } cases[] = {
      {"done", S_OK, true},
      {"compressor choice cancelled", S_FALSE, true},
      {"failed (the viewer said why)", E_FAIL, false},
      {"stopped by the user", kVideoExportStopped, false},
  };
  savePath = "/v/Tour";  // the viewer appends ".avi"
  for (const auto& c : cases) {
    viewer.result = c.result;
    opened.clear();
    testing_support::MessageBoxRecorder yes(IDYES);
    exporter->OnExportAvi(tour.get());
    EXPECT_EQ(yes.Count(), c.asked ? 1u : 0u) << c.what;
    EXPECT_EQ(opened, c.asked ? std::vector<std::string>{"/v/Tour.avi"} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(exporter->LastResult(), c.result) << c.what;
  }
  // Cancel in either dialog: no export.
  const size_t calls = viewer.calls.size();
  savePath.reset();
  exporter->OnExportAvi(tour.get());
  size.reset();
  exporter->OnExportAvi(tour.get());
  exporter->OnBulkAvi();
  EXPECT_EQ(viewer.calls.size(), calls);
}

TEST_F(VideoExportTest, BulkAviWritesEveryAnimationBesideTheChosenName) {
  {
    // Without animations nothing is asked.
    AnimatedScene empty;
    exporter->Host().scene = [&empty]() -> TirvaneEngineAPI::IScene* { return &empty; };
    exporter->OnBulkAvi();
    EXPECT_TRUE(sizeAsked.empty());
    exporter->Host().scene = [this]() -> TirvaneEngineAPI::IScene* { return &scene; };
  }
  scene.animations.AddAnimation(tour.get());
  scene.animations.AddAnimation(garden.get());
  testing_support::MessageBoxRecorder yes(IDYES);
  exporter->OnBulkAvi();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].overwritePrompt);
  EXPECT_EQ(requests[0].initialName.rfind("Hall", 0), 0u);
  ASSERT_EQ(viewer.calls.size(), 1u);
  EXPECT_EQ(viewer.calls[0].paths, (std::vector<std::string>{"/v/TourTour.avi", "/v/TourGarden.avi"}));
  EXPECT_EQ(viewer.calls[0].animations,
            (std::vector<TirvaneEngineAPI::IAnimation*>{tour.get(), garden.get()}));
  EXPECT_TRUE(viewer.calls[0].progressShown);
  ASSERT_EQ(yes.Count(), 1u);
  EXPECT_EQ(opened, std::vector<std::string>{"/v/"});
  // A failure says so; a stop says nothing.
  for (HRESULT result : {E_FAIL, kVideoExportStopped}) {
    viewer.result = result;
    testing_support::MessageBoxRecorder boxes(IDYES);
    exporter->OnBulkAvi();
    if (result == E_FAIL) {
      ASSERT_EQ(boxes.Count(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, "Process failed");
      EXPECT_EQ(boxes.Boxes()[0].caption, "Process failed");
    } else {
      EXPECT_EQ(boxes.Count(), 0u);
    }
  }
}

TEST_F(VideoExportTest, TheGuideFollowsTheBoxAndKeepsItsStateOnCancel) {
  exporter->OnShowViewPort(true);
  EXPECT_EQ(sizeAsked, std::vector<bool>{false});
  EXPECT_TRUE(exporter->IsGuideOn());
  EXPECT_FLOAT_EQ(exporter->GuideAspect(), 640.0f / 480.0f);
  size.reset();
  exporter->OnShowViewPort(true);  // cancelled: still on, same aspect
  EXPECT_TRUE(exporter->IsGuideOn());
  EXPECT_FLOAT_EQ(exporter->GuideAspect(), 640.0f / 480.0f);
  exporter->OnShowViewPort(false);
  EXPECT_FALSE(exporter->IsGuideOn());
  exporter->OnShowViewPort(true);  // cancelled: stays off
  EXPECT_FALSE(exporter->IsGuideOn());
}

}  // namespace
