// The document's commands on real scenes of the engine, with a scripted
// shell (file dialogs, panels, tips) and a stand-in viewer.

#include "app/TirSoftDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/SceneViewerStub.h"
#include "exchange/collada/ColladaReader.h"
#include "api/iTirvaneEngine.h"
#include "app/AppStrings.h"
#include "foundation/core/ChangeFlags.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::MakeTempSubdir;
using testing_support::MessageBoxRecorder;

class SelectingOpera : public TirvaneEngineAPI::IOperaEngine {
 public:
  void Reset() override {}
  void SetSelection(ref_pointer<TirvaneEngineAPI::OperateableObject> s) override {
    ++cleared;
    if (!s) selection.clear();
  }
  SGNode* GetEdittingNode() override { return nullptr; }
  TirvaneEngineAPI::RenIncList GetSelectedRenIncs() override { return selection; }
  TirvaneEngineAPI::RenIncList selection;
  int cleared = 0;
};

class RecordingViewer : public SceneViewerStub {
 public:
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override { return opera; }
  TirvaneEngineAPI::IOperaEngine* opera = nullptr;
  bool SetScene(IScene* scene) override {
    attached = scene;
    return scene != nullptr;
  }
  void ResetView(bool) override { ++resets; }
  IScene* attached = nullptr;
  int resets = 0;
};

class ScriptedShell : public IDocumentShell {
 public:
  TirvaneEngineAPI::iTirvaneEngine* Engine() override { return engine; }
  TirvaneEngineAPI::ISceneViewer* Viewer() override { return &viewer; }
  UICallBack* SceneCallBack() override { return nullptr; }
  bool HasMainWindow() override { return true; }
  bool ChooseFile(const FileDialogRequest& request, std::string* path) override {
    requests.push_back(request);
    if (chosen.empty()) return false;
    *path = chosen;
    return true;
  }
  bool ConfirmKmzSettings() override {
    ++kmzDialogs;
    return kmzAnswer;
  }
  void AttachSceneObservers(TirvaneEngineAPI::IScene* scene) override {
    if (doc) scene->AddObserverOnce(doc);
  }
  void ArmAutoSaveTimer() override { ++arms; }
  void RestorePanels() override {}
  void ClearPageTabs() override {}
  void RebuildPageTabs() override {}
  void ResetCamera() override {}
  void RelayoutFunctionPage() override {}
  void ReplaceTips(const std::vector<unsigned>& ids) override { tips = ids; }
  bool CloseBakeWindow() override { return true; }
  void ReleaseBakeJob(TirvaneEngineAPI::IBakeEngine* engine) override {
    released.push_back(engine);
    releasedWhileHeld.push_back(doc && doc->GetBakeEngine() == engine);
  }
  void ResetScenePanels() override { ++panelResets; }

  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  RecordingViewer viewer;
  CTirSoftDoc* doc = nullptr;
  std::string chosen;
  std::vector<FileDialogRequest> requests;
  int kmzDialogs = 0;
  bool kmzAnswer = true;
  int arms = 0;
  std::vector<unsigned> tips;
  std::vector<TirvaneEngineAPI::IBakeEngine*> released;
  std::vector<bool> releasedWhileHeld;
  int panelResets = 0;
};

class DocumentTest : public ::testing::Test {
 protected:
  DocumentTest() : dir(MakeTempSubdir("doc")), doc(shell) {
    shell.doc = &doc;
    shell.engine->SetRegInt("SkipKMZSetting", 1);
    EXPECT_TRUE(doc.OnNewDocument());
  }
  // The house model, imported into the document.
  void ImportHouse() {
    ASSERT_TRUE(doc.ImportFile(TIRVANE_SAMPLE_MODEL));
    ASSERT_TRUE(doc.GetScene()->HasRenderables());
  }
  std::string dir;
  ScriptedShell shell;
  CTirSoftDoc doc;
};

TEST_F(DocumentTest, TheModifiedFlagFollowsTheCommandsAsTheyShould) {
  ImportHouse();
  const std::string saved = dir + "house.kqv";
  ASSERT_TRUE(doc.OnSaveDocument(saved));
  struct Step {
    const char* what;
    std::function<void()> run;
    bool modifiedBefore;
    bool modifiedAfter;
  };
  MessageBoxRecorder boxes(IDYES);
  const Step steps[] = {
      {"a light change", [&] { doc.GetScene()->Notify(SceneChange::kLights); }, false, true},
      {"a selection change", [&] { doc.GetScene()->Notify(SceneChange::kSelection); }, false, false},
      {"a material detail change", [&] { doc.GetScene()->Notify(SceneChange::kMaterialChanged); }, false, false},
      {"a full reset", [&] { doc.GetScene()->Notify(SceneChange::kAll); }, true, false},
      {"a cancelled import", [&] { shell.chosen.clear(); doc.OnImportScene(); }, true, true},
      {"a successful export", [&] { shell.chosen = dir + "out.cpk"; doc.OnExport(); }, true, true},
      {"a cancelled export", [&] { shell.chosen.clear(); doc.OnExport(); }, true, true},
      {"a failed save", [&] { doc.OnSaveDocument(dir + "missing/folder/x.kqv"); }, true, true},
      {"a refused open", [&] { doc.OnOpenDocument(dir + "HOUSE.KQV"); }, true, true},
      {"a failed open", [&] { doc.OnOpenDocument(dir + "absent.kqv"); }, true, true},
      {"a save", [&] { doc.OnSaveDocument(saved); }, true, false},
      {"an open", [&] { doc.OnOpenDocument(saved); }, true, false},
      {"a successful import", [&] { shell.chosen = TIRVANE_SAMPLE_MODEL; doc.OnImportScene(); }, true, false},
      {"a new document", [&] { doc.OnNewDocument(); }, true, false},
  };
  for (const Step& step : steps) {
    doc.SetModifiedFlag(step.modifiedBefore);
    step.run();
    EXPECT_EQ(doc.IsModified(), step.modifiedAfter) << step.what;
  }
}

