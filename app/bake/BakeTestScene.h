#pragma once
// The sample house with a scripted bake engine, the bake choices and an
// operation engine whose selection the test sets: the context the bake
// logic reads, for the bake tests.

#include <gtest/gtest.h>

#include <memory>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/bake/BakeControl.h"
#include "app/bake/FakeBakeEngine.h"
#include "testing/OperaEngineStub.h"

class CTestOperaEngine : public testing_support::OperaEngineStub {
 public:
  TirvaneEngineAPI::RenIncList GetSelRenIncs() override { return selection; }

  TirvaneEngineAPI::RenIncList selection;
};

// The sample and its context; Load reads the sample.
struct CBakeSample {
  void Load() {
    root = InitGlobalEngineObject(nullptr);
    scene = root->CreateScene(nullptr);
    bool noView = false;
    EXPECT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
    engine = std::make_unique<CFakeBakeEngine>(scene.get());
    context.scene = scene.get();
    context.engine = engine.get();
    context.root = root;
    context.opera = &opera;
    context.choices = {&mode, &precision, &init};
  }

  TirvaneEngineAPI::iTirvaneEngine* root = nullptr;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  std::unique_ptr<CFakeBakeEngine> engine;
  CTestOperaEngine opera;
  int mode = 0, precision = 2, init = 1;
  BakeContext context;
};

class BakeSceneTest : public ::testing::Test, public CBakeSample {
 protected:
  BakeSceneTest() { Load(); }
};
