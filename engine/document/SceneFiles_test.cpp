#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "api/Plugin.h"
#include "api/PluginManager.h"
#include "root/TirvaneEngine.h"
#include "document/stream/BinaryDataFile.h"
#include "document/models/PelkanBinding.h"
#include "document/SceneData.h"
#include "document/files/SceneFileKinds.h"
#include "document/files/SceneFileTestSupport.h"
#include "document/pages/SceneTabs.h"
#include "document/stream/SerializeBlock.h"
#include "document/stream/ZipedFile.h"
#include "engine/testing/TestSupport.h"
#include "foundation/core/ChangeFlags.h"
#include "platform/ViewerPackage.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace {

using MATH_LIB::Matrixd;

// Claims one extension; records each load with the scene's busy flag and
// hands out a group holding one triangle.
class RecordingPlugin : public TirvaneEngineAPI::CPluginHooksBase {
 public:
  explicit RecordingPlugin(std::string ext) : m_ext(std::move(ext)) {}
  std::string GetFileExt() override { return m_ext; }
  ref_pointer<SGNode> LoadFile(std::string path, UICallBack*, TirvaneEngineAPI::IScene* scene) override {
    loads.push_back(path);
    busyDuringLoad = scene && scene->IsBusy();
    ref_pointer<SGNode> group = new SGNode();
    group->AddChild(Triangle(2.0f));
    return group;
  }

  static ref_pointer<SGNode> Triangle(float size) {
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {size, 0, 0}, {0, size, 0}});
    return ref_pointer<SGNode>(new SGRenderable(g.get(), nullptr));
  }

  std::vector<std::string> loads;
  bool busyDuringLoad = false;

 private:
  std::string m_ext;
};

class SceneFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No importer library: model archives fail as without one.
    PelkanBinding::SetLibraryPathForTesting(testing_support::TestTempDir() + "missing/libPelkan.so");
    PelkanBinding::ForgetHandleForTesting();
    engine = InitGlobalEngineObject(nullptr);
    ASSERT_NE(engine, nullptr);
    if (!plugin) {
      plugin = new RecordingPlugin(".kmz");
      engine->GetPluginManager()->AddPlugin(plugin.get());
    }
    plugin->loads.clear();
    dir = testing_support::MakeTempSubdir("scenes");
  }
  void TearDown() override { PelkanBinding::SetLibraryPathForTesting(""); }

  ref_pointer<SceneData> NewScene() { return ref_pointer<SceneData>(new SceneData(engine, nullptr)); }

  // root -> "house" (translated) -> "wall" renderable; a scene to save.
  ref_pointer<SceneData> SmallScene() {
    ref_pointer<SceneData> scene = NewScene();
    SGNode* root = scene->GetRoot();
    root->ClearChildren();
    ref_pointer<SGNode> house = new SGNode();
    house->m_Name = "house";
    house->GetOrCreateTransform().makeTranslate(1, 2, 3);
    ref_pointer<SGNode> wall = RecordingPlugin::Triangle(4.0f);
    wall->m_Name = "wall";
    house->AddChild(wall);
    root->AddChild(house);
    root->DirtyBoundBox();
    return scene;
  }

  static void ExpectSmallTree(SceneData& scene) {
    SGNode* root = scene.GetRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Children().size(), 1u);
    SGNode* house = root->Children().front().get();
    EXPECT_EQ(house->m_Name, "house");
    ASSERT_NE(house->GetTransform(), nullptr);
    EXPECT_FLOAT_EQ((*house->GetTransform())[12], 1.0f);
    EXPECT_FLOAT_EQ((*house->GetTransform())[14], 3.0f);
    ASSERT_EQ(house->Children().size(), 1u);
    auto* wall = dynamic_cast<SGRenderable*>(house->Children().front().get());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->m_Name, "wall");
    ASSERT_NE(wall->Geometry().get(), nullptr);
    EXPECT_EQ(wall->Geometry()->PrimitiveCount(), 1);
  }

  TirvaneEngineAPI::iTirvaneEngine* engine = nullptr;
  static inline ref_pointer<RecordingPlugin> plugin;
  std::string dir;
};

