// Hot spots: their group in scene files (built by hand, read and written
// back byte for byte), the top view's camera and the place of a hot spot on
// it, the tour description read back by an independent XML reader, the
// rendered faces, the tour folder that is replaced only when complete, and
// the work folders of killed exports that the next export removes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "api/SceneViewerStub.h"
#include "document/SceneData.h"
#include "document/stream/MemoryDataFile.h"
#include "foundation/core/MemManager.h"
#include "objects/hotspots/HotSpots.h"
#include "objects/lights/LightTestSupport.h"
#include "platform/SafeFiles.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

template <class T>
void Put(Bytes& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

void Trailer(Bytes& out, size_t childrenStart) {
  Put(out, int16_t{30000});
  Put(out, static_cast<int64_t>(out.size() - 2 - childrenStart));
  Put(out, int16_t{-1});
}

const _GUID kRoom{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

// Group 57 with one hot spot on the room at (1, 2, 3); unknown: a group of
// another id inside 57 as well.
Bytes HotSpotGroup(bool unknown) {
  Bytes out;
  Put(out, int16_t{57});
  const size_t spots = out.size();
  Put(out, int16_t{56});
  const size_t spot = out.size();
  Put(out, int16_t{1621});
  Put(out, kRoom);
  Put(out, int16_t{2425});
  Put(out, 1.0f), Put(out, 2.0f), Put(out, 3.0f);
  Trailer(out, spot);
  if (unknown) {
    Put(out, int16_t{77});
    const size_t other = out.size();
    Put(out, int16_t{2425});
    Put(out, 9.0f), Put(out, 9.0f), Put(out, 9.0f);
    Trailer(out, other);
  }
  Trailer(out, spots);
  return out;
}

class HotSpotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempSubdir("hot-spots");
    scene->GetRoot()->ClearChildren();
    room = new SGNode();
    room->m_GUID = kRoom;
    room->AddChild(lights_test::Box(VERTEX3D(-10, -5, 0), VERTEX3D(10, 5, 3)).get());
    scene->GetRoot()->AddChild(room);
  }
  C360HotSpotManager& Spots() {
    return *dynamic_cast<C360HotSpotManager*>(scene->GetObjectManager(ATT_HOT_SPOT).get());
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  std::string dir;
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  ref_pointer<SGNode> room;
};

class ViewerOf : public SceneViewerStub {
 public:
  explicit ViewerOf(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}
  IScene* GetScene() override { return m_pScene; }
  IShaderState GetShaderState() override { return IShaderState(*m_pScene); }
  // The top view: a stand-in picture, or a failure.
  HRESULT ExportImage(std::string path, int, int, int, bool, IShaderState) override {
    if (failTopView) return E_FAIL;
    return testing_support::WriteFileBytes(path, "picture") ? 0 : E_FAIL;
  }
  bool failTopView = false;

 private:
  IScene* m_pScene;
};

TEST_F(HotSpotTest, TheGroupIsReadAndWrittenBackByteForByte) {
  for (bool unknown : {false, true}) {
    ref_pointer<SceneData> loaded = new SceneData(nullptr, nullptr);
    auto* spots = dynamic_cast<C360HotSpotManager*>(loaded->GetObjectManager(ATT_HOT_SPOT).get());
    FileSerializer::MemoryDataFile in(HotSpotGroup(unknown));
    FileSerializer::ReadValue<int16_t>(&in);
    FileSerializer::C360HotSpotSerializeBlockGroup(*spots).Load(&in);
    ASSERT_EQ(spots->GetAttachments().size(), 1u) << "the unknown group makes no hot spot";
    auto* spot = dynamic_cast<C360HotSpot*>(spots->GetAttachments()[0].get());
    EXPECT_EQ(spot->m_Position, VERTEX3D(1, 2, 3));
    EXPECT_EQ(spot->m_fRadius, 1.0f);
    EXPECT_EQ(spot->ParentGUIDs(), std::vector<_GUID>{kRoom});
  }
  ref_pointer<C360HotSpot> spot = new C360HotSpot(VERTEX3D(1, 2, 3), 3.0f);
  room->Attatch(spot.get(), scene.get());
  FileSerializer::MemoryDataFile out;
  FileSerializer::C360HotSpotSerializeBlockGroup(Spots()).Save(&out);
  EXPECT_EQ(out.Bytes(), HotSpotGroup(false));
}

// Every cut of the group is refused with its reason; a hot spot on a node
// that is not in the scene stays listed and hangs nowhere.
TEST_F(HotSpotTest, DamagedGroupsAreRefusedAndUnknownNodesCarryNothing) {
  const Bytes group = HotSpotGroup(true);
  for (size_t cut = 2; cut < group.size(); ++cut) {
    FileSerializer::MemoryDataFile in(Bytes(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(cut)));
    FileSerializer::ReadValue<int16_t>(&in);
    testing::internal::CaptureStdout();
    EXPECT_THROW(FileSerializer::C360HotSpotSerializeBlockGroup(Spots()).Load(&in), const char*) << "cut at " << cut;
    testing::internal::GetCapturedStdout();
  }
  ref_pointer<SceneData> loaded = new SceneData(nullptr, nullptr);
  loaded->GetRoot()->ClearChildren();
  auto* spots = dynamic_cast<C360HotSpotManager*>(loaded->GetObjectManager(ATT_HOT_SPOT).get());
  FileSerializer::MemoryDataFile in(group);
  FileSerializer::ReadValue<int16_t>(&in);
  FileSerializer::C360HotSpotSerializeBlockGroup(*spots).Load(&in);
  loaded->RelinkAfterLoad();
  ASSERT_EQ(spots->GetAttachments().size(), 1u);
  EXPECT_TRUE(spots->GetAttachments()[0]->Parents().empty());
  EXPECT_TRUE(loaded->CollectAttachmentIncs(ATT_HOT_SPOT).empty());
}

TEST_F(HotSpotTest, SceneFilesKeepHotSpotsOnTheirNodes) {
  ref_pointer<C360HotSpot> spot = new C360HotSpot(VERTEX3D(4, 5, 6), 3.0f);
  room->Attatch(spot.get(), scene.get());
  ASSERT_EQ(scene->SaveFile(dir + "spots.kqv", nullptr), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  ASSERT_EQ(opened->LoadFile(dir + "spots.kqv", nullptr), 0);
  const auto incs = opened->CollectAttachmentIncs(ATT_HOT_SPOT);
  ASSERT_EQ(incs.size(), 1u);
  auto* loaded = dynamic_cast<C360HotSpot*>(incs[0]->GetAttatchment());
  EXPECT_EQ(loaded->m_Position, VERTEX3D(4, 5, 6));
  EXPECT_EQ(loaded->m_fRadius, 1.0f) << "the radius is not stored";
  EXPECT_EQ(loaded->Parents()[0]->m_GUID, kRoom);
}

TEST_F(HotSpotTest, HandlesBoxTheirSpotAndClearingTakesEverySpotAway) {
  ref_pointer<C360HotSpot> spot = new C360HotSpot(VERTEX3D(1, 2, 3), 0.5f);
  room->Attatch(spot.get(), scene.get());
  room->Attatch(new C360HotSpot(VERTEX3D(), 1.0f), scene.get());
  Spots().Collect();
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle = spot->CreateOpera(*scene);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->GetBoundBox().Min(), VERTEX3D(0.5f, 1.5f, 2.5f));
  EXPECT_EQ(handle->GetDirection(), VERTEX3D(0, 0, 1));
  handle->SetPostion(VERTEX3D(4, 4, 4));
  EXPECT_EQ(spot->m_Position, VERTEX3D(4, 4, 4));

  ViewerOf viewer(scene.get());
  Spots().ClearAllHotSopt(viewer);
  EXPECT_TRUE(Spots().GetAttachments().empty());
  EXPECT_TRUE(scene->CollectAttachmentIncs(ATT_HOT_SPOT).empty());
  EXPECT_TRUE(room->GetAttatchs(ATT_HOT_SPOT).empty());
  std::vector<std::string> names;
  EXPECT_EQ(Spots().ExportTo(dir, 8, viewer, names), 0) << "no hot spots: nothing written";
  EXPECT_TRUE(names.empty());
}

TEST_F(HotSpotTest, TheTopViewFramesTheSceneAlongTheImagesLongerSide) {
  const TopViewCamera tall = GetTopViewCamera(*scene, 240, 480);
  EXPECT_EQ(tall.up, VERTEX3D(1, 0, 0)) << "x is the longer extent, the image is tall";
  EXPECT_EQ(GetTopViewCamera(*scene, 480, 240).up, VERTEX3D(0, 1, 0));
  EXPECT_EQ(tall.direction, VERTEX3D(0, 0, -1));
  const double fov = scene->GetRenderingParam().FieldOfView * M_PI / 180.0;
  EXPECT_NEAR(tall.eye.z, 1.5 + 1.5 * 0.5 * std::sqrt(500.0) / std::tan(fov / 2), 1e-3);
  EXPECT_EQ(GetCubeFaceFileName(2, 4, ".jpg"), "_cube2top.jpg");
}

// The description read back with Python's XML parser; the script exits 0
// when the document has the expected shape.
TEST_F(HotSpotTest, TheTourDescriptionNamesEveryFaceOfEveryPlacement) {
  ref_pointer<C360HotSpot> spot = new C360HotSpot(VERTEX3D(0, 0, 1.5f), 1.0f);
  room->Attatch(spot.get(), scene.get());
  // At the centre of the scene's box it lands in the middle of the view.
  const auto incs = scene->CollectAttachmentIncs(ATT_HOT_SPOT);
  ASSERT_EQ(incs.size(), 1u);
  const VERTEX2D at = Spots().TopViewPosition(*incs[0], 240, 480);
  EXPECT_NEAR(at.x, 120.0f, 1e-3f);
  EXPECT_NEAR(at.y, 240.0f, 1e-3f);

  // The room shown twice: the hot spot stands in two places.
  room->Detatch(spot.get(), scene.get());
  ref_pointer<SGNode> shown = room->CreateRefNode();
  shown->GetOrCreateTransform().makeTranslate(0, 100, 0);
  scene->GetRoot()->AddChild(shown);
  room->Attatch(spot.get(), scene.get());
  ViewerOf viewer(scene.get());
  const std::string file = dir + "config.xml";
  Spots().ExportConfig(file, viewer, 240, 480);
  const std::string check = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == 'root' and root.get('hotUrl') == 'topview.jpg' and root.get('num') == '2', root.attrib
hots = root.findall('hot')
assert len(hots) == 2
words = ['front', 'back', 'left', 'right', 'top', 'bottom']
for i, hot in enumerate(hots):
    assert [c.tag for c in hot] == ['front', 'back', 'left', 'right', 'up', 'down']
    assert [c.text for c in hot] == ['_cube%d%s.jpg' % (i, w) for w in words], [c.text for c in hot]
xs = sorted(float(h.get('x')) for h in hots)
ys = sorted(float(h.get('y')) for h in hots)
assert all(0 <= x <= 240 for x in xs), xs
assert ys[1] - ys[0] > 1, ys
)";
  EXPECT_EQ(testing_support::RunProgram({"python3", "-c", check, file}), 0);
  EXPECT_EQ(testing_support::ReadFileBytes(file).rfind("<?xml", 0), std::string::npos) << "no declaration";
}

