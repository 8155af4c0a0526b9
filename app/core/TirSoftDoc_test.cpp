// The document's commands on real scenes of the engine, with a scripted
// shell (file dialogs, panels, tips) and a stand-in viewer.

#include "app/core/TirSoftDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/SceneViewerStub.h"
#include "exchange/collada/ColladaReader.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "foundation/core/ChangeFlags.h"
#include "testing/OperaEngineStub.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::MakeTempSubdir;
using testing_support::MessageBoxRecorder;

class SelectingOpera : public testing_support::OperaEngineStub {
 public:
  void SetSelection(ref_pointer<TirvaneEngineAPI::OperateableObject> s) override {
    ++cleared;
    if (!s) selection.clear();
  }
  TirvaneEngineAPI::RenIncList GetSelRenIncs() override { return selection; }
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
  void SettleViewLayout() override { events.push_back("settle"); }
  void FirstFrameShown() override { events.push_back("shown"); }
  void DocumentTitleChanged() override {
    if (doc) events.push_back("title " + doc->WindowTitle());
  }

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
  // The view's layout, the first frame's end and the titles, in order.
  std::vector<std::string> events;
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
  // The failure names the file and the reason.
  const std::string failure = boxes.Boxes()[1].text;
  EXPECT_EQ(failure.rfind(AppString(469), 0), 0u) << failure;
  EXPECT_NE(failure.find(damaged), std::string::npos) << failure;
  EXPECT_NE(failure.find("damaged or holds no scene"), std::string::npos) << failure;
  EXPECT_EQ(boxes.Boxes()[2].text, AppString(471) + "\n" + dir + "house.KQV");
  EXPECT_EQ(boxes.Boxes()[3].text, AppString(471) + "\n" + dir + "house");
  // A model says how it is opened.
  EXPECT_FALSE(doc.OnOpenDocument(TIRVANE_SAMPLE_MODEL));
  ASSERT_EQ(boxes.Count(), 5u);
  EXPECT_NE(boxes.Boxes()[4].text.find(std::string("\"") + TIRVANE_SAMPLE_MODEL + "\" 1"), std::string::npos)
      << boxes.Boxes()[4].text;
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
  const std::string failure = boxes.Boxes()[0].text;
  EXPECT_EQ(failure.rfind(AppString(473), 0), 0u) << failure;
  EXPECT_NE(failure.find(dir + "no/such/folder/house.kqv"), std::string::npos) << failure;
  EXPECT_NE(failure.find("does not exist"), std::string::npos) << failure;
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

// Answers boxes in the given order (then the last answer again) and keeps
// their texts.
class ScriptedBoxes {
 public:
  explicit ScriptedBoxes(std::vector<int> answers) : m_Answers(std::move(answers)) {
    m_Previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      texts.push_back(text);
      const size_t at = std::min(texts.size() - 1, m_Answers.size() - 1);
      return m_Answers[at];
    });
  }
  ~ScriptedBoxes() { SetMessageBoxHandler(m_Previous); }
  std::vector<std::string> texts;

 private:
  std::vector<int> m_Answers;
  MessageBoxHandler m_Previous;
};

// A change the scene keeps in its file: the field of view.
void ChangeFieldOfView(CTirSoftDoc& doc, float degrees) {
  doc.GetScene()->GetRenderingParam().FieldOfView = degrees;
  doc.GetScene()->Notify(SceneChange::kRenderingParam);
}

float SavedFieldOfView(const std::string& path) {
  ref_pointer<TirvaneEngineAPI::IScene> scene = InitGlobalEngineObject(nullptr)->CreateScene(nullptr);
  bool noView = false;
  if (scene->LoadFile(path, &noView) < 0) return -1.0f;
  return scene->GetRenderingParam().FieldOfView;
}