// A bake job holds the engine without owning it: every road that drops the
// document's bake engine ends that job first, while the engine still exists.
TEST_F(DocumentTest, EveryRoadThatDropsTheBakeEngineEndsItsJobFirst) {
  const struct {
    const char* what;
    std::function<bool(CTirSoftDoc&)> act;
    bool newScene;
  } roads[] = {
      {"new", [](CTirSoftDoc& d) { return d.OnNewDocument(); }, true},
      {"import", [](CTirSoftDoc& d) { return d.ImportFile(TIRVANE_SAMPLE_MODEL); }, true},
      {"open", [](CTirSoftDoc& d) { return d.OnOpenDocument(TIRVANE_SAMPLE_SCENE); }, true},
      {"close", [](CTirSoftDoc& d) { d.ReleaseScene(); return true; }, false},
  };
  MessageBoxRecorder boxes(IDYES);
  for (const auto& road : roads) {
    TirvaneEngineAPI::IBakeEngine* old = doc.GetBakeEngine();
    ASSERT_NE(old, nullptr) << road.what;
    shell.released.clear();
    shell.releasedWhileHeld.clear();
    const int resets = shell.panelResets;
    ASSERT_TRUE(road.act(doc)) << road.what;
    EXPECT_EQ(shell.released, std::vector<TirvaneEngineAPI::IBakeEngine*>{old}) << road.what;
    EXPECT_EQ(shell.releasedWhileHeld, std::vector<bool>{true}) << road.what;
    EXPECT_EQ(shell.panelResets, resets + (road.newScene ? 1 : 0)) << road.what;
  }
  // A failed open keeps the scene and its engine, and so the job.
  ASSERT_TRUE(doc.OnNewDocument());
  shell.released.clear();
  EXPECT_FALSE(doc.OnOpenDocument(dir + "missing.kqv"));
  EXPECT_TRUE(shell.released.empty());
}

TEST_F(DocumentTest, FailedOpensKeepTheSceneThatWasOpenAndSayWhy) {
  ImportHouse();
  TirvaneEngineAPI::IScene* before = doc.GetScene();
  const std::string damaged = dir + "damaged.kqv";
  ASSERT_TRUE(testing_support::WriteFileBytes(damaged, "PK\x03\x04 not a scene"));
  MessageBoxRecorder boxes(IDYES);
  EXPECT_FALSE(doc.OnOpenDocument(damaged));
  EXPECT_FALSE(doc.OnOpenDocument(dir + "house.KQV"));
  EXPECT_FALSE(doc.OnOpenDocument(dir + "house"));
  EXPECT_EQ(doc.GetScene(), before);
  EXPECT_EQ(shell.viewer.attached, before);
  EXPECT_TRUE(before->HasRenderables());
  ASSERT_EQ(boxes.Count(), 4u);
  EXPECT_EQ(boxes.Boxes()[0].text, AppString(470));  // replace the model?
  EXPECT_EQ(boxes.Boxes()[1].text, AppString(469));
  EXPECT_EQ(boxes.Boxes()[2].text, AppString(471));
  EXPECT_EQ(boxes.Boxes()[3].text, AppString(471));
}

TEST_F(DocumentTest, SavesAddTheSceneExtensionKeepTheOldFileAndReportFailures) {
  ImportHouse();
  EXPECT_EQ(SceneSaveName("/p/house"), "/p/house.kqv");
  EXPECT_EQ(SceneSaveName("/p/tree.kmz"), "/p/tree.kmz.kqv");
  EXPECT_EQ(SceneSaveName("/p/a.kqv"), "/p/a.kqv");
  ASSERT_TRUE(doc.OnSaveDocument(dir + "house"));
  EXPECT_TRUE(std::filesystem::exists(dir + "house.kqv"));
  EXPECT_EQ(doc.GetScene()->GetFilePath(), dir + "house.kqv");
  const std::string first = testing_support::ReadFileBytes(dir + "house.kqv");
  ASSERT_TRUE(doc.OnSaveDocument(dir + "house.kqv"));
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "house.kqv.old"), first);

  MessageBoxRecorder boxes;
  doc.SetModifiedFlag(true);
  EXPECT_FALSE(doc.OnSaveDocument(dir + "no/such/folder/house.kqv"));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetScene()->GetFilePath(), dir + "house.kqv");
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, AppString(473));
  // A long path needs no buffer of a fixed size.
  const std::string deep = dir + std::string(1500, 'd');
  std::error_code error;
  if (std::filesystem::create_directories(deep, error)) {
    EXPECT_TRUE(doc.OnSaveDocument(deep + "/x"));
    EXPECT_TRUE(std::filesystem::exists(deep + "/x.kqv"));
  }
}

