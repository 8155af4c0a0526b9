// COLLADA import: each test document loads to the expected tree,
// transforms, triangles, coordinates, materials, lights and links.

#include <sys/stat.h>

#include <cmath>
#include <thread>

#include "DaeTestSupport.h"
#include "GlTestContext.h"
#include "api/iTirvaneEngine.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/materials/SGTextureImage.h"

using namespace dae_test;

namespace {

void ExpectNear(const VERTEX3D& a, const VERTEX3D& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

ref_pointer<CDaeLoader> Load(const std::string& path, TirvaneEngineAPI::IScene* scene = nullptr,
                             UICallBack* progress = nullptr) {
  ref_pointer<CDaeLoader> loader = new CDaeLoader(Engine(), scene);
  EXPECT_TRUE(loader->Load(path.c_str(), progress)) << loader->GetError();
  return loader;
}

std::vector<VERTEX2D> UVs(SGGeometryTri* g) {
  return std::vector<VERTEX2D>(g->DiffuseCoords().begin(), g->DiffuseCoords().end());
}

class FakeLight : public Attatchment {
 public:
  explicit FakeLight(const DaeLightRecord& r) : Attatchment(ATT_LIGHT), record(r) {}
  bool bNeedInstantiation() override { return true; }
  ref_pointer<Attatchment> Clone() override { return new FakeLight(record); }
  VERTEX3D GetPos() override { return record.position; }
  void SetPos(VERTEX3D p) override { record.position = p; }
  void Transform(MATH_LIB::Matrixd) override {}
  float GetRadius() override { return 1; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  std::vector<ref_pointer<SGTextureImage>> GetAttTextures() override { return {}; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene&) override { return {}; }
  DaeLightRecord record;
};

// Installs scene-object hooks for one test.
class HookScope {
 public:
  HookScope() : m_saved(GetDaeSceneObjectHooks()) {
    GetDaeSceneObjectHooks().makeLight = [](const DaeLightRecord& r) { return ref_pointer<Attatchment>(new FakeLight(r)); };
    GetDaeSceneObjectHooks().addPlaneProbe = [this](TirvaneEngineAPI::IScene&, const DaePlaneProbe& p) {
      probes.push_back(p);
      return true;
    };
  }
  ~HookScope() { GetDaeSceneObjectHooks() = m_saved; }
  std::vector<DaePlaneProbe> probes;

 private:
  DaeSceneObjectHooks m_saved;
};

int CountLinks(SGNode* node) {
  int n = dynamic_cast<SGNodeToLink*>(node) ? 1 : 0;
  for (auto& c : node->Children()) n += CountLinks(c.get());
  return n;
}

}  // namespace

TEST(DaeLoaderTest, TrianglesLoadWithTransformCoordinatesAndMaterial) {
  const std::string path = TestData("triangles.dae");
  ref_pointer<CDaeLoader> loader = Load(path);
  SGNode* root = loader->GetRoot().get();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_Name, "Scene");
  SGNode* placed = Child(root, "placed");
  ASSERT_NE(placed, nullptr);
  ASSERT_NE(placed->GetTransform(), nullptr);
  ExpectNear(VERTEX3D(1, 0, 0) * *placed->GetTransform(), VERTEX3D(10, 1, 0), "translate then rotate");
  SGNode* r = Path(placed, {"quad", "Instance of quad0_Front"});
  SGGeometryTri* g = GeometryOf(r);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m_Name, path + "quad0");
  EXPECT_EQ(g->PrimitiveCount(), 2);
  ASSERT_EQ(g->NormalCount(), 6);
  EXPECT_EQ(g->Normals()[5], VERTEX3D(0, 0, 1));
  EXPECT_EQ(UVs(g), (std::vector<VERTEX2D>{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(g->Vertices()[5], VERTEX3D(0, 1, 0));
  SGAdvanceMaterial* m = r->Material().get();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_Name, path + ":red");
  EXPECT_EQ(m->m_Color[0], 1.0f);
  EXPECT_EQ(m->m_Color[1], 0.0f);
  EXPECT_TRUE(m->m_FeatureMask & MaterialFeature::kSpecular);
  EXPECT_EQ(m->m_Shininess, 20.0f);
  EXPECT_EQ(loader->GetMaterials().back()->m_Name, path + ":DEFAULT_MATERIAL");
  // The root's box covers the placed quad.
  EXPECT_NEAR(root->GetBoundingBox().Center().x, 9.5f, 1e-5f);
}

TEST(DaeLoaderTest, ExporterHabitsPolylistGroupsLinesAndTwoCoordinateSets) {
  ref_pointer<CDaeLoader> loader = Load(TestData("polylist.dae"));
  SGNode* moved = Child(loader->GetRoot().get(), "moved");
  ASSERT_NE(moved, nullptr);
  ExpectNear(moved->GetTransform()->getTrans(), VERTEX3D(5, 6, 7), "matrix translation");
  SGNode* shape = Child(moved, "shape");
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->Children().size(), 2u);  // the line group gives nothing
  SGGeometryTri* polylist = GeometryOf(Child(shape, "Instance of shape0_Front"));
  SGGeometryTri* triangles = GeometryOf(Child(shape, "Instance of shape1_Front"));
  ASSERT_TRUE(polylist && triangles);
  EXPECT_EQ(polylist->PrimitiveCount(), 3);
  EXPECT_EQ(polylist->Vertices()[8], VERTEX3D(1, 3, 0));
  // Set 0 read through its own indices (offset 3), not set 1's.
  EXPECT_EQ(UVs(polylist), (std::vector<VERTEX2D>{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0}, {0.5f, 0.5f}, {0, 0.5f},
                                                  {0, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}}));
  EXPECT_EQ(triangles->PrimitiveCount(), 1);
  EXPECT_EQ(triangles->Normals()[0], VERTEX3D(0, 0, -1));
  EXPECT_EQ(triangles->DiffuseCoordCount(), 0);
  const std::string path = TestData("polylist.dae");
  EXPECT_EQ(Child(shape, "Instance of shape0_Front")->Material()->m_Name, path + ":a-mat");
  EXPECT_EQ(Child(shape, "Instance of shape1_Front")->Material()->m_Name, path + ":DEFAULT_MATERIAL");
}