// New, Open and Close offer a modified scene for saving first: Yes saves
// it (and goes on), No drops the changes (and goes on), Cancel keeps the
// scene, its changes and the file as they are.
TEST_F(DocumentTest, TheSaveQuestionSavesDropsOrKeepsEverything) {
  const std::string path = dir + "asked.kqv";
  ImportHouse();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const float stored = doc.GetScene()->GetRenderingParam().FieldOfView;
  const struct {
    const char* command;
    std::function<bool()> run;
    int answer;
    bool goesOn;
    bool saved;
  } cases[] = {
      {"new", [&] { return doc.OnFileNew(); }, IDCANCEL, false, false},
      {"new", [&] { return doc.OnFileNew(); }, IDNO, true, false},
      {"close", [&] { return doc.OnFileClose(); }, IDCANCEL, false, false},
      {"close", [&] { return doc.OnFileClose(); }, IDYES, true, true},
      {"open", [&] { return doc.OpenFile(path); }, IDCANCEL, false, false},
      {"open", [&] { return doc.OpenFile(path); }, IDNO, true, false},
  };
  float degrees = stored;
  for (const auto& c : cases) {
    if (doc.GetPathName() != path) {
      ASSERT_TRUE(doc.OpenFile(path)) << c.command;
    }
    degrees += 3.0f;
    ChangeFieldOfView(doc, degrees);
    ASSERT_TRUE(doc.IsModified());
    const float before = SavedFieldOfView(path);
    ScriptedBoxes boxes({c.answer, IDYES});
    EXPECT_EQ(c.run(), c.goesOn) << c.command << " " << c.answer;
    ASSERT_FALSE(boxes.texts.empty()) << c.command;
    EXPECT_NE(boxes.texts[0].find("asked.kqv"), std::string::npos) << boxes.texts[0];
    EXPECT_NEAR(SavedFieldOfView(path), c.saved ? degrees : before, 1e-4f) << c.command << " " << c.answer;
    if (!c.goesOn) {
      // Cancel: the same scene, still modified, with the change.
      EXPECT_TRUE(doc.IsModified()) << c.command;
      EXPECT_NEAR(doc.GetScene()->GetRenderingParam().FieldOfView, degrees, 1e-4f);
      EXPECT_EQ(doc.GetPathName(), path);
    } else {
      EXPECT_FALSE(doc.IsModified()) << c.command;
    }
  }
  // An unmodified scene is not asked about.
  ScriptedBoxes none({IDCANCEL});
  ASSERT_TRUE(doc.OnFileNew());
  EXPECT_TRUE(none.texts.empty());
}

TEST_F(DocumentTest, AFailedSaveSaysWhyAndKeepsTheFlagAndTheEarlierFile) {
  ImportHouse();
  ScriptedBoxes boxes({IDYES});
  // The scene's own file, into a folder that went away; and a name taken by
  // a folder.
  const std::string folder = dir + "gone/";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(doc.OnSaveDocument(folder + "a.kqv"));
  std::filesystem::remove_all(folder);
  ChangeFieldOfView(doc, 33.0f);
  EXPECT_FALSE(doc.OnFileSave());
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find(folder + "a.kqv"), std::string::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("does not exist"), std::string::npos) << boxes.texts[0];

  const std::string taken = dir + "taken.kqv";
  ASSERT_TRUE(doc.OnSaveDocument(taken));
  const std::string earlier = testing_support::ReadFileBytes(taken);
  ChangeFieldOfView(doc, 34.0f);
  // A folder now holds the file's name: the scene can not rename its new
  // file over it, and the folder stays as it was.
  std::filesystem::remove(taken);
  std::filesystem::create_directories(taken + "/inside");
  EXPECT_FALSE(doc.OnFileSave());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(std::filesystem::is_directory(taken + "/inside"));
  EXPECT_EQ(boxes.texts.size(), 2u);
  std::filesystem::remove_all(taken);
  ASSERT_TRUE(testing_support::WriteFileBytes(taken, earlier));
  // With the folder back the same command works.
  EXPECT_TRUE(doc.OnFileSave());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_NEAR(SavedFieldOfView(taken), 34.0f, 1e-4f);
}