TEST_F(HotSpotTest, FacesAreRenderedAndNamedWithoutTheirFolder) {
  TIRVANE_REQUIRE_GL();
  room->Attatch(new C360HotSpot(VERTEX3D(0, 0, 1.5f), 1.0f), scene.get());
  room->Attatch(new C360HotSpot(VERTEX3D(5, 0, 1.5f), 1.0f), scene.get());
  ViewerOf viewer(scene.get());
  std::vector<std::string> names;
  const int64_t bytes = Spots().ExportTo(dir, 34, viewer, names);
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[0], "_cube0front.jpg");
  EXPECT_EQ(names[11], "_cube1bottom.jpg");
  int64_t sum = 0;
  for (const std::string& name : names) sum += static_cast<int64_t>(fs::file_size(dir + name));
  EXPECT_EQ(bytes, sum);
  EXPECT_GT(bytes, 0);
  EXPECT_EQ(testing_support::RunProgram({"python3", "-c",
                                          "import sys; d=open(sys.argv[1],'rb').read(); "
                                          "sys.exit(0 if d[:2]==b'\\xff\\xd8' else 1)",
                                          dir + names[0]}),
            0)
      << "a JPEG picture";
}

TEST_F(HotSpotTest, TheTourFolderIsReplacedOnlyWhenTheTourIsComplete) {
  TIRVANE_REQUIRE_GL();
  room->Attatch(new C360HotSpot(VERTEX3D(0, 0, 1.5f), 1.0f), scene.get());
  const std::string tour = dir + "tour";
  fs::create_directory(tour);
  testing_support::WriteFileBytes(tour + "/_cube7left.jpg", "earlier tour");
  ViewerOf viewer(scene.get());
  std::vector<std::string> names;
  std::string error;
  viewer.failTopView = true;
  EXPECT_EQ(Spots().ExportTour(tour, 8, 24, 48, viewer, names, &error), -1);
  EXPECT_NE(error.find("top view"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(tour + "/_cube7left.jpg")) << "the earlier tour stays";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing left beside it";
  EXPECT_TRUE(names.empty());

  viewer.failTopView = false;
  // A folder that cannot be made (its parent is a file) is named in the error.
  testing_support::WriteFileBytes(dir + "plain", "a file");
  EXPECT_EQ(Spots().ExportTour(dir + "plain/tour", 8, 24, 48, viewer, names, &error), -1);
  EXPECT_NE(error.find(dir + "plain/"), std::string::npos) << error;
  EXPECT_TRUE(names.empty());
  // A file in the tour folder's place is not replaced.
  EXPECT_EQ(Spots().ExportTour(dir + "plain", 8, 24, 48, viewer, names, &error), -1);
  EXPECT_NE(error.find("is a file"), std::string::npos) << error;
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "plain"), "a file");
  fs::remove(dir + "plain");

  Spots().ExportTour(tour + "/sub/../", 8, 24, 48, viewer, names, &error);
  EXPECT_FALSE(fs::exists(tour + "/_cube7left.jpg"));
  EXPECT_TRUE(fs::is_regular_file(tour + "/config.xml"));
  EXPECT_TRUE(fs::is_regular_file(tour + "/topview.jpg"));
  EXPECT_EQ(names.size(), 6u);
  for (const std::string& name : names) EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A folder in the tour's place that holds anything but an earlier tour is