// Lower and upper case model archives go to the importer (absent here, so
// they fail and leave an empty scene); any other case to the plug-ins.
TEST_F(SceneFilesTest, ModelArchivesByCaseOfTheExtension) {
  for (const char* name : {"a.kmz", "a.KMZ"}) {
    SCOPED_TRACE(name);
    ref_pointer<SceneData> scene = NewScene();
    bool noView = false;
    EXPECT_EQ(scene->LoadFile(dir + name, &noView), E_FAIL);
    EXPECT_TRUE(plugin->loads.empty());
    EXPECT_TRUE(scene->HasRoot());
    EXPECT_FALSE(scene->IsBusy());
    EXPECT_EQ(scene->GetFilePath(), "");
  }
  ref_pointer<SceneData> scene = NewScene();
  bool noView = false;
  EXPECT_EQ(scene->LoadFile(dir + "a.Kmz", &noView), 0);
  ASSERT_EQ(plugin->loads.size(), 1u);
  EXPECT_TRUE(plugin->busyDuringLoad);
  EXPECT_FALSE(scene->IsBusy());
  EXPECT_TRUE(noView);
  EXPECT_EQ(scene->GetFilePath(), dir + "a.Kmz");
  EXPECT_EQ(scene->GetRoot()->Children().size(), 1u);
  EXPECT_FALSE(scene->NodeVector().empty());  // the post-load chain ran
}

TEST_F(SceneFilesTest, SavedSceneAndItsAutoSaveCopyReopenWithTheirTree) {
  for (const char* name : {"house.kqv", "house.kqv.Back", "house.KQV"}) {
    SCOPED_TRACE(name);
    ref_pointer<SceneData> saved = SmallScene();
    saved->SetStartView(VERTEX3D(1, 1, 1), VERTEX3D(), VERTEX3D(0, 0, 1), 37.0f);
    // The file keeps the camera at saving as its start view.
    saved->GetRenderingParam().CameraEye = VERTEX3D(7, 8, 9);
    saved->SetSourceModelPath("/models/house.kmz");
    ASSERT_EQ(saved->SaveFile(dir + name, nullptr), 0);
    EXPECT_FALSE(saved->IsBusy());

    ref_pointer<SceneData> opened = NewScene();
    bool noView = true;
    ASSERT_EQ(opened->LoadFile(dir + name, &noView), 0);
    EXPECT_FALSE(noView);
    ExpectSmallTree(*opened);
    VERTEX3D eye, target, up;
    opened->GetStartView(false, &eye, &target, &up);
    EXPECT_FLOAT_EQ(eye.x, 7.0f);
    EXPECT_FLOAT_EQ(eye.z, 9.0f);
    EXPECT_EQ(opened->GetSourceModelPath(), "/models/house.kmz");
  }
}