TEST(DaeLoaderTest, YUpInchDocumentIsTurnedAndScaledThroughout) {
  RecordingScene scene;
  ref_pointer<CDaeLoader> loader = Load(TestData("yup_inch.dae"), &scene);
  const float in = 0.0254f;
  SGNode* up = Child(loader->GetRoot().get(), "up");
  ASSERT_NE(up, nullptr);
  ExpectNear(up->GetTransform()->getTrans(), VERTEX3D(0, 0, 10 * in), "node transform");
  SGGeometryTri* g = GeometryOf(Path(up, {"tri", "Instance of tri0_Front"}));
  ASSERT_NE(g, nullptr);
  ExpectNear(g->Vertices()[0], VERTEX3D(1 * in, -3 * in, 2 * in), "vertex (1, 2, 3)");
  ExpectNear(g->Normals()[0], VERTEX3D(0, -1, 0), "normal (0, 0, 1) from the vertices");
  const DaeLightRecord& lamp = loader->GetLights().at("lamp").record;
  ExpectNear(lamp.position, VERTEX3D(1 * in, -3 * in, 2 * in), "light position");
  EXPECT_NEAR(lamp.range, 100 * in, 1e-5f);
  const DaeStartView& view = loader->GetStartView();
  ASSERT_TRUE(view.valid);
  ExpectNear(view.eye, VERTEX3D(0, -10 * in, 2 * in), "eye");
  ExpectNear(view.target, VERTEX3D(0, 0, 1 * in), "target");
  ExpectNear(view.up, VERTEX3D(0, 0, 1), "up");
  EXPECT_EQ(view.perspective[0], 45.0f);
  EXPECT_EQ(scene.startViews, 0);  // the loader leaves the scene to the plug-in
}