// not replaced (it would go with everything in it), nor are the names that
// normalise to no folder of their own; a description that cannot be
// written whole leaves the earlier tour as it was.
TEST_F(HotSpotTest, ATourTakesThePlaceOfAnEarlierTourOnly) {
  ViewerOf viewer(scene.get());
  std::vector<std::string> names;
  std::string error;
  testing_support::WriteFileBytes(dir + "outside.txt", "keep me");
  // Each folder holds an earlier tour's description and one thing more.
  const struct {
    const char* stranger;
    std::function<void(const std::string&)> make;
  } strangers[] = {
      {"letters", [](const std::string& at) { fs::create_directory(at); }},
      {"notes.txt", [](const std::string& at) { testing_support::WriteFileBytes(at, "keep me"); }},
      {"topview.jpg", [this](const std::string& at) { fs::create_symlink(dir + "outside.txt", at); }},
      {"_cube1top.jpg.tmp", [](const std::string& at) { testing_support::WriteFileBytes(at, "keep me"); }},
  };
  for (const auto& c : strangers) {
    SCOPED_TRACE(c.stranger);
    const std::string folder = dir + "documents-" + c.stranger;
    fs::create_directory(folder);
    testing_support::WriteFileBytes(folder + "/config.xml", "<mine/>");
    c.make(folder + "/" + c.stranger);
    EXPECT_EQ(Spots().ExportTour(folder, 8, 24, 48, viewer, names, &error), -1);
    EXPECT_NE(error.find("holds \"" + std::string(c.stranger) + "\""), std::string::npos) << error;
    EXPECT_EQ(testing_support::ReadFileBytes(folder + "/config.xml"), "<mine/>");
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder + "/" + c.stranger)));
    fs::remove_all(folder);
  }
  // The folder above, named through "..", holds more than a tour as well.
  fs::create_directory(dir + "sub");
  EXPECT_EQ(Spots().ExportTour(dir + "sub/..", 8, 24, 48, viewer, names, &error), -1);
  EXPECT_NE(error.find("holds"), std::string::npos) << error;
  fs::remove(dir + "sub");
  for (const char* none : {".", "..", "/", ""}) {
    EXPECT_EQ(Spots().ExportTour(none, 8, 24, 48, viewer, names, &error), -1) << none;
    EXPECT_NE(error.find("no tour folder"), std::string::npos) << none << ": " << error;
  }
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "outside.txt"), "keep me");
  EXPECT_TRUE(names.empty());
  const std::string mine = dir + "tour";
  fs::create_directory(mine);
  testing_support::WriteFileBytes(mine + "/config.xml", "<mine/>");

  // The description cut by a file-size limit (in a child process): the
  // export fails, the earlier tour stays and nothing is left beside it.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto cut = [&] {
    const rlimit limit{32, 32};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    std::string why;
    std::vector<std::string> faces;
    const bool failed = Spots().ExportTour(mine, 8, 24, 48, viewer, faces, &why) == -1;
    const bool earlier = testing_support::ReadFileBytes(mine + "/config.xml") == "<mine/>";
    const bool alone = std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 2;
    const bool named = why.find("config.xml: cannot be written") != std::string::npos;
    // Only the exit status speaks: the limit holds for the child's captured output too.
    std::_Exit(failed && earlier && alone && named ? 0 : 1);
  };
  EXPECT_EXIT(cut(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_EQ(testing_support::ReadFileBytes(mine + "/config.xml"), "<mine/>");

  // Written whole, the new tour replaces the earlier one.
  EXPECT_EQ(Spots().ExportTour(mine, 8, 24, 48, viewer, names, &error), 0) << error;
  EXPECT_NE(testing_support::ReadFileBytes(mine + "/config.xml"), "<mine/>");
  EXPECT_EQ(testing_support::ReadFileBytes(mine + "/topview.jpg"), "picture");
}

}  // namespace

