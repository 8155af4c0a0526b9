// Scene and component files: the archive as independent readers see it, the
// version rules, the entry choice, packages, failed saves and damaged files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "document/files/LoadCompeontFile.h"
#include "document/files/SceneFileTestSupport.h"
#include "document/files/SerializeKQVFile.h"
#include "document/datablocks/SerializeVersionInfo.h"
#include "engine/testing/TestSupport.h"
#include "foundation/text/Encodings.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/UICallBack.h"

namespace {

using namespace FileSerializer;
using namespace scene_file_test;
using testing_support::MakeTempSubdir;
using testing_support::ReadFileBytes;

// Entries (name and method, one per line), the archive test result, the
// first bytes of the model entry in hex, and the snapshot in hex.
constexpr const char* kInspectArchive = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, i.compress_type)
print("test", z.testzip())
print("model", z.read("Tirvanemodel")[:38].hex())
if "SnapShot.jpg" in z.namelist():
    print("snapshot", z.read("SnapShot.jpg").hex())
)";

// Writes an archive with one entry of the given name and hex content.
constexpr const char* kWriteOneEntry = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(sys.argv[2], bytes.fromhex(sys.argv[3]))
)";

std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The first bytes every model entry starts with: root 31, version group 0
// with the program's version string and number.
Bytes ExpectedModelStart() {
  Bytes b;
  Put<int16_t>(b, 31);
  Put<int16_t>(b, 0);
  const Bytes text = StringLeaf(2225, "Tirvane 4.2.2012.06.16");
  b.insert(b.end(), text.begin(), text.end());
  Put<int16_t>(b, 2226);
  Put<uint32_t>(b, 0x40870B3A);
  return b;
}

HRESULT SaveScene(FakeSceneHost& scene, const std::string& path, bool component = false) {
  NullViewer viewer;
  CSerializeKQVFile file(path, &scene, nullptr, component ? kComponentFileLevel : kSceneFileLevel);
  return file.SaveArchive(component ? &viewer : nullptr);
}

HRESULT LoadScene(FakeSceneHost& scene, const std::string& path) {
  CSerializeKQVFile file(path, &scene, nullptr, kSceneFileLevel);
  return file.LoadArchive();
}

// Files of a folder whose names hold the writer's temporary marker.
int LeftoverTempFiles(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".saving-") != std::string::npos) ++count;
  return count;
}

TEST(SceneFileTest, IndependentReadersSeeTheEntriesTheirOrderAndDeflate) {
  const std::string folder = MakeTempSubdir("archive-layout");
  struct Case {
    bool component;
    std::string entries;
  };
  for (const Case& c : {Case{false, "Tirvanemodel 8\n"}, Case{true, "SnapShot.jpg 8\nTirvanemodel 8\n"}}) {
    SCOPED_TRACE(c.component ? "component" : "scene");
    const std::string path = folder + (c.component ? "part.cpk" : "scene.kqv");
    FakeSceneHost scene;
    ASSERT_EQ(SaveScene(scene, path, c.component), 0);
    const std::string report = RunPython(kInspectArchive, {path});
    std::string expected = c.entries + "test None\nmodel " + Hex(ExpectedModelStart()) + "\n";
    if (c.component) expected += "snapshot " + Hex(scene.snapshot) + "\n";
    EXPECT_EQ(report, expected);
    if (!c.component) {
      EXPECT_EQ(std::system(("unzip -tq '" + path + "' >/dev/null").c_str()), 0);
    }

    // The model entry is chosen by name, also behind the snapshot.
    FakeSceneHost loaded;
    EXPECT_EQ(LoadScene(loaded, path), 0);
  }
}