// Each up axis turns vertices and node transforms (rotations included) into
// the same Z-up frame: the vertex (0, 1, 0) under translate (1, 2, 3) and a
// turn of 90 degrees about x lies at (1, 2, 4) in the document's frame.
TEST(DaeLoaderTest, UpAxesTurnVerticesAndNodeTransformsAlike) {
  const struct {
    const char* axis;
    VERTEX3D world;
  } cases[] = {{"Z_UP", {1, 2, 4}}, {"Y_UP", {1, -4, 2}}, {"X_UP", {-2, -4, 1}}};
  for (const auto& c : cases) {
    const std::string text =
        std::string("<COLLADA version=\"1.4.1\"><asset><up_axis>") + c.axis +
        "</up_axis></asset><library_geometries><geometry id=\"g\"><mesh><source id=\"p\">"
        "<float_array id=\"pa\" count=\"9\">0 1 0 0 0 0 1 0 0</float_array><technique_common>"
        "<accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\"/><param name=\"Y\"/><param name=\"Z\"/>"
        "</accessor></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
        "</vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
        "</triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene id=\"s\">"
        "<node id=\"n\"><translate>1 2 3</translate><rotate>1 0 0 90</rotate><instance_geometry url=\"#g\"/></node>"
        "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>";
    const std::string path = testing_support::MakeTempSubdir(std::string("axis-") + c.axis) + "axis.dae";
    testing_support::WriteFileBytes(path, text);
    testing::internal::CaptureStdout();  // "no normal"
    ref_pointer<CDaeLoader> loader = Load(path);
    testing::internal::GetCapturedStdout();
    SGNode* n = Child(loader->GetRoot().get(), "n");
    SGGeometryTri* g = GeometryOf(Path(n, {"g", "Instance of g0_Front"}));
    ASSERT_TRUE(n && n->GetTransform() && g) << c.axis;
    ExpectNear(g->Vertices()[0] * *n->GetTransform(), c.world, c.axis);
  }
}

TEST(DaeLoaderTest, NodeReferencesPlaceTheirTargetsOnceAndRefuseCycles) {
  ref_pointer<CDaeLoader> loader = Load(TestData("components.dae"));
  SGNode* root = loader->GetRoot().get();
  ASSERT_NE(root, nullptr);
  SGNode* first = Child(Child(root, "a"), "chair");
  SGNode* second = Child(Child(root, "b"), "chair");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->IsRefNode());  // the first reference places the component itself
  EXPECT_TRUE(second->IsRefNode());
  EXPECT_EQ(second->GetOriNode(), first);
  ExpectNear(VERTEX3D() * Child(root, "b")->GetCompondMatrix(), VERTEX3D(5, 0, 0), "the referring node's placement");
  SGNode* table = Child(Child(root, "c"), "table");
  ASSERT_NE(table, nullptr);
  SGNode* inTable = Child(Child(table, "table-chair"), "chair");
  ASSERT_NE(inTable, nullptr);
  EXPECT_EQ(inTable->GetOriNode(), first);
  // A reference to nobody stays an empty placeholder.
  SGNode* nowhere = Child(Child(root, "d"), "nowhere");
  ASSERT_NE(dynamic_cast<SGNodeToLink*>(nowhere), nullptr);
  EXPECT_TRUE(nowhere->Children().empty());
  EXPECT_EQ(CountLinks(root), 1);
  // A reference to its own ancestor, and a component referring to itself,
  // are left out with a note.
  EXPECT_TRUE(Path(root, {"loop", "inner"})->Children().empty());
  SGNode* self = Child(Child(root, "e"), "self");
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->Children().empty());
  int cycles = 0;
  for (const std::string& w : loader->GetWarnings()) cycles += w.find("which contains it") != std::string::npos;
  EXPECT_EQ(cycles, 2);
  ExpectChildrenListedOnce(root);
}