namespace {

// An export killed while it renders its top view (in a child process)
// leaves its work folder beside the target; the next export to that
// target removes it, and with it nothing that any other export or the user
// made: not a folder of the same name pattern without a marker or with a
// marker that is a link, not a link to a marked folder, not another
// target's work, not the work of an export that still runs, and not what
// links inside the killed export's folder point to.
TEST_F(HotSpotTest, TheNextExportRemovesTheWorkFolderOfAKilledExportAndNothingElse) {
  class KillingViewer : public ViewerOf {
   public:
    using ViewerOf::ViewerOf;
    HRESULT ExportImage(std::string, int, int, int, bool, IShaderState) override {
      std::raise(SIGKILL);
      return E_FAIL;
    }
  };
  const std::string tour = dir + "tour";
  // The child runs the test anew in a temporary folder of its own: it
  // exports into this test's folder, which it finds in the environment it
  // inherits (its own run of this line keeps the value).
  constexpr const char* kFolder = "TIRVANE_KILLED_TOUR";
  setenv(kFolder, tour.c_str(), 0);
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto killed = [&] {
    KillingViewer viewer(scene.get());
    std::vector<std::string> faces;
    std::string why;
    Spots().ExportTour(std::getenv(kFolder), 8, 24, 48, viewer, faces, &why);
    std::_Exit(0);
  };
  EXPECT_EXIT(killed(), testing::KilledBySignal(SIGKILL), "");
  GTEST_FLAG_SET(death_test_style, style);
  unsetenv(kFolder);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  ASSERT_EQ(left.size(), 1u) << "the killed export left its work folder";
  const std::string work = dir + left[0];
  ASSERT_EQ(left[0].rfind(".tour.", 0), 0u) << left[0];
  EXPECT_TRUE(fs::is_regular_file(work + "/.tour-export"));
  EXPECT_TRUE(fs::is_directory(work + "/tour"));
  EXPECT_FALSE(fs::exists(tour));
  // Links inside it to a file and a folder of the user's.
  testing_support::WriteFileBytes(dir + "outside.txt", "keep me");
  fs::create_directory(dir + "outside");
  testing_support::WriteFileBytes(dir + "outside/inner.txt", "keep me");
  fs::create_symlink(dir + "outside.txt", work + "/tour/_cube0top.jpg");
  fs::create_directory_symlink(dir + "outside", work + "/tour/more");

  const std::string hex = "0123456789ABCDEF0123456789ABCDEF";
  auto marked = [&](const std::string& folder) {
    fs::create_directory(folder);
    testing_support::WriteFileBytes(folder + "/.tour-export", "");
    testing_support::WriteFileBytes(folder + "/mine.txt", "keep me");
  };
  // The user's look-alikes.
  const std::string unmarked = dir + ".tour." + hex;
  fs::create_directory(unmarked);
  testing_support::WriteFileBytes(unmarked + "/mine.txt", "keep me");
  const std::string linkedMarker = dir + ".tour.1" + hex.substr(1);
  fs::create_directory(linkedMarker);
  fs::create_symlink(dir + "outside.txt", linkedMarker + "/.tour-export");
  marked(dir + "elsewhere");
  const std::string linkedFolder = dir + ".tour.2" + hex.substr(1);
  fs::create_directory_symlink(dir + "elsewhere", linkedFolder);
  const std::vector<std::string> otherNames = {dir + ".tours." + hex, dir + ".tour.old." + hex,
                                               dir + ".tour." + hex.substr(0, 31), dir + ".tour.abcdef" + hex.substr(6)};
  for (const std::string& other : otherNames) marked(other);
  // The work folder of an export that is still running.
  const std::string running = dir + ".tour.3" + hex.substr(1);
  const int held = CreateLockedWorkFolder(running, ".tour-export", "running");
  ASSERT_GE(held, 0);

  ViewerOf viewer(scene.get());
  std::vector<std::string> names;
  std::string error;
  ASSERT_EQ(Spots().ExportTour(tour, 8, 24, 48, viewer, names, &error), 0) << error;
  EXPECT_FALSE(fs::exists(fs::symlink_status(work))) << "the killed export's work folder stays";
  EXPECT_TRUE(fs::is_regular_file(tour + "/config.xml"));
  EXPECT_FALSE(fs::exists(tour + "/.tour-export")) << "the tour holds no marker";
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "outside.txt"), "keep me");
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "outside/inner.txt"), "keep me");
  EXPECT_EQ(testing_support::ReadFileBytes(unmarked + "/mine.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(linkedMarker + "/.tour-export"));
  EXPECT_TRUE(fs::is_symlink(linkedFolder));
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "elsewhere/mine.txt"), "keep me");
  for (const std::string& other : otherNames) EXPECT_EQ(testing_support::ReadFileBytes(other + "/mine.txt"), "keep me") << other;
  EXPECT_TRUE(fs::is_regular_file(running + "/.tour-export"));
  // Ended, the running export's folder is one a killed export left.
  close(held);
  viewer.failTopView = true;
  EXPECT_EQ(Spots().ExportTour(tour, 8, 24, 48, viewer, names, &error), -1);
  EXPECT_FALSE(fs::exists(running));
  EXPECT_TRUE(fs::is_regular_file(tour + "/config.xml")) << "a failed export leaves the tour as it was";
}