TEST(SceneFileTest, ASavedSceneLoadsBackWithItsDataAndRelinksOnce) {
  const std::string path = MakeTempSubdir("round-trip") + "scene.kqv";
  FakeSceneHost scene;
  scene.bake.DilatePasses = 3;
  scene.bake.OutputMask = 15;
  scene.input.LightmapSize = 512;
  scene.water.octaves = 7;
  scene.render.GroundHeight = 2.5f;
  scene.fields.startEye = VERTEX3D(1, 2, 3);
  scene.fields.filePath = "/scenes/house.kqv";
  scene.fields.modelPath = "/models/house.kmz";
  scene.fields.startViewValid = true;
  scene.fields.lines = {VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 1)};
  scene.fields.groundTextureScale = 0.25f;
  ref_pointer<TirvaneEngineAPI::IAnimation> walk = scene.animations.CreateAnimation("walk");
  scene.animations.AddAnimation(walk.get());
  ASSERT_EQ(SaveScene(scene, path), 0);
  EXPECT_EQ(scene.prepares, 1);

  FakeSceneHost loaded;
  ASSERT_EQ(LoadScene(loaded, path), 0);
  EXPECT_EQ(loaded.bake.DilatePasses, 3);
  EXPECT_EQ(loaded.bake.OutputMask, 15u);
  EXPECT_EQ(loaded.input.LightmapSize, 512);
  EXPECT_EQ(loaded.water.octaves, 7);
  EXPECT_EQ(loaded.render.GroundHeight, 2.5f);
  EXPECT_EQ(loaded.fields.startEye, VERTEX3D(1, 2, 3));
  EXPECT_EQ(loaded.fields.filePath, "/scenes/house.kqv");
  EXPECT_EQ(loaded.fields.modelPath, "/models/house.kmz");
  EXPECT_TRUE(loaded.fields.startViewValid);
  EXPECT_EQ(loaded.fields.lines, scene.fields.lines);
  EXPECT_EQ(loaded.fields.groundTextureScale, 0.25f);
  EXPECT_TRUE(loaded.groundKeepsScale);
  ASSERT_EQ(loaded.animations.GetAnimationCount(), 1);
  EXPECT_EQ(loaded.animations.GetAnimation(0)->GetName(), "walk");
  EXPECT_EQ(loaded.afterLoads, 1);
  EXPECT_EQ(loaded.relinks, 1);
  EXPECT_EQ(loaded.trackRegistrations, 1);
}

TEST(SceneFileTest, VersionRulesRefuseNewerAndTooOldFilesAndWarnAboutOlderOnes) {
  const std::string folder = MakeTempSubdir("versions");
  const Bytes versionString = StringLeaf(2225, "Tirvane x");
  struct Case {
    const char* name;
    std::vector<Bytes> root;  // children of group 31
    bool loads;
    unsigned firstText;  // 0: no message
    unsigned caption;
  };
  const Case cases[] = {
      {"2.19", {Group(0, {versionString, FloatLeaf(2226, 2.19f)})}, false, 144, 128},
      {"2.2", {Group(0, {versionString, FloatLeaf(2226, 2.2f)})}, true, 148, 128},
      {"4.0", {Group(0, {versionString, FloatLeaf(2226, 4.0f)})}, true, 148, 128},
      {"current", {Group(0, {versionString, FloatLeaf(2226, kProgramVersionNumber)})}, true, 0, 0},
      {"4.3", {Group(0, {versionString, FloatLeaf(2226, 4.3f)})}, false, 141, 125},
      {"no number", {Group(0, {versionString})}, false, 144, 128},
      {"no group 0", {}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "v.kqv";
    ASSERT_TRUE(WriteModelArchive(path, Group(31, c.root)));
    testing_support::MessageBoxRecorder boxes;
    FakeSceneHost scene;
    EXPECT_EQ(LoadScene(scene, path), c.loads ? 0 : E_FAIL);
    EXPECT_EQ(scene.relinks, c.loads ? 1 : 0);
    if (c.firstText == 0) {
      EXPECT_EQ(boxes.Count(), 0u);
      continue;
    }
    ASSERT_EQ(boxes.Count(), 1u);
    const testing_support::RecordedBox box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, EngineString(c.caption));
    EXPECT_EQ(box.text.rfind(EngineString(c.firstText), 0), 0u) << box.text;
    EXPECT_NE(box.text.find("Tirvane x"), std::string::npos);
    EXPECT_NE(box.text.find(kProgramVersionString), std::string::npos);
  }
}