TEST(DaeLoaderTest, LightTechniquesGiveTheirRecordsWithDefaults) {
  HookScope hooks;
  ref_pointer<CDaeLoader> loader = Load(TestData("lights.dae"));
  const auto& lights = loader->GetLights();
  EXPECT_EQ(lights.size(), 5u);  // "sun" has no technique; "L1" counts once
  EXPECT_EQ(lights.count("sun"), 0u);
  const DaeLightRecord& spot = lights.at("spot").record;
  EXPECT_EQ(spot.kind, DaeLightRecord::Kind::kSpot);
  EXPECT_EQ(spot.range, 10.0f);
  EXPECT_EQ(spot.phi, 90.0f);
  EXPECT_EQ(spot.theta, 0.6f);
  EXPECT_EQ(spot.falloff, 1.0f);
  EXPECT_EQ(spot.attenuation, 0.0f);
  EXPECT_EQ(spot.power, 1.0f);
  EXPECT_EQ(spot.position, VERTEX3D(0, 0, 0));
  EXPECT_EQ(spot.direction, VERTEX3D(0, 0, -1));
  EXPECT_EQ(spot.colour.g, 0.5f);
  const DaeLightRecord& areaW = lights.at("area-w").record;
  EXPECT_EQ(areaW.divisionModel, 1);
  EXPECT_EQ(areaW.subDivLevel, 3);
  EXPECT_EQ(areaW.width, 2.0f);
  EXPECT_EQ(areaW.direction, VERTEX3D(0, 1, 0));
  EXPECT_EQ(lights.at("area-lower").record.divisionModel, 0);
  EXPECT_EQ(lights.at("area-lower").record.subDivLevel, 0);
  EXPECT_EQ(lights.at("L1").record.range, 1.0f);
  EXPECT_EQ(lights.at("L1").record.attenuation, 0.5f);
  const DaeLightRecord& ies = lights.at("ies").record;
  EXPECT_EQ(ies.iesFile, TestData("lamps/a.ies"));
  EXPECT_EQ(ies.position, VERTEX3D(1, 2, 3));
  // Every light made by the hook hangs on the root.
  EXPECT_EQ(loader->GetRoot()->GetAttatchs(ATT_LIGHT).size(), 5u);
  EXPECT_TRUE(loader->GetWarnings().empty());
}

TEST(DaeLoaderTest, MaterialsTakeColoursTexturesAndKinds) {
  TIRVANE_REQUIRE_GL();
  const std::string path = CopyWithPictures(
      "materials.dae", {{"tex.png", false}, {"alpha.png", true}, {"glow.png", false}, {"bump.png", false}});
  // A pipe where a picture should be is passed over, not read (which would
  // wait for a writer for ever).
  ASSERT_EQ(mkfifo((path.substr(0, path.rfind('/') + 1) + "missing.png").c_str(), 0600), 0);
  RecordingScene scene;
  RecordingProgress progress;
  ref_pointer<CDaeLoader> loader = Load(path, &scene, &progress);
  std::vector<std::string> names;
  for (auto& m : loader->GetMaterials()) names.push_back(m->m_Name.substr(path.size() + 1));
  EXPECT_EQ(names, (std::vector<std::string>{"grey", "alpha", "both", "textured", "alphatex", "v15", "missing", "double",
                                             "DEFAULT_MATERIAL"}));
  EXPECT_EQ(loader->GetImages().size(), 4u);  // "missing.png" is no picture
  auto material = [&](const std::string& id) { return loader->FindMaterialByName(path + ":" + id); };
  const uint32_t kAlpha = MaterialFeature::kTransparent;
  const struct {
    const char* id;
    float r, a;
    uint32_t set, clear;
    const char* diffuse;
    const char* glow;
    const char* normal;
  } cases[] = {
      {"grey", 0.7f, 1.0f, 0, kAlpha | CM_DIFFUSE_TEXTURE, nullptr, nullptr, nullptr},
      {"alpha", 0.2f, 0.99f, kAlpha, CM_DIFFUSE_TEXTURE, nullptr, nullptr, nullptr},
      {"textured", 1.0f, 1.0f, CM_DIFFUSE_TEXTURE | CM_SELFILLUM_TEXTURE | CM_NORMAL_MAP, kAlpha, "tex.png", "glow.png",
       "bump.png"},
      {"alphatex", 1.0f, 0.99f, CM_DIFFUSE_TEXTURE | kAlpha, 0, "alpha.png", nullptr, nullptr},
      {"v15", 1.0f, 1.0f, CM_DIFFUSE_TEXTURE, 0, "tex.png", nullptr, nullptr},
      {"missing", 1.0f, 1.0f, 0, CM_DIFFUSE_TEXTURE, nullptr, nullptr, nullptr},
  };
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  auto texName = [&](const char* file) { return file ? path + ":" + folder + file : std::string(); };
  for (const auto& c : cases) {
    SGAdvanceMaterial* m = material(c.id);
    ASSERT_NE(m, nullptr) << c.id;
    EXPECT_NEAR(m->m_Color[0], c.r, 1e-6f) << c.id;
    EXPECT_NEAR(m->m_Color[3], c.a, 1e-6f) << c.id;
    EXPECT_EQ(m->m_FeatureMask & c.set, c.set) << c.id;
    EXPECT_EQ(m->m_FeatureMask & c.clear, 0u) << c.id;
    EXPECT_EQ(m->m_DiffuseTex ? m->m_DiffuseTex->GetName() : "", texName(c.diffuse)) << c.id;
    EXPECT_EQ(m->m_SelfIllumTex ? m->m_SelfIllumTex->GetName() : "", texName(c.glow)) << c.id;
    EXPECT_EQ(m->m_NormalMapTex ? m->m_NormalMapTex->GetName() : "", texName(c.normal)) << c.id;
  }
  // Shared by name: two materials, one texture object.
  EXPECT_EQ(material("textured")->m_DiffuseTex.get(), material("v15")->m_DiffuseTex.get());
  // Only the first kind applies, with its arguments.
  ASSERT_EQ(scene.templates.size(), 1u);
  EXPECT_EQ(scene.templates[0].first, "both");
  EXPECT_EQ(scene.templates[0].second.shininess, 15.0f);
  EXPECT_EQ(scene.templates[0].second.bump, 0.8f);
  // Five images: five steps of 0.12, then 0.8.
  ASSERT_EQ(progress.calls.size(), 7u);
  EXPECT_EQ(progress.calls[0], (std::pair<char, float>{'S', 0.0f}));
  EXPECT_NEAR(progress.calls[3].second, 0.12f, 1e-6f);
  EXPECT_EQ(progress.calls[6], (std::pair<char, float>{'S', 0.8f}));
  // Unbound groups take the default material; a binding to no material none.
  SGNode* root = loader->GetRoot().get();
  EXPECT_EQ(Path(root, {"unbound", "tri", "Instance of tri0_Front"})->Material()->m_Name, path + ":DEFAULT_MATERIAL");
  EXPECT_EQ(Path(root, {"nameless", "tri", "Instance of tri0_Front"})->Material().get(), nullptr);
  // Without "ImportDouble" a double-sided effect gets no back faces.
  EXPECT_EQ(Path(root, {"ds", "tri"})->Children().size(), 1u);
}