// A killed export's work folder that cannot be removed whole (here a tree
// nested deeper than the removal goes) keeps its marker with what is left,
// so it stays known as work and is not left for good as a stray folder;
// the export itself succeeds.
TEST_F(HotSpotTest, AWorkFolderThatCannotBeRemovedWholeKeepsItsMarker) {
  const std::string tour = dir + "tour";
  const std::string work = dir + ".tour.00000000000000000000000000000DEF";
  fs::create_directory(work);
  testing_support::WriteFileBytes(work + "/.tour-export", "");
  std::string deep = work + "/tour";
  for (int i = 0; i < 40; ++i) deep += "/d";
  fs::create_directories(deep);
  testing_support::WriteFileBytes(work + "/tour/config.xml", "<killed/>");
  ViewerOf viewer(scene.get());
  std::vector<std::string> names;
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_EQ(Spots().ExportTour(tour, 8, 24, 48, viewer, names, &error), 0) << error;
  EXPECT_NE(testing::internal::GetCapturedStdout().find(work), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(tour + "/config.xml"));
  EXPECT_FALSE(fs::exists(work + "/tour/config.xml"));
  EXPECT_TRUE(fs::is_regular_file(work + "/.tour-export")) << "the marker went before the rest";
}

// An export killed between the two renames of a swap that could not
// exchange the folders at once left the earlier tour in its work folder and
// none in the target's place: the next export puts it back, even when that
// export then fails.
TEST_F(HotSpotTest, AnEarlierTourParkedByAKilledSwapComesBack) {
  const std::string tour = dir + "tour";
  const std::string work = dir + ".tour.00000000000000000000000000000ABC";
  fs::create_directory(work);
  testing_support::WriteFileBytes(work + "/.tour-export", "");
  fs::create_directories(work + "/old");
  testing_support::WriteFileBytes(work + "/old/config.xml", "<earlier/>");
  fs::create_directories(work + "/tour");
  testing_support::WriteFileBytes(work + "/tour/config.xml", "<new/>");
  ViewerOf viewer(scene.get());
  viewer.failTopView = true;
  std::vector<std::string> names;
  std::string error;
  EXPECT_EQ(Spots().ExportTour(tour, 8, 24, 48, viewer, names, &error), -1);
  EXPECT_EQ(testing_support::ReadFileBytes(tour + "/config.xml"), "<earlier/>");
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

// A caller that exports each tour to a folder of a new name never exports
// to the same target twice: the work that killed exports to any target in a
// folder is removed on its own, a parked earlier tour goes back to its
// target, and the work of a running export, an unmarked look-alike and a
// folder of another pattern stay.
TEST_F(HotSpotTest, TheWorkOfKilledExportsToAnyTargetInAFolderIsRemoved) {
  const std::string hex = "0123456789ABCDEF0123456789ABCDEF";
  auto work = [&](const std::string& target, const std::string& digits) {
    const std::string at = dir + "." + target + "." + digits;
    fs::create_directories(at + "/tour");
    testing_support::WriteFileBytes(at + "/.tour-export", "");
    testing_support::WriteFileBytes(at + "/tour/config.xml", "<killed/>");
    return at;
  };
  const std::string first = work("A1", hex), second = work("B2", hex);
  fs::create_directory(second + "/old");
  testing_support::WriteFileBytes(second + "/old/config.xml", "<earlier/>");
  const std::string unmarked = dir + ".C3." + hex;
  fs::create_directory(unmarked);
  testing_support::WriteFileBytes(unmarked + "/mine.txt", "keep me");
  const std::string other = work("D4", hex.substr(0, 31) + "g");
  const std::string running = dir + ".E5." + hex;
  const int held = CreateLockedWorkFolder(running, ".tour-export", "running");
  ASSERT_GE(held, 0);
  C360HotSpotManager::RemoveAbandonedTourWork(dir);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "B2/config.xml"), "<earlier/>");
  EXPECT_EQ(testing_support::ReadFileBytes(unmarked + "/mine.txt"), "keep me");
  EXPECT_TRUE(fs::is_regular_file(other + "/tour/config.xml"));
  EXPECT_TRUE(fs::is_regular_file(running + "/.tour-export"));
  close(held);
}

}  // namespace