// A version text longer than a name may be is refused before it is read,
// even when the file honestly holds all of it.
TEST(SceneFileTest, AnOverlongVersionTextIsRefusedUnread) {
  const std::string path = MakeTempSubdir("long-version") + "v.kqv";
  const Bytes longText = StringLeaf(2225, std::string(kMaxNameBytes + 1, 'v'));
  ASSERT_TRUE(WriteModelArchive(path, Group(31, {Group(0, {longText, FloatLeaf(2226, kProgramVersionNumber)})})));
  FakeSceneHost scene;
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadScene(scene, path), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("a string of 65537 bytes, more than the 65536 its kind may hold"),
            std::string::npos);
  EXPECT_EQ(scene.relinks, 0);
}

TEST(SceneFileTest, AnArchiveWithoutTheModelEntryIsReadThroughItsFirstEntry) {
  const std::string folder = MakeTempSubdir("first-entry");
  FakeSceneHost scene;
  scene.bake.DilatePasses = 9;
  const std::string saved = folder + "saved.kqv";
  ASSERT_EQ(SaveScene(scene, saved), 0);
  const std::string model = RunPython(R"(
import sys, zipfile
sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("Tirvanemodel").hex())
)",
                                      {saved});
  struct Case {
    const char* entry;
    std::string hex;
    HRESULT result;
  };
  for (const Case& c : {Case{"tirvanemodel", model, 0}, Case{"other", "0100ffff", E_FAIL},
                        Case{"readme.txt", "68656c6c6f", E_FAIL}}) {
    SCOPED_TRACE(c.entry);
    const std::string path = folder + "one.kqv";
    ASSERT_EQ(RunPython(kWriteOneEntry, {path, c.entry, c.hex}), "");
    FakeSceneHost loaded;
    EXPECT_EQ(LoadScene(loaded, path), c.result);
    if (c.result == 0) {
      EXPECT_EQ(loaded.bake.DilatePasses, 9);
    }
  }
}

TEST(SceneFileTest, ASceneAppendedToAProgramOpens) {
  const std::string folder = MakeTempSubdir("package");
  FakeSceneHost scene;
  scene.fields.modelPath = "inside the package";
  ASSERT_EQ(SaveScene(scene, folder + "scene.kqv"), 0);
  const std::string command = "cat /bin/true '" + folder + "scene.kqv' > '" + folder + "scene.exe'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  FakeSceneHost loaded;
  ASSERT_EQ(LoadScene(loaded, folder + "scene.exe"), 0);
  EXPECT_EQ(loaded.fields.modelPath, "inside the package");

  // Behind 5 GiB of other bytes (a sparse hole), every offset of the archive
  // lies beyond 32 bits.
  const std::string big = folder + "big.exe";
  ASSERT_EQ(std::system(("truncate -s 5G '" + big + "' && cat '" + folder + "scene.kqv' >> '" + big + "'").c_str()),
            0);
  FakeSceneHost far;
  EXPECT_EQ(LoadScene(far, big), 0);
  EXPECT_EQ(far.fields.modelPath, "inside the package");
  std::remove(big.c_str());
}

TEST(SceneFileTest, AFailedSaveLeavesTheEarlierFileByteForByte) {
  const std::string folder = MakeTempSubdir("failed-save");
  const std::string path = folder + "scene.kqv";
  FakeSceneHost earlier;
  earlier.fields.modelPath = "earlier";
  ASSERT_EQ(SaveScene(earlier, path), 0);
  const std::string before = ReadFileBytes(path);
  ASSERT_FALSE(before.empty());

  FakeSceneHost later;
  later.fields.modelPath = "later";
  for (int i = 0; i < 20000; ++i) later.fields.lines.emplace_back(i * 0.37f, i * 1.91f, i * 7.3f);
  ASSERT_EQ(SaveScene(later, folder + "probe.kqv"), 0);
  const int64_t size = static_cast<int64_t>(ReadFileBytes(folder + "probe.kqv").size());
  // Injected write failures at the start, inside the first entry header, in
  // the middle of the data and in the closing directory.
  for (int64_t failAfter : {int64_t{0}, int64_t{20}, size / 2, size - 30}) {
    SCOPED_TRACE(failAfter);
    ZipedFileWriter::InjectWriteFailureAfter(failAfter);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SaveScene(later, path), E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(path + ": the archive could not be written: no space left on the disk"),
              std::string::npos);
    ZipedFileWriter::InjectWriteFailureAfter(-1);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(LeftoverTempFiles(folder), 0);
  }
  EXPECT_EQ(SaveScene(later, folder + "missing/scene.kqv"), E_FAIL);

  if (geteuid() != 0) {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(SaveScene(later, path), E_FAIL);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadFileBytes(path), before);
  }
  // The same save without a failure replaces the file.
  ASSERT_EQ(SaveScene(later, path), 0);
  FakeSceneHost loaded;
  ASSERT_EQ(LoadScene(loaded, path), 0);
  EXPECT_EQ(loaded.fields.modelPath, "later");
}