// A failed save keeps its cause for the caller's message; the next success
// clears it.
TEST_F(SceneFilesTest, AFailedSaveKeepsItsCauseUntilTheNextSave) {
  ref_pointer<SceneData> scene = SmallScene();
  struct Case {
    std::string path;
    int64_t failAfter;
    const char* cause;
  };
  for (const Case& c : {Case{dir + "full.kqv", 0, "the archive could not be written: no space left on the disk"},
                        Case{dir + "no/such/folder/a.kqv", -1, "cannot create the archive: No such file or directory"},
                        Case{dir + "fine.kqv", -1, ""}}) {
    SCOPED_TRACE(c.path);
    FileSerializer::ZipedFileWriter::InjectWriteFailureAfter(c.failAfter);
    testing::internal::CaptureStdout();
    EXPECT_EQ(scene->SaveFile(c.path, nullptr), *c.cause ? E_FAIL : 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    FileSerializer::ZipedFileWriter::InjectWriteFailureAfter(-1);
    EXPECT_EQ(scene->GetSaveFailure(), c.cause);
    if (*c.cause) {
      EXPECT_NE(printed.find(c.path + ": " + c.cause), std::string::npos) << printed;
    }
  }
}

TEST_F(SceneFilesTest, ComponentFileOpensWithoutStartView) {
  ref_pointer<SceneData> saved = SmallScene();
  ASSERT_EQ(saved->SaveFile(dir + "house.cpk", nullptr), 0);
  ref_pointer<SceneData> opened = NewScene();
  bool noView = false;
  ASSERT_EQ(opened->LoadFile(dir + "house.cpk", &noView), 0);
  EXPECT_TRUE(noView);
  ExpectSmallTree(*opened);
}

// A viewer package opens with the scene at its end, whatever its name; a
// file that only ends in a scene archive, or whose table is damaged, is no
// package.
TEST_F(SceneFilesTest, APackageOpensWithItsSceneWhateverItsName) {
  ref_pointer<SceneData> saved = SmallScene();
  ASSERT_EQ(saved->SaveFile(dir + "house.kqv", nullptr), 0);
  for (const char* name : {"viewer", "libCorvex.so"}) ASSERT_TRUE(testing_support::WriteFileBytes(dir + name, name));
  std::vector<ViewerPackage::PackSource> sources = {
      {"strell", dir + "viewer"}, {"vantor", dir + "viewer"}, {"libCorvex.so", dir + "libCorvex.so"},
      {"house.kqv", dir + "house.kqv"}};
  std::string message;
  for (const char* name : {"house tour", "house.exe"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ViewerPackage::WritePackage(sources, dir + name, message)) << message;
    ref_pointer<SceneData> opened = NewScene();
    bool noView = true;
    ASSERT_EQ(opened->LoadFile(dir + name, &noView), 0);
    EXPECT_FALSE(noView);
    ExpectSmallTree(*opened);
    EXPECT_EQ(opened->GetFilePath(), dir + name);
  }
  EXPECT_TRUE(plugin->loads.empty());

  const std::string scene = testing_support::ReadFileBytes(dir + "house.kqv");
  const std::string package = testing_support::ReadFileBytes(dir + "house.exe");
  const std::pair<const char*, std::string> others[] = {
      {"program.exe", "program bytes" + scene},
      {"cut.exe", package.substr(0, package.size() - 1)},
  };
  for (const auto& [name, bytes] : others) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(testing_support::WriteFileBytes(dir + name, bytes));
    ref_pointer<SceneData> opened = NewScene();
    bool noView = false;
    EXPECT_EQ(opened->LoadFile(dir + name, &noView), E_FAIL);
    EXPECT_EQ(opened->GetFilePath(), "");
  }
}

TEST_F(SceneFilesTest, FailedLoadLeavesTheEmptySceneAndTheFileAlone) {
  const std::string path = dir + "damaged.kqv";
  ASSERT_TRUE(testing_support::WriteFileBytes(path, "PK\x03\x04 not really an archive"));
  ref_pointer<SceneData> scene = SmallScene();
  bool noView = false;
  EXPECT_EQ(scene->LoadFile(path, &noView), E_FAIL);
  EXPECT_FALSE(scene->IsBusy());
  ASSERT_TRUE(scene->HasRoot());
  for (const auto& child : scene->GetRoot()->Children()) EXPECT_NE(child->m_Name, "house");
  EXPECT_EQ(scene->GetFilePath(), "");
  EXPECT_EQ(testing_support::ReadFileBytes(path), std::string("PK\x03\x04 not really an archive"));
}

// A FIFO, a device or a folder is refused at once (a reader would block or
// never end) and the open scene stays.
TEST_F(SceneFilesTest, OnlyRegularFilesAreOpened) {
  const std::string fifo = dir + "pipe.kqv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "scene.pag", "x"));
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir}) {
    SCOPED_TRACE(path);
    ref_pointer<SceneData> scene = SmallScene();
    testing::internal::CaptureStdout();
    EXPECT_EQ(scene->LoadFile(path, nullptr), E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not a regular file"), std::string::npos);
    ExpectSmallTree(*scene);
  }
  EXPECT_THROW(FileSerializer::ZipedFileReader(fifo, nullptr), const char*);
  EXPECT_EQ(FileSerializer::BinaryDataFile::Open(fifo, "rb", nullptr), nullptr);
}

