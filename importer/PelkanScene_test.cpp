// Model archives opened as the scene through the engine, with libPelkan.so
// found beside libCorvex.so.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "ImporterTestSupport.h"
#include "document/models/PelkanBinding.h"
#include "document/SceneData.h"
#include "foundation/text/Encodings.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/materials/SGTextureManager.h"

namespace {

using namespace importer_test;

struct V {
  double x, y, z;
  V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const V& o) const { return x * o.x + y * o.y + z * o.z; }
  V Unit() const { return *this * (1.0 / std::sqrt(Dot(*this))); }
};

// The reference start view, in metres, worked out apart from the library:
// the local frame's east and north are the directions in which the
// ellipsoid point moves with longitude and latitude (central differences),
// and the view direction and up vector are written out from heading and
// tilt.
struct ReferenceView {
  V eye, target, up;
};

ReferenceView Reference(const std::vector<double>& location, const std::vector<double>& lookAt) {
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f), rad = M_PI / 180;
  auto ellipsoid = [&](double lat, double lon) {
    const double n = a / std::sqrt(1 - e2 * std::pow(std::sin(lat * rad), 2));
    return V{n * std::cos(lat * rad) * std::cos(lon * rad), n * std::cos(lat * rad) * std::sin(lon * rad),
             n * (1 - e2) * std::sin(lat * rad)};
  };
  const double lat0 = location[0], lon0 = location[1], h = 1e-4;
  const V east = (ellipsoid(lat0, lon0 + h) - ellipsoid(lat0, lon0 - h)).Unit();
  const V north = (ellipsoid(lat0 + h, lon0) - ellipsoid(lat0 - h, lon0)).Unit();
  const V d = ellipsoid(lookAt[0], lookAt[1]) - ellipsoid(lat0, lon0);
  ReferenceView r;
  r.target = {d.Dot(east), d.Dot(north), lookAt[2] - location[2]};
  const double heading = lookAt[3] * rad, tilt = lookAt[4] * rad, range = lookAt[5];
  const V dir{std::sin(tilt) * std::sin(heading), std::sin(tilt) * std::cos(heading), -std::cos(tilt)};
  r.up = {std::cos(tilt) * std::sin(heading), std::cos(tilt) * std::cos(heading), std::sin(tilt)};
  r.eye = r.target - dir * range;
  return r;
}

void ExpectWithin(const VERTEX3D& actual, double scale, const V& expected, double tolerance, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(actual.x * scale, expected.x, tolerance);
  EXPECT_NEAR(actual.y * scale, expected.y, tolerance);
  EXPECT_NEAR(actual.z * scale, expected.z, tolerance);
}

// Every file below folder, the private page folder left out.
std::set<std::string> FilesBelow(const std::string& folder, const std::string& leaveOut) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string p = e.path().string();
    if (p.rfind(leaveOut, 0) != 0) out.insert(p);
  }
  return out;
}

class PelkanSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    engine = dae_test::Engine();
    engine->SetImportDouble(1);
  }
  void TearDown() override { engine->SetImportDouble(0); }

  ref_pointer<SceneData> NewScene() {
    ref_pointer<SceneData> scene = new SceneData(engine, nullptr);
    EXPECT_TRUE(PelkanBinding::IsLoaded());
    return scene;
  }

  TirvaneEngineAPI::iTirvaneEngine* engine = nullptr;
  Manifest manifest;
};