// Loaded where no GL context is current, a textured document keeps its
// pictures for later: a context builds their textures when they are drawn.
TEST(DaeLoaderTest, TexturesLoadedWithoutAContextWaitForOne) {
  const std::string path = CopyWithPictures(
      "materials.dae", {{"tex.png", false}, {"alpha.png", true}, {"glow.png", false}, {"bump.png", false}});
  ref_pointer<CDaeLoader> loader;
  std::thread([&] { loader = Load(path); }).join();
  ASSERT_NE(loader, nullptr);
  ASSERT_EQ(loader->GetImages().size(), 4u);
  for (const auto& image : loader->GetImages()) EXPECT_EQ(image->GetID(), 0u) << image->GetName();
  TIRVANE_REQUIRE_GL();
  for (const auto& image : loader->GetImages()) EXPECT_TRUE(image->Validate()) << image->GetName();
}

TEST(DaeLoaderTest, ImportDoubleGivesDoubleSidedEffectsTheirBackFaces) {
  Engine()->SetImportDouble(1);
  ref_pointer<CDaeLoader> loader = Load(TestData("materials.dae"));
  Engine()->SetImportDouble(0);
  SGNode* tri = Path(loader->GetRoot().get(), {"ds", "tri"});
  ASSERT_NE(tri, nullptr);
  ASSERT_EQ(tri->Children().size(), 2u);
  SGGeometryTri* front = GeometryOf(Child(tri, "Instance of tri0_Front"));
  SGGeometryTri* back = GeometryOf(Child(tri, "Instance of tri0_bk_Back"));
  ASSERT_TRUE(front && back);
  EXPECT_EQ(back->Vertices()[1], front->Vertices()[2]);  // reversed winding
  // Effects that are not double-sided stay single.
  EXPECT_EQ(Path(loader->GetRoot().get(), {"unbound", "tri"})->Children().size(), 1u);
}