// One depth limit for saves and loads: the deepest tree a file may hold
// saves and reopens; a deeper one is refused at saving with a message and
// the file stays as it was. Trees in memory may be deeper: their boxes are
// built without recursion.
TEST_F(SceneFilesTest, TheDeepestTreeAFileHoldsSavesAndReopensADeeperOneIsRefused) {
  ref_pointer<SceneData> scene = NewScene();
  scene->GetRoot()->ClearChildren();
  SGNode* last = scene->GetRoot();
  for (int depth = 1; depth < SGNode::kMaxTreeDepth; ++depth) {
    ref_pointer<SGNode> next = RecordingPlugin::Triangle(1.0f);  // empty groups would be dropped on load
    last = last->AddChild(next);
  }
  ASSERT_EQ(scene->GetRoot()->Height(), SGNode::kMaxTreeDepth);
  scene->Notify(SceneChange::kAll);
  ASSERT_EQ(scene->SaveFile(dir + "deep.kqv", nullptr), 0);
  ref_pointer<SceneData> opened = NewScene();
  ASSERT_EQ(opened->LoadFile(dir + "deep.kqv", nullptr), 0);
  int reopened = 1;
  for (SGNode* n = opened->GetRoot(); !n->Children().empty(); n = n->Children().front().get()) {
    EXPECT_EQ(n->Children().size(), 1u);
    ++reopened;
  }
  EXPECT_EQ(reopened, SGNode::kMaxTreeDepth);

  const std::string before = testing_support::ReadFileBytes(dir + "deep.kqv");
  // Built from the bottom up: each link is made before its group has
  // ancestors to walk.
  std::vector<ref_pointer<SGNode>> deeper(100000);
  for (auto& node : deeper) node = RecordingPlugin::Triangle(1.0f);
  for (size_t i = deeper.size() - 1; i > 0; --i) deeper[i - 1]->AddChild(deeper[i]);
  last->AddChild(deeper.front());
  deeper.clear();
  EXPECT_TRUE(scene->GetRoot()->GetBoundingBox().IsValidate());
  testing::internal::CaptureStdout();
  EXPECT_EQ(scene->SaveFile(dir + "deep.kqv", nullptr), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("deeper than 1000 nodes"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "deep.kqv"), before);
  // Taken apart from the top, so that no destructor releases a long chain.
  std::vector<ref_pointer<SGNode>> chain;
  for (SGNode* n = scene->GetRoot(); n; n = n->Children().empty() ? nullptr : n->Children().front().get())
    chain.push_back(n);
  for (auto& node : chain) node->ClearChildren();
}