TEST_F(DocumentTest, ModelExtensionsMatchInAnyCaseWhereTheUserPicksAFile) {
  ImportHouse();
  MessageBoxRecorder boxes(IDYES);
  for (const char* name : {"a.CPK", "c.cpk", "f.dae"}) {
    shell.chosen = dir + name;
    doc.OnExport();
    EXPECT_TRUE(std::filesystem::exists(shell.chosen)) << name;
  }
  EXPECT_EQ(boxes.Count(), 3u);  // "Export Finished!" each time
  EXPECT_TRUE(std::filesystem::is_directory(dir + "f"));  // the COLLADA textures
  // Other spellings go to the scene's writer too, which answers (it
  // chooses the format by its own rules); they no longer end silently.
  for (const char* name : {"b.Dae", "e.Cpk"}) {
    const size_t before = boxes.Count();
    shell.chosen = dir + name;
    doc.OnExport();
    ASSERT_EQ(boxes.Count(), before + 1) << name;
    const std::string answer = boxes.Boxes().back().text;
    EXPECT_TRUE(answer == AppString(242) || answer == AppString(473)) << answer;
  }
  const size_t before = boxes.Count();
  shell.chosen = dir + "d.obj";
  doc.OnExport();
  EXPECT_FALSE(std::filesystem::exists(shell.chosen));
  EXPECT_EQ(boxes.Count(), before);  // nothing for ".obj"

  shell.engine->SetRegInt("SkipKMZSetting", 0);
  shell.kmzAnswer = false;
  for (const char* name : {"m.kmz", "m.KMZ", "m.Kmz", "m.dae"}) {
    shell.chosen = dir + name;
    doc.OnImportScene();
  }
  EXPECT_EQ(shell.kmzDialogs, 3);
  EXPECT_TRUE(shell.tips.empty());  // refused settings and a failed load end the command
  shell.chosen.clear();
  doc.OnImportScene();  // a cancelled dialog
  ASSERT_FALSE(shell.requests.empty());
  EXPECT_EQ(shell.requests.back().defaultExtension, "KMZ");
  EXPECT_EQ(shell.tips, (std::vector<unsigned>{107, 108, 109}));
}

TEST_F(DocumentTest, ExportSelectionWritesTheSelectedNodesAsAComponentOrACollada) {
  ImportHouse();
  SelectingOpera opera;
  shell.viewer.opera = &opera;
  MessageBoxRecorder boxes(IDYES);
  // Nothing selected: no dialog.
  shell.chosen = dir + "nothing.dae";
  doc.OnExportSelection();
  EXPECT_TRUE(shell.requests.empty());

  const TirvaneEngineAPI::RenIncList all = doc.GetScene()->CollectRenIncs(0);
  ASSERT_GE(all.size(), 3u);
  opera.selection = {all[0], all[1], all[1]};  // one instance twice
  doc.OnExportSelection();
  ASSERT_EQ(shell.requests.size(), 1u);
  EXPECT_EQ(shell.requests.back().defaultExtension, "CPK");
  EXPECT_EQ(shell.requests.back().filter, AppString(467));
  EXPECT_TRUE(opera.selection.empty());  // the selection is cleared
  Collada::Document written;
  std::string error;
  ASSERT_TRUE(Collada::ReadFile(dir + "nothing.dae", written, error)) << error;
  EXPECT_EQ(written.AuthoringTool(), "Tirvane");
  ASSERT_EQ(written.visualScenes.size(), 1u);
  EXPECT_EQ(written.visualScenes[0].nodes.size(), 2u);
  EXPECT_EQ(written.geometries.size(), 2u);

  // Another name: a component file, which opens as a scene of its own.
  opera.selection = {all[2]};
  shell.chosen = dir + "part.cpk";
  doc.OnExportSelection();
  ref_pointer<TirvaneEngineAPI::IScene> part = shell.engine->CreateScene(nullptr);
  bool noView = false;
  ASSERT_GE(part->LoadFile(dir + "part.cpk", &noView), 0);
  EXPECT_TRUE(part->HasRenderables());
  // A cancelled dialog writes nothing and keeps the selection.
  opera.selection = {all[0]};
  shell.chosen.clear();
  doc.OnExportSelection();
  EXPECT_EQ(opera.selection.size(), 1u);
  EXPECT_EQ(boxes.Count(), 0u);  // no failure to report
  // A folder that does not exist: the failure is told.
  shell.chosen = dir + "missing/part.dae";
  doc.OnExportSelection();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, AppString(473));
}

}  // namespace