TEST_F(PelkanSceneTest, HouseArchiveOpensAsTheScene) {
  const std::string path = Kmz("house.kmz");
  ref_pointer<SceneData> scene = NewScene();
  bool noView = true;
  ASSERT_EQ(scene->LoadFile(path, &noView), 0);
  EXPECT_FALSE(noView);
  EXPECT_EQ(scene->GetFilePath(), path);
  // The model comes in metres, like a COLLADA document's.
  EXPECT_FLOAT_EQ(scene->GetRenderingParam().UnitSize, 1.0f);

  // The tree, its rooms and the components shared through reference nodes.
  SGNode* root = scene->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_Name, "SketchUp");
  SGNode* house = Path(root, {"Model", "House"});
  ASSERT_NE(house, nullptr);
  for (const char* room : {"Living room", "Kitchen", "Bedroom"}) EXPECT_NE(Child(house, room), nullptr) << room;
  std::map<std::string, SGNode*> components;
  for (const auto& c : scene->GetComponentLib()) components[c->m_Name] = c.get();
  ASSERT_EQ(components.size(), 4u);
  std::map<std::string, int> placed, references;
  ForEachShown(root, [&](SGNode& n) {
    for (const auto& [name, component] : components) {
      if (&n == component) ++placed[name];
      if (n.IsRefNode() && n.GetOriNode() == component) ++references[name];
    }
  });
  const int windows = manifest.Number("windows"), tables = manifest.Number("table_sets"),
            chairs = manifest.Number("chairs_per_table_set");
  EXPECT_EQ(placed["window"], 1);
  EXPECT_EQ(references["window"], windows - 1);
  EXPECT_EQ(placed["table-set"], 1);
  EXPECT_EQ(references["table-set"], tables - 1);
  // The chairs of every table set are those of the one placed set, shown
  // again through its reference nodes.
  EXPECT_EQ(placed["chair"], tables);
  EXPECT_EQ(references["chair"], tables * (chairs - 1));

  // Triangles as drawn, with the back faces of the double-sided glass.
  EXPECT_EQ(ShownTriangles(root), manifest.Number("drawn_triangles_double_sided"));
  EXPECT_FALSE(scene->NodeVector().empty());

  // Materials and textures of this archive, by the names it gave them.
  const std::string prefix = MD5Codec(path) + ":";
  int materials = 0;
  for (const auto& [name, material] : scene->GetMaterialLib()) materials += name.rfind(prefix, 0) == 0;
  EXPECT_EQ(materials, manifest.Number("materials") + 1);  // and the default one of the chimney
  std::set<std::string> textures;
  for (const auto& t : scene->GetTextureManager()->GetTextures()) {
    if (t->GetName().rfind(prefix, 0) == 0) textures.insert(t->GetName().substr(prefix.size()));
  }
  EXPECT_EQ(textures, (std::set<std::string>{"brick.png", "glass.png", "rooftile.png", "tile.bmp"}));

  // The start view from the KML, within a millimetre of the reference (the
  // scene is in metres).
  const double unit = 1.0;
  const ReferenceView expected = Reference(manifest.Numbers("location"), manifest.Numbers("start"));
  VERTEX3D eye, target, up;
  scene->GetStartView(false, &eye, &target, &up);
  ExpectWithin(eye, unit, expected.eye, 0.001, "eye");
  ExpectWithin(target, unit, expected.target, 0.001, "target");
  ExpectWithin(up, 1.0, expected.up, 1e-6, "up");

  // The page views became the page animation.
  auto* animations = dynamic_cast<CAnimationManager*>(scene->GetAnimationManager());
  ASSERT_NE(animations, nullptr);
  TirvaneEngineAPI::IAnimation* pages = animations->FindAnimation("SketchUp Page Animation");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetKeyFrames().size(), manifest.Number("pages"));
}

// A COLLADA archive (".zae") opens through the same reader; it has no views.
TEST_F(PelkanSceneTest, AColladaArchiveOpensAsTheScene) {
  ref_pointer<SceneData> scene = NewScene();
  bool noView = false;
  ASSERT_EQ(scene->LoadFile(Kmz("house.zae"), &noView), 0);
  EXPECT_TRUE(noView);
  EXPECT_NE(FindShown(scene->GetRoot(), "House"), nullptr);
  EXPECT_EQ(ShownTriangles(scene->GetRoot()), manifest.Number("drawn_triangles_double_sided"));
}

// Damaged and hostile archives fail with a message and leave the empty
// scene; nothing is written anywhere but the engine's private folder.
TEST_F(PelkanSceneTest, DamagedArchivesLeaveTheEmptySceneAndWriteNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"damaged/truncated.kmz", "not a zip archive"},
      {"damaged/no-document.kmz", "no COLLADA document"},
      {"damaged/bad-kml-data.kmz", "check sum"},
      {"damaged/size-too-large.kmz", "more than its"},
      {"damaged/size-too-small.kmz", "check sum"},
      {"damaged/parent-name.kmz", "leaves the archive's folder"},
      {"damaged/parent-name-backslash.kmz", "leaves the archive's folder"},
      {"damaged/absolute-name.kmz", "leaves the archive's folder"},
      {"damaged/overlapping.kmz", "entries overlap"},
      {"damaged/zeros-bomb.kmz", "more than its"},
      {"damaged/encrypted.kmz", "encrypted entries are not supported"},
      {"damaged/same-name-twice.kmz", "two entries named"},
  };
  const std::string privateFolder = Memory()->GetPagePath();
  const std::string parent = std::filesystem::current_path().parent_path().string();
  const std::set<std::string> before = FilesBelow(testing_support::TestTempDir(), privateFolder);
  const std::set<std::string> data = FilesBelow(TIRVANE_KMZ_TESTDATA, privateFolder);
  const size_t emptyChildren = NewScene()->GetRoot()->Children().size();
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    ref_pointer<SceneData> scene = NewScene();
    bool noView = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(scene->LoadFile(Kmz(file), &noView), E_FAIL);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(reason), std::string::npos) << printed;
    ASSERT_TRUE(scene->HasRoot());
    EXPECT_EQ(scene->GetRoot()->Children().size(), emptyChildren);
    EXPECT_EQ(FindShown(scene->GetRoot(), "House"), nullptr);
    EXPECT_TRUE(scene->GetComponentLib().empty());
    EXPECT_EQ(scene->GetFilePath(), "");
    EXPECT_FALSE(scene->IsBusy());
  }
  EXPECT_EQ(FilesBelow(testing_support::TestTempDir(), privateFolder), before);
  EXPECT_EQ(FilesBelow(TIRVANE_KMZ_TESTDATA, privateFolder), data);
  EXPECT_FALSE(std::filesystem::exists(parent + "/escape.png"));
  EXPECT_FALSE(std::filesystem::exists(std::string(TIRVANE_KMZ_TESTDATA) + "/escape.png"));
}

}  // namespace