// A tree of shared instances has 2^levels paths but only levels + 1 groups
// and 2 x levels links: saving and loading follow the nodes, not the paths.
// At 16 levels it opens whole; at 40 (10^12 objects shown) it opens too, its
// shared groups kept as they were, and only the instances made one per path
// (the node vector) are left out with a message; it saves again as it was.
TEST_F(SceneFilesTest, ALatticeOfSharedInstancesSavesAndLoadsByItsNodes) {
  for (const int levels : {16, 40}) {
    SCOPED_TRACE(levels);
    ref_pointer<SceneData> scene = NewScene();
    scene->GetRoot()->ClearChildren();
    scene_file_test::AddLattice(*scene->GetRoot(), levels);
    scene->Notify(SceneChange::kAll);
    ASSERT_EQ(scene->SaveFile(dir + "lattice.kqv", nullptr), 0);
    ref_pointer<SceneData> opened = NewScene();
    testing::internal::CaptureStdout();
    const HRESULT loaded = opened->LoadFile(dir + "lattice.kqv", nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (levels == 40) {
      ASSERT_EQ(loaded, 0) << printed;
      EXPECT_NE(printed.find("shows more than 4194304 objects through its shared references"), std::string::npos)
          << printed;
      EXPECT_EQ(opened->GetFilePath(), dir + "lattice.kqv");
      EXPECT_TRUE(opened->NodeVector().empty());
      ASSERT_EQ(opened->SaveFile(dir + "again.kqv", nullptr), 0);
      testing::internal::CaptureStdout();
      EXPECT_EQ(NewScene()->LoadFile(dir + "again.kqv", nullptr), 0);
      testing::internal::GetCapturedStdout();
    } else {
      ASSERT_EQ(loaded, 0) << printed;
      EXPECT_EQ(opened->NodeVector().size(), size_t{1} << levels);
    }
    const SGBoundingBox box = opened->GetRoot()->GetBoundingBox();
    ASSERT_TRUE(box.IsValidate());
    EXPECT_FLOAT_EQ(box.Max().x, levels + 1.0f);
    EXPECT_FLOAT_EQ(box.Max().y, 1.0f);
    EXPECT_FLOAT_EQ(box.Min().x, 0.0f);
    // Each level holds its original or a reference to it, and one reference.
    SGNode* level = opened->GetRoot()->Children().front().get();
    for (int i = 0; i < levels; ++i) {
      ASSERT_EQ(level->Children().size(), 2u) << i;
      EXPECT_EQ(level->Children().front()->GetOriNode(), level->Children().back()->GetOriNode()) << i;
      level = level->Children().front().get();
    }
    EXPECT_NE(dynamic_cast<SGRenderable*>(level->Children().front().get()), nullptr);
  }
}

// What an editor asks of a lattice's nodes follows the nodes, not the
// paths: every node listed once (unhide all, unlock all), a level's
// instances and its paths up counted first and, at 40 levels, left out
// with a message (hide, unhide, optimise); at 10 levels each path gives
// its instance as before.
TEST_F(SceneFilesTest, ALatticeIsEditedByItsNodes) {
  for (const int levels : {10, 40}) {
    SCOPED_TRACE(levels);
    ref_pointer<SceneData> scene = NewScene();
    scene->GetRoot()->ClearChildren();
    scene_file_test::AddLattice(*scene->GetRoot(), levels);
    testing::internal::CaptureStdout();
    // The root, each level's group and link, the leaf.
    EXPECT_EQ(scene->GetAllNodes().size(), 1u + 2u * levels + 2u);
    SGNode* top = scene->GetRoot()->Children().front().get();
    SGNode* middle = top;
    for (int i = 0; i < levels / 2; ++i) middle = middle->Children().front().get();
    TirvaneEngineAPI::RenIncList instances;
    scene->CollectNodeRenIncs(instances, middle, true);
    top->Hide(scene.get());
    top->UnHide(scene.get());
    const int merged = scene->OptimizeNode(top, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (levels == 40) {
      EXPECT_TRUE(instances.empty());
      EXPECT_EQ(merged, 0);
      EXPECT_EQ(top->Children().size(), 2u);
      for (const char* left : {"a node's instances are left out", "the instances below a node are left out"})
        EXPECT_NE(printed.find(std::string("more than 4194304 objects through its shared references: ") + left),
                  std::string::npos)
            << printed;
    } else {
      // Paths up to the middle level times the paths below it.
      EXPECT_EQ(instances.size(), size_t{1} << levels);
      EXPECT_EQ(printed.find("shared references"), std::string::npos) << printed;
    }
  }
}

TEST_F(SceneFilesTest, FileNameSplitsAtEitherSeparator) {
  ref_pointer<SceneData> scene = NewScene();
  scene->SetFilePath("C:\\a\\b.kqv");
  EXPECT_EQ(scene->GetFileName(), "\\b.kqv");
  scene->SetFilePath("/a/b.kqv");
  EXPECT_EQ(scene->GetFileName(), "/b.kqv");
  scene->SetFilePath("b.kqv");
  EXPECT_EQ(scene->GetFileName(), "UnNamed.UnNamed");
}

TEST_F(SceneFilesTest, InsertingOneComponentTwiceSharesTheFirst) {
  ref_pointer<SceneData> source = SmallScene();
  const std::string path = dir + "house.cpk";
  ASSERT_EQ(source->SaveFile(path, nullptr), 0);

  ref_pointer<SceneData> scene = NewScene();
  scene->GetRoot()->ClearChildren();
  ASSERT_EQ(scene->InsertComponent(path, nullptr, false, nullptr), 0);
  ASSERT_EQ(scene->InsertComponent(path, nullptr, false, nullptr), 0);
  auto& children = scene->GetRoot()->Children();
  ASSERT_EQ(children.size(), 2u);
  SGNode* first = children.front().get();
  SGNode* second = children.back().get();
  EXPECT_FALSE(first->IsRefNode());
  EXPECT_EQ(first->m_Name, path);
  EXPECT_TRUE(second->IsRefNode());
  EXPECT_EQ(second->GetOriNode(), first);
  EXPECT_EQ(scene->GetComponentLib().size(), 2u);
  EXPECT_EQ(scene->InsertComponent(dir + "missing.cpk", nullptr, false, nullptr), E_FAIL);
}

TEST_F(SceneFilesTest, ResetRenderingParamDerivesFromTheSceneSize) {
  ref_pointer<SceneData> scene = NewScene();
  scene->GetRoot()->ClearChildren();
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, -1}, {10, 20, -1}, {0, 20, 2}});
  scene->GetRoot()->AddChild(new SGRenderable(g.get(), nullptr));
  scene->GetRoot()->DirtyBoundBox();
  scene->GetRenderingParam().GroundHeight = 42.0f;
  scene->GetRenderingParam().FogDensity = 0.5f;

  struct Counter : CObserver {
    void OnChange(DWORD flags) override { renderingNotices += flags == SceneChange::kRenderingParam; }
    int renderingNotices = 0;
  } counter;
  scene->AddObserver(&counter);
  scene->ResetRenderingParam();
  scene->RemoveObserver(&counter);

  const float r = scene->GetRadius();
  EXPECT_EQ(counter.renderingNotices, 1);
  EXPECT_FLOAT_EQ(scene->GetRenderingParam().GroundHeight, -1.0f - std::min(r * 0.004f, 3.0f));
  EXPECT_FLOAT_EQ(scene->GetRenderingParam().FogDensity, static_cast<float>((2.0 / r) * 0.01));
  EXPECT_NEAR(scene->GetBakingParam().PathReach, std::sqrt(509.0), 1e-3);
}