TEST_F(DocumentTest, SaveAsOntoTheOpenFilesOwnNameAndANeverSavedScene) {
  ImportHouse();
  // A never-saved scene: Save asks for a name, offered from the title.
  shell.chosen = dir + "first";
  EXPECT_TRUE(doc.OnFileSave());
  ASSERT_FALSE(shell.requests.empty());
  EXPECT_EQ(shell.requests.back().kind, FileDialogKind::kSave);
  EXPECT_EQ(shell.requests.back().defaultExtension, "kqv");
  EXPECT_EQ(shell.requests.back().defaultName, "house");
  EXPECT_EQ(doc.GetPathName(), dir + "first.kqv");
  // Save As onto the same name, from the opened file.
  ASSERT_TRUE(doc.OpenFile(dir + "first.kqv"));
  ChangeFieldOfView(doc, 41.0f);
  shell.chosen = dir + "first.kqv";
  EXPECT_TRUE(doc.OnFileSaveAs());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_NEAR(SavedFieldOfView(dir + "first.kqv"), 41.0f, 1e-4f);
  ASSERT_TRUE(doc.OpenFile(dir + "first.kqv"));
  EXPECT_TRUE(doc.GetScene()->HasRenderables());
  // The title carries the name and the modified mark.
  EXPECT_EQ(doc.WindowTitle(), "first.kqv - Tirvane 4.2");
  ChangeFieldOfView(doc, 42.0f);
  EXPECT_EQ(doc.WindowTitle(), "first.kqv* - Tirvane 4.2");
}

// A load tells the shell its new title once its first frame is drawn (the
// window's title and the crash report's record of the open scene, a write
// to the disk, do not keep the picture waiting), and the texture
// thumbnails list the new scene's textures.
TEST_F(DocumentTest, ALoadTellsItsTitleOnceItsFirstFrameIsDrawn) {
  ImportHouse();
  const std::string saved = dir + "titled.kqv";
  ASSERT_TRUE(doc.OnSaveDocument(saved));
  const std::pair<const char*, std::function<bool()>> loads[] = {
      {"an open", [&] { return doc.OnOpenDocument(saved); }},
      {"an import", [&] { return doc.ImportFile(TIRVANE_SAMPLE_MODEL); }},
  };
  for (const auto& [what, load] : loads) {
    shell.events.clear();
    ASSERT_TRUE(load()) << what;
    const auto& events = shell.events;
    const auto settle = std::find(events.begin(), events.end(), "settle");
    const auto shown = std::find(events.begin(), events.end(), "shown");
    ASSERT_NE(settle, events.end()) << what;
    ASSERT_NE(shown, events.end()) << what;
    const auto isTitle = [](const std::string& e) { return e.rfind("title", 0) == 0; };
    const auto title = std::find_if(events.begin(), events.end(), isTitle);
    ASSERT_NE(title, events.end()) << what;
    EXPECT_GT(title, settle) << what << ": the title came before the frame";
    EXPECT_LT(title, shown) << what;
    const auto last = std::find_if(events.rbegin(), events.rend(), isTitle);
    EXPECT_EQ(*last, "title " + doc.WindowTitle()) << what;
    EXPECT_GT(shell.engine->GetTexImgCount(), 0) << what;
  }
  EXPECT_NE(doc.WindowTitle().find("house"), std::string::npos) << doc.WindowTitle();
}

TEST_F(DocumentTest, TheRecentListKeepsFourNewestFirstAndDropsAGoneFile) {
  ImportHouse();
  for (int i = 0; i < 5; ++i) {
    shell.chosen = dir + "r" + std::to_string(i) + ".kqv";
    ASSERT_TRUE(doc.OnFileSaveAs());
  }
  ASSERT_TRUE(doc.OpenFile(dir + "r2.kqv"));
  const std::vector<std::string> expected = {dir + "r2.kqv", dir + "r4.kqv", dir + "r3.kqv", dir + "r1.kqv"};
  EXPECT_EQ(doc.RecentFiles(), expected);
  std::filesystem::remove(dir + "r3.kqv");
  ScriptedBoxes boxes({IDOK});
  EXPECT_FALSE(doc.OpenFile(dir + "r3.kqv"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find(dir + "r3.kqv"), std::string::npos);
  EXPECT_EQ(doc.RecentFiles(), (std::vector<std::string>{dir + "r2.kqv", dir + "r4.kqv", dir + "r1.kqv"}));
  EXPECT_EQ(doc.GetPathName(), dir + "r2.kqv");  // the open scene stays
}

}  // namespace