TEST(DaeLoaderTest, OwnExportBringsComponentsLightMapsViewProbeAndSwitch) {
  TIRVANE_REQUIRE_GL();
  HookScope hooks;
  const std::string path = CopyWithPictures("own_export.dae", {{"own/0.png", false}, {"own/1.png", false}});
  RecordingScene scene;
  ref_pointer<CDaeLoader> loader = Load(path, &scene);
  EXPECT_TRUE(loader->IsOwnDocument());
  SGNode* root = loader->GetRoot().get();
  ASSERT_NE(root, nullptr);
  SGNode* first = Child(Child(root, "BakeID5"), "BakeID1");
  SGNode* second = Child(Child(root, "BakeID6"), "BakeID1");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->IsRefNode());
  EXPECT_EQ(second->GetOriNode(), first);
  EXPECT_EQ(CountLinks(root), 0);
  // The unit of an own export is not applied.
  ExpectNear(Child(root, "BakeID6")->GetTransform()->getTrans(), VERTEX3D(2, 0, 0), "own export's placement");

  SGNode* renderable = Path(first, {"BakeID2", "BakeID12", "Instance of BakeID120_Front"});
  SGGeometryTri* g = GeometryOf(renderable);
  ASSERT_NE(g, nullptr);
  SGAdvanceMaterial* m = renderable->Material().get();
  ASSERT_TRUE(m && m->m_DiffuseTex && m->m_NormalMapTex);
  EXPECT_NE(m->m_DiffuseTex.get(), m->m_NormalMapTex.get());
  EXPECT_EQ(m->m_FeatureMask & CM_NORMAL_MAP, 0u);  // a light map, not a normal map
  EXPECT_NEAR(m->m_Color[3], 0.75f, 1e-6f);
  EXPECT_TRUE(m->m_FeatureMask & MaterialFeature::kTransparent);
  EXPECT_EQ(UVs(g), (std::vector<VERTEX2D>{{0, 0}, {1, 0}, {0, 1}}));
  // One bake record per occurrence, each with set 1 read through its own indices.
  ASSERT_EQ(g->BakeInfos().size(), 2u);
  std::set<SGNode*> seconds;
  for (auto& [hash, info] : g->BakeInfos()) {
    EXPECT_EQ(info->m_Mode, 1);
    EXPECT_EQ(info->Lightmap().get(), m->m_NormalMapTex.get());
    EXPECT_EQ(info->m_LMUV, (std::vector<VERTEX2D>{{0.3f, 0.3f}, {0.2f, 0.2f}, {0.1f, 0.1f}}));
    ASSERT_EQ(info->m_NodePath.size(), 6u);
    EXPECT_EQ(info->m_NodePath.front(), root);
    EXPECT_EQ(info->m_NodePath.back(), renderable);
    seconds.insert(info->m_NodePath[1]);
  }
  EXPECT_EQ(seconds, (std::set<SGNode*>{Child(root, "BakeID5"), Child(root, "BakeID6")}));

  const DaeStartView& view = loader->GetStartView();
  ASSERT_TRUE(view.valid);
  ExpectNear(view.eye, VERTEX3D(0, -10, 2), "eye");
  ExpectNear(view.up, VERTEX3D(0, 0, 1), "up");
  EXPECT_NEAR(view.perspective[1], 1.5f, 1e-6f);
  EXPECT_TRUE(loader->GetSimpleEnvMode());
  ASSERT_EQ(hooks.probes.size(), 1u);
  ExpectNear(hooks.probes[0].position, VERTEX3D(0, 0, 1), "probe position");
  EXPECT_EQ(hooks.probes[0].detailLevel, 3);
  EXPECT_EQ(root->GetAttatchs(ATT_LIGHT).size(), 1u);
  ExpectChildrenListedOnce(root);
}

// Numbers that are no finite numbers never reach the scene: triangles with
// such a corner (also one the unit carries past the float range) are left
// out, an attribute with one is dropped whole, a light with one is left out.
TEST(DaeLoaderTest, ValuesThatAreNoFiniteNumbersAreLeftOut) {
  ref_pointer<CDaeLoader> loader = Load(TestData("non_finite.dae"));
  SGGeometryTri* g = GeometryOf(Path(loader->GetRoot().get(), {"place", "g", "Instance of g0_Front"}));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Vertices(), (std::vector<VERTEX3D>{{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}));
  EXPECT_EQ(g->NormalCount(), 0);
  EXPECT_EQ(UVs(g), (std::vector<VERTEX2D>{{0, 0}, {1, 0}, {0, 1}}));
  EXPECT_EQ(loader->GetLights().size(), 1u);
  EXPECT_EQ(loader->GetLights().count("good"), 1u);
  std::string warnings;
  for (const std::string& w : loader->GetWarnings()) warnings += w + "\n";
  EXPECT_NE(warnings.find("\"g\": triangles left out for corners that are no finite points: 2"), std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("light \"bad\""), std::string::npos) << warnings;
}