TEST_F(SceneFilesTest, CachedRangeBuildsTheNodeVector) {
  ref_pointer<SceneData> scene = SmallScene();
  const float* range = scene->GetCachedRange();
  EXPECT_FLOAT_EQ(range[0], 0.001f);
  EXPECT_FLOAT_EQ(range[1], 0.0005f);
  EXPECT_EQ(scene->NodeVector().size(), 1u);
}

}  // namespace

// Pages travel with the scene file; a second load into one scene appends.
TEST_F(SceneFilesTest, PagesSurviveASaveAndALoad) {
  ref_pointer<SceneData> saved = SmallScene();
  RenderingParam a, b;
  a.CameraEye = VERTEX3D(1, 2, 3);
  b.FieldOfView = 55.0f;
  saved->GetSceneTabManager()->AddScene("front", a);
  saved->GetSceneTabManager()->AddScene("back", b);
  ASSERT_EQ(saved->SaveFile(dir + "pages.kqv", nullptr), 0);

  ref_pointer<SceneData> opened = NewScene();
  bool noView = false;
  ASSERT_EQ(opened->LoadFile(dir + "pages.kqv", &noView), 0);
  auto& pages = opened->GetSceneTabManager()->Scenes();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]->m_Name, "front");
  EXPECT_EQ(pages[0]->m_Param.CameraEye.z, 3.0f);
  EXPECT_EQ(pages[1]->m_Name, "back");
  EXPECT_EQ(pages[1]->m_Param.FieldOfView, 55.0f);

  ASSERT_EQ(opened->LoadFile(dir + "pages.kqv", &noView), 0);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[2]->m_Name, "front");
  EXPECT_EQ(pages[3]->m_Name, "back");
}

// A file whose pages are read before a later part of it turns out damaged:
// the failed load leaves the pages the scene had and none of the file's.
TEST_F(SceneFilesTest, AFailedLoadKeepsThePagesAndAddsNoneOfTheFile) {
  static constexpr _GUID kLater = {0x5A17E0B1, 0x0C3D, 0x4E2F, {0x91, 0x0A, 0x7B, 0x22, 0x10, 0x3C, 0x44, 0x01}};
  struct LaterData : ISerializer {
    explicit LaterData(bool damaged) : ISerializer(kLater), m_damaged(damaged) {}
    void Save(TirvaneEngineAPI::IFile* file) override { FileSerializer::WriteValue<int32_t>(file, 7); }
    void Load(TirvaneEngineAPI::IFile* file) override {
      FileSerializer::ReadValue<int32_t>(file);
      if (m_damaged) throw FileSerializer::kFormatError;
    }
    bool m_damaged;
  };
  ref_pointer<SceneData> saved = SmallScene();
  RenderingParam page;
  saved->GetSceneTabManager()->AddScene("front", page);
  saved->GetSceneTabManager()->AddScene("back", page);
  saved->AddSerializer(new LaterData(false));
  ASSERT_EQ(saved->SaveFile(dir + "later.kqv", nullptr), 0);

  ref_pointer<SceneData> opened = NewScene();
  opened->GetSceneTabManager()->AddScene("kept", page);
  opened->AddSerializer(new LaterData(true));
  EXPECT_LT(opened->LoadFile(dir + "later.kqv", nullptr), 0);
  auto& pages = opened->GetSceneTabManager()->Scenes();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->m_Name, "kept");
}