// A save through a symbolic link updates the file the link points to and
// keeps the link.
TEST(SceneFileTest, SavingThroughALinkReplacesTheLinkedFile) {
  const std::string folder = MakeTempSubdir("link-save");
  std::filesystem::create_directories(folder + "real");
  const std::string real = folder + "real/scene.kqv";
  FakeSceneHost first;
  first.fields.modelPath = "first";
  ASSERT_EQ(SaveScene(first, real), 0);
  ASSERT_EQ(symlink("real/scene.kqv", (folder + "link.kqv").c_str()), 0);
  FakeSceneHost second;
  second.fields.modelPath = "second";
  ASSERT_EQ(SaveScene(second, folder + "link.kqv"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "link.kqv"));
  FakeSceneHost loaded;
  ASSERT_EQ(LoadScene(loaded, real), 0);
  EXPECT_EQ(loaded.fields.modelPath, "second");
  EXPECT_EQ(LeftoverTempFiles(folder + "real"), 0);
}

// A save killed part-way leaves the earlier file and its temporary file;
// the next save of that file removes the temporary, but not one that a live
// save is still writing.
TEST(SceneFileTest, TheNextSaveRemovesTheTemporaryOfAKilledSave) {
  const std::string folder = MakeTempSubdir("killed-save");
  const std::string path = folder + "scene.kqv";
  FakeSceneHost earlier;
  earlier.fields.modelPath = "earlier";
  ASSERT_EQ(SaveScene(earlier, path), 0);
  const std::string before = ReadFileBytes(path);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ZipedFileWriter writer(path, 1, nullptr);
    writer.BeginModelEntry();
    const std::vector<uint8_t> data(1 << 20, 7);
    writer.Write(data.data(), 1, static_cast<unsigned>(data.size()));
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(LeftoverTempFiles(folder), 1);

  ZipedFileWriter busy(path, 1, nullptr);  // a save in progress beside
  ASSERT_TRUE(busy.IsOpen());
  FakeSceneHost later;
  later.fields.modelPath = "later";
  ASSERT_EQ(SaveScene(later, path), 0);
  EXPECT_EQ(LeftoverTempFiles(folder), 1) << "the live save's file stays";
}

TEST(SceneFileTest, DamagedOrTruncatedFilesFailWithoutReportingSuccess) {
  const std::string folder = MakeTempSubdir("damaged");
  FakeSceneHost scene;
  scene.fields.lines.assign(5000, VERTEX3D(4, 5, 6));
  ASSERT_EQ(SaveScene(scene, folder + "good.kqv"), 0);
  const std::string good = ReadFileBytes(folder + "good.kqv");

  std::vector<std::pair<std::string, std::string>> damaged = {{"empty", ""},
                                                              {"not a zip", "just some text that is not an archive"}};
  for (size_t cut : {size_t{30}, good.size() / 2, good.size() - 30})
    damaged.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
  for (size_t at : {size_t{70}, good.size() / 3, good.size() / 2}) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    damaged.emplace_back("flipped at " + std::to_string(at), flipped);
  }
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    const std::string path = folder + "bad.kqv";
    ASSERT_TRUE(testing_support::WriteFileBytes(path, bytes));
    FakeSceneHost loaded;
    EXPECT_EQ(LoadScene(loaded, path), E_FAIL);
    EXPECT_EQ(loaded.relinks, 0);
  }
  FakeSceneHost missing;
  EXPECT_EQ(LoadScene(missing, folder + "no such file.kqv"), E_FAIL);
}