TEST(DaeLoaderTest, DocumentWithoutSceneLoadsWithoutRoot) {
  ref_pointer<CDaeLoader> loader = Load(TestData("no_scene.dae"));
  EXPECT_EQ(loader->GetRoot().get(), nullptr);
  EXPECT_TRUE(loader->GetError().empty());
}

TEST(DaeLoaderTest, MalformedDocumentsLoadNothingAndLeaveTheSceneAlone) {
  HookScope hooks;
  const std::string dir = testing_support::MakeTempSubdir("malformed");
  const std::string own = testing_support::ReadFileBytes(TestData("own_export.dae"));
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = own;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"broken XML", own.substr(0, own.size() / 2), "not a well-formed XML document"},
      {"index out of range", edited("<p>0 0 2 1 1 1 2 2 0</p>", "<p>0 0 2 1 1 1 2 2 9</p>"), "index 9"},
      {"counts disagree", edited("count=\"9\">0 0 0 1 0 0 0 1 0", "count=\"90\">0 0 0 1 0 0 0 1 0"), "count 90 but 9"},
      {"positions of two numbers", edited("count=\"3\" stride=\"3\">\n            <param name=\"X\" type=\"float\"/>",
                                          "count=\"3\" stride=\"2\">\n            <param name=\"X\" type=\"float\"/>"),
       "more parameters than the stride holds"},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "bad.dae";
    testing_support::WriteFileBytes(path, c.text);
    RecordingScene scene;
    ref_pointer<CDaeLoader> loader = new CDaeLoader(Engine(), &scene);
    EXPECT_FALSE(loader->Load(path.c_str(), nullptr)) << c.what;
    EXPECT_NE(loader->GetError().find(c.message), std::string::npos) << c.what << ": " << loader->GetError();
    EXPECT_EQ(loader->GetError().rfind(path, 0), 0u) << c.what;
    EXPECT_EQ(loader->GetRoot().get(), nullptr) << c.what;
    EXPECT_TRUE(loader->GetMaterials().empty() && loader->GetLights().empty()) << c.what;
    EXPECT_TRUE(hooks.probes.empty()) << c.what;
  }
  ref_pointer<CDaeLoader> loader = new CDaeLoader(Engine(), nullptr);
  EXPECT_FALSE(loader->Load((dir + "no-such.dae").c_str(), nullptr));
  EXPECT_NE(loader->GetError().find("cannot be read"), std::string::npos);
}

TEST(DaeLoaderTest, PositionSourceTooNarrowIsAnError) {
  std::string text = testing_support::ReadFileBytes(TestData("triangles.dae"));
  const std::string from = "<accessor source=\"#quad-pos-array\" count=\"4\" stride=\"3\">\n              <param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "<accessor source=\"#quad-pos-array\" count=\"4\" stride=\"2\">");
  const std::string path = testing_support::MakeTempSubdir("narrow") + "narrow.dae";
  testing_support::WriteFileBytes(path, text);
  ref_pointer<CDaeLoader> loader = new CDaeLoader(Engine(), nullptr);
  EXPECT_FALSE(loader->Load(path.c_str(), nullptr));
  EXPECT_NE(loader->GetError().find("fewer than 3 numbers per element"), std::string::npos) << loader->GetError();
}

TEST(DaeLoaderTest, ImageFilesResolveAgainstTheDocument) {
  const struct {
    const char* uri;
    const char* file;
  } cases[] = {
      {"tex.png", "/models/tex.png"},
      {"./maps/tex.png", "/models/maps/tex.png"},
      {"maps\\tex.png", "/models/maps/tex.png"},
      {"my%20tex.png", "/models/my tex.png"},
      {"file:///textures/tex.png", "/textures/tex.png"},
      {"file:///C:/textures/tex.png", "C:/textures/tex.png"},
      {"/abs/tex.png", "/abs/tex.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveDaeImageFile("/models/house.dae", c.uri), c.file) << c.uri;
}