TEST(SceneFileTest, ComponentLoadsRefuseLikeScenesButNeverWarnAndNameEachInsertionApart) {
  const std::string folder = MakeTempSubdir("components");
  const std::string component = folder + "chair.cpk";
  FakeSceneHost saved;
  ASSERT_EQ(SaveScene(saved, component, true), 0);

  struct Case {
    const char* name;
    float version;
    bool loads;
    size_t boxes;
  };
  for (const Case& c :
       {Case{"older", 4.0f, true, 0}, Case{"newer", 4.3f, false, 1}, Case{"too old", 2.1f, false, 1}}) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "v.cpk";
    ASSERT_TRUE(WriteModelArchive(path, Group(31, {Group(0, {FloatLeaf(2226, c.version)})})));
    testing_support::MessageBoxRecorder boxes;
    FakeSceneHost scene;
    ref_pointer<SGNode> root = CLoadCompeontFile(path, nullptr, scene).LoadComponent();
    EXPECT_EQ(root != nullptr, c.loads);
    EXPECT_EQ(boxes.Count(), c.boxes);
    EXPECT_EQ(scene.relinks, c.loads ? 1 : 0);
  }

  // The snapshot entry comes first; the model entry is still found. Two loads
  // of one file name their textures, materials and geometries apart.
  FakeSceneHost first, second;
  ASSERT_NE(CLoadCompeontFile(component, nullptr, first).LoadComponent(), nullptr);
  ASSERT_NE(CLoadCompeontFile(component, nullptr, second).LoadComponent(), nullptr);
  ASSERT_EQ(first.renames.size(), 1u);
  ASSERT_EQ(second.renames.size(), 1u);
  const std::string md5 = MD5Codec(component);
  const int counter = std::stoi(first.renames[0].substr(md5.size() + 1));
  EXPECT_EQ(first.renames[0], md5 + "|" + std::to_string(counter));
  EXPECT_EQ(second.renames[0], md5 + "|" + std::to_string(counter + 1));
  EXPECT_EQ(first.trackRegistrations, 1);

  FakeSceneHost broken;
  EXPECT_EQ(CLoadCompeontFile(folder + "missing.cpk", nullptr, broken).LoadComponent(), nullptr);
}

// Records the progress that the reader and the writer report.
class ProgressRecorder : public UICallBack {
 public:
  void SetProgress(float fraction) override { set.push_back(fraction); }
  void StepProgress(float delta) override {
    stepped += delta;
    ++steps;
  }
  std::vector<float> set;
  double stepped = 0.0;
  int steps = 0;
};

TEST(SceneFileTest, ProgressRunsOncePerTenMiBWrittenAndToOneWhenRead) {
  const std::string path = MakeTempSubdir("progress") + "big.kqv";
  FakeSceneHost scene;
  scene.fields.lines.assign(1100000, VERTEX3D(1, 2, 3));  // 13.2 MB
  ProgressRecorder saving;
  ASSERT_EQ(CSerializeKQVFile(path, &scene, &saving, kSceneFileLevel).SaveArchive(nullptr), 0);
  int restarts = 0;
  for (size_t i = 1; i < saving.set.size(); ++i) {
    EXPECT_GE(saving.set[i], 0.0f);
    EXPECT_LT(saving.set[i], 1.0f);
    if (saving.set[i] < saving.set[i - 1]) ++restarts;
  }
  EXPECT_EQ(restarts, 1);

  ProgressRecorder loading;
  FakeSceneHost loaded;
  ASSERT_EQ(CSerializeKQVFile(path, &loaded, &loading, kSceneFileLevel).LoadArchive(), 0);
  EXPECT_GT(loading.steps, 1);
  EXPECT_NEAR(loading.stepped, 1.0, 0.01);
}

}  // namespace
