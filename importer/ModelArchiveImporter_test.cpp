#include "ModelArchiveImporter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ImporterTestSupport.h"
#include "exchange/collada/ColladaDocument.h"
#include "exchange/collada/ColladaReader.h"
#include "foundation/text/Encodings.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

using namespace importer_test;

SGAdvanceMaterial* MaterialNamed(const ModelArchiveImporter& importer, const std::string& name) {
  for (const auto& m : importer.Materials()) {
    if (m->m_Name == name) return m.get();
  }
  return nullptr;
}

std::vector<SGNode*> ChildrenOf(SGNode* node) {
  std::vector<SGNode*> out;
  for (auto& c : node->Children()) out.push_back(c.get());
  return out;
}

// The world box of the renderables below node, node's ancestors' matrices
// applied.
SGBoundingBox WorldBox(const std::vector<SGNode*>& pathToNode) {
  SGBoundingBox box;
  const MATH_LIB::Matrixd m = getTransformMatrix(pathToNode);
  ForEachShown(pathToNode.back(), [&](SGNode& n) {
    auto* geometry = dae_test::GeometryOf(&n);
    if (!geometry) return;
    for (const VERTEX3D& v : geometry->Vertices()) box.AddPoint(v * m);
  });
  return box;
}

class ModelArchiveImporterTest : public testing::Test {
 protected:
  Manifest manifest;
};

TEST_F(ModelArchiveImporterTest, HouseBuildsMaterialsGeometryComponentsAndViews) {
  const std::string path = Kmz("house.kmz");
  ModelArchiveImporter importer(nullptr, Memory(), false);
  ref_pointer<SGNode> root = importer.Load(path);
  ASSERT_NE(root, nullptr) << importer.Error();
  EXPECT_EQ(root->m_Name, "SketchUp");
  const std::string prefix = MD5Codec(path);
  EXPECT_EQ(importer.ArchiveKey("models\\house/brick.png"), prefix + ":brick.png");

  // Textures: the three pictures (not ".Jpg" or ".jpeg" entries), keyed by
  // file name.
  ASSERT_EQ(importer.Textures().size(), manifest.Number("textures"));
  EXPECT_EQ(importer.Textures()[0]->GetName(), prefix + ":brick.png");

  // Materials by name with the prefix, the default one last.
  ASSERT_EQ(importer.Materials().size(), manifest.Number("materials") + 1);
  EXPECT_EQ(importer.Materials().back()->m_Name, prefix + ":DEFAULT_MATERIAL");
  SGAdvanceMaterial* glass = MaterialNamed(importer, prefix + ":glass");
  ASSERT_NE(glass, nullptr);
  ASSERT_NE(glass->m_DiffuseTex, nullptr);
  EXPECT_EQ(glass->m_DiffuseTex->GetName(), prefix + ":glass.png");
  EXPECT_TRUE(glass->m_FeatureMask & MaterialFeature::kTransparent);  // the picture has alpha
  EXPECT_FLOAT_EQ(glass->m_Color[3], 0.99f);
  EXPECT_TRUE(glass->m_FeatureMask & MaterialFeature::kSpecular);
  SGAdvanceMaterial* brick = MaterialNamed(importer, prefix + ":brick");
  ASSERT_NE(brick, nullptr);
  EXPECT_NE(brick->m_DiffuseTex, nullptr);
  EXPECT_FALSE(brick->m_FeatureMask & MaterialFeature::kTransparent);
  SGAdvanceMaterial* wood = MaterialNamed(importer, prefix + ":wood");
  ASSERT_NE(wood, nullptr);
  EXPECT_FLOAT_EQ(wood->m_Shininess, 12.0f);
  EXPECT_FLOAT_EQ(wood->m_Color[0], 0.55f);

  // Geometry: unindexed triangles, no normals from a newer document, the
  // walls' line set left out, the roof's polygons cut into triangles.
  long triangles = 0;
  for (const auto& [id, entry] : importer.Geometries()) {
    for (const auto& [index, g] : entry.front) {
      triangles += g->PrimitiveCount();
      EXPECT_EQ(g->VertexCount(), 3 * g->PrimitiveCount());
      EXPECT_EQ(g->NormalCount(), 0) << g->m_Name;
      EXPECT_EQ(g->m_Name, prefix + id + std::to_string(index));
    }
  }
  EXPECT_EQ(triangles, manifest.Number("geometry_triangles"));
  const GeometryEntry& walls = importer.Geometries().at("walls");
  EXPECT_EQ(walls.front.size(), 1u);
  EXPECT_EQ(walls.front.count(0), 1u);
  EXPECT_EQ(walls.front.at(0)->DiffuseCoordCount(), walls.front.at(0)->VertexCount());
  EXPECT_EQ(importer.Geometries().at("roof").front.at(0)->PrimitiveCount(), 6);

  // Components: the visual scene and the three library nodes, by id.
  std::vector<std::string> names;
  for (const auto& c : importer.Components()) names.push_back(c->m_Name);
  EXPECT_EQ(names, (std::vector<std::string>{"SketchUpScene", "window", "chair", "table-set"}));

  // The first window takes the component itself, the others reference it.
  SGNode* house = Path(root.get(), {"Model", "House"});
  ASSERT_NE(house, nullptr);
  SGNode* window = importer.Components()[1].get();
  int itself = 0, references = 0;
  for (SGNode* n : ChildrenOf(house)) {
    if (n->m_Name.rfind("Window ", 0) != 0) continue;
    ASSERT_EQ(n->Children().size(), 1u);
    SGNode* shown = n->Children().front().get();
    itself += shown == window;
    references += shown->IsRefNode() && shown->GetOriNode() == window;
  }
  EXPECT_EQ(itself, 1);
  EXPECT_EQ(references, manifest.Number("windows") - 1);
  EXPECT_EQ(window->Parent()->m_Name, "Window 1");
  EXPECT_EQ(ShownTriangles(root.get()), manifest.Number("drawn_triangles"));

  // Transforms apply in COLLADA's order: the bedroom floor is turned, then
  // moved into the house's corner; in metres (the document counts inches).
  SGNode* bedroom = Child(house, "Bedroom");
  ASSERT_NE(bedroom, nullptr);
  const SGBoundingBox box = WorldBox({root.get(), Child(root.get(), "Model"), house, bedroom, Child(bedroom, "floor-bedroom")});
  EXPECT_NEAR(box.Min().x, 243.0f * 0.0254f, 1e-3);
  EXPECT_NEAR(box.Max().x, 480.0f * 0.0254f, 1e-3);
  EXPECT_NEAR(box.Min().y, 180.0f * 0.0254f, 1e-3);
  EXPECT_NEAR(box.Max().y, 360.0f * 0.0254f, 1e-3);

  EXPECT_FLOAT_EQ(importer.UnitInMeter(), 0.0254f);
  EXPECT_FALSE(importer.OldVersion());
  EXPECT_NE(importer.CurrentView(), MATH_LIB::Matrixd());
  EXPECT_EQ(importer.PageViews().size(), manifest.Number("pages"));
  dae_test::ExpectChildrenListedOnce(root.get());
}

TEST_F(ModelArchiveImporterTest, OlderDocumentsKeepNormalsTransparencyAndTheirSceneNode) {
  ModelArchiveImporter importer(nullptr, Memory(), false);
  ref_pointer<SGNode> root = importer.Load(Kmz("house-old.kmz"));
  ASSERT_NE(root, nullptr) << importer.Error();
  EXPECT_TRUE(importer.OldVersion());
  // The root is the "Model" node of the scene among the components.
  EXPECT_EQ(root->m_Name, "Model");
  EXPECT_EQ(root->Parent(), importer.Components()[0].get());
  for (const auto& [id, entry] : importer.Geometries()) {
    for (const auto& [index, g] : entry.front) EXPECT_EQ(g->NormalCount(), g->VertexCount()) << id;
  }
  SGAdvanceMaterial* glass = MaterialNamed(importer, MD5Codec(Kmz("house-old.kmz")) + ":glass");
  ASSERT_NE(glass, nullptr);
  EXPECT_FLOAT_EQ(glass->m_Color[3], 0.75f * 0.99f);  // 1 - translucency, then the picture's alpha
  // The views of an older document are not read.
  EXPECT_TRUE(importer.PageViews().empty());
  EXPECT_EQ(importer.CurrentView(), MATH_LIB::Matrixd());
}

// Progress: 0 after opening, one step per named entry, 0.8 before the
// document, 0.9 once it is read, 1 at the end; small archives step finely.
TEST_F(ModelArchiveImporterTest, ProgressStepsThroughTheArchive) {
  struct Case {
    const char* archive;
    size_t steps;
    float step;
  } cases[] = {{"house.kmz", 8, static_cast<float>(0.6 / 6)}, {"one-entry.kmz", 1, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    dae_test::RecordingProgress progress;
    ModelArchiveImporter importer(&progress, Memory(), false);
    ASSERT_NE(importer.Load(Kmz(c.archive)), nullptr);
    ASSERT_EQ(progress.calls.size(), c.steps + 4);
    EXPECT_EQ(progress.calls.front(), std::make_pair('S', 0.0f));
    for (size_t i = 1; i <= c.steps; ++i) EXPECT_EQ(progress.calls[i], std::make_pair('+', c.step));
    EXPECT_EQ(progress.calls[c.steps + 1], std::make_pair('S', 0.8f));
    EXPECT_EQ(progress.calls[c.steps + 2], std::make_pair('S', 0.9f));
    EXPECT_EQ(progress.calls.back(), std::make_pair('S', 1.0f));
  }
}

// One double-sided triangle group and one line set, instanced by two nodes.
const char kDoubleSided[] = R"(<COLLADA version="1.4.1">
<asset><contributor><authoring_tool>SketchUp Export 8.0.1</authoring_tool></contributor></asset>
<library_effects><effect id="e"><profile_COMMON><technique sid="c"><lambert><diffuse><color>1 1 1 1</color></diffuse>
</lambert></technique><extra><technique profile="GOOGLEEARTH"><double_sided>1</double_sided></technique></extra>
</profile_COMMON></effect></library_effects>
<library_materials><material id="m" name="two-sided"><instance_effect url="#e"/></material></library_materials>
<library_geometries><geometry id="g" name="pane"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common>
<accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/>
<param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<lines count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1</p></lines>
<triangles count="1" material="s"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="vs" name="SketchUp">
<node name="a"><instance_geometry url="#g"><bind_material><technique_common><instance_material symbol="s" target="#m"/>
</technique_common></bind_material></instance_geometry></node>
<node name="b"><instance_geometry url="#g"><bind_material><technique_common><instance_material symbol="s" target="#m"/>
</technique_common></bind_material></instance_geometry></node>
<node name="c"><instance_geometry url="#g"/></node>
</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#vs"/></scene></COLLADA>)";

TEST_F(ModelArchiveImporterTest, DoubleSidedMaterialsGetOneSharedBackFace) {
  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadBuffer(kDoubleSided, sizeof kDoubleSided - 1, doc, error)) << error;
  for (bool doubleSided : {false, true}) {
    SCOPED_TRACE(doubleSided);
    ModelArchiveImporter importer(nullptr, Memory(), doubleSided);
    ref_pointer<SGNode> root = importer.BuildScene(doc);
    ASSERT_NE(root, nullptr);
    // The line set (group 0) gives nothing; the triangles (group 1) a front
    // face and, double-sided, a back face.
    auto faces = [&](const char* node) { return ChildrenOf(Path(root.get(), {node, "pane"})); };
    const std::vector<SGNode*> a = faces("a"), b = faces("b"), c = faces("c");
    ASSERT_EQ(a.size(), doubleSided ? 2u : 1u);
    EXPECT_EQ(a[0]->m_Name, "Instance of g1_Front");
    EXPECT_EQ(c.size(), 1u);  // no material bound: the default one, single-sided
    EXPECT_EQ(dynamic_cast<SGRenderable*>(c[0])->Material()->m_Name, ":DEFAULT_MATERIAL");
    if (!doubleSided) continue;
    EXPECT_EQ(a[1]->m_Name, "Instance of g1_bk_Back");
    SGGeometryTri* back = dae_test::GeometryOf(a[1]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back, dae_test::GeometryOf(b[1]));
    EXPECT_EQ(back->m_Name, "g1_bk");
    EXPECT_EQ(dynamic_cast<SGRenderable*>(a[1])->Material()->m_Name, ":two-sided");
  }
}

// Two geometries without names (so of the same name), of one and of two
// triangles: each instance shows its own.
const char kSameNames[] = R"(<COLLADA version="1.4.1">
<asset><contributor><authoring_tool>SketchUp Export 8.0.1</authoring_tool></contributor></asset>
<library_geometries>
<geometry id="one"><mesh><source id="p1"><float_array id="a1" count="9">0 0 0 1 0 0 0 1 0</float_array>
<technique_common><accessor source="#a1" count="3" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v1"><input semantic="POSITION" source="#p1"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v1" offset="0"/><p>0 1 2</p></triangles></mesh></geometry>
<geometry id="two"><mesh><source id="p2"><float_array id="a2" count="12">0 0 0 1 0 0 0 1 0 1 1 0</float_array>
<technique_common><accessor source="#a2" count="4" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v2"><input semantic="POSITION" source="#p2"/></vertices>
<polylist count="1"><input semantic="VERTEX" source="#v2" offset="0"/><vcount>4</vcount><p>0 1 3 2</p></polylist>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="vs" name="SketchUp">
<node name="a"><instance_geometry url="#one"/></node><node name="b"><instance_geometry url="#two"/></node>
</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#vs"/></scene></COLLADA>)";

TEST_F(ModelArchiveImporterTest, GeometriesOfTheSameNameKeepTheirOwnTriangles) {
  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadBuffer(kSameNames, sizeof kSameNames - 1, doc, error)) << error;
  ModelArchiveImporter importer(nullptr, Memory(), false);
  testing::internal::CaptureStdout();
  ref_pointer<SGNode> root = importer.BuildScene(doc);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no normalno normal");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownTriangles(Child(root.get(), "a")), 1);
  EXPECT_EQ(ShownTriangles(Child(root.get(), "b")), 2);
}

// A triangle with a corner that is no finite point is left out, with a note.
TEST_F(ModelArchiveImporterTest, TrianglesWithCornersOfNoFiniteNumberAreLeftOut) {
  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadFile(dae_test::TestData("non_finite.dae"), doc, error)) << error;
  ModelArchiveImporter importer(nullptr, Memory(), false);
  ref_pointer<SGNode> root = importer.BuildScene(doc);
  ASSERT_NE(root, nullptr);
  SGGeometryTri* g = dae_test::GeometryOf(Path(root.get(), {"place", "g", "Instance of g0_Front"}));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->PrimitiveCount(), 2);
  // Points are in metres: the document's unit applied.
  EXPECT_EQ(g->Vertices()[5], VERTEX3D(1e38f * importer.UnitInMeter(), 0, 0));
  ASSERT_EQ(importer.Notes().size(), 1u);
  EXPECT_NE(importer.Notes()[0].find("no finite points: 1"), std::string::npos) << importer.Notes()[0];
}

// Links: the first reference to a component takes the component itself,
// later ones reference nodes; a link to a name that is no component stays
// an empty placeholder; a component that contains itself is refused.
TEST_F(ModelArchiveImporterTest, ComponentLinksPlaceTheComponentFirstAndRefuseCycles) {
  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadFile(dae_test::TestData("components.dae"), doc, error)) << error;
  ModelArchiveImporter importer(nullptr, Memory(), false);
  ref_pointer<SGNode> root = importer.BuildScene(doc);
  ASSERT_NE(root, nullptr);
  std::map<std::string, SGNode*> component;
  for (const auto& c : importer.Components()) component[c->m_Name] = c.get();
  ASSERT_EQ(component.size(), 4u);  // Room, chair, table, self

  auto only = [&](const std::vector<SGNode*>& path) {
    EXPECT_EQ(path.back()->Children().size(), 1u);
    return path.back()->Children().empty() ? nullptr : path.back()->Children().front().get();
  };
  // Nodes without names: found by order.
  const std::vector<SGNode*> top = ChildrenOf(root.get());
  ASSERT_EQ(top.size(), 6u);
  EXPECT_EQ(only({top[0]}), component["chair"]);
  SGNode* b = only({top[1]});
  EXPECT_TRUE(b->IsRefNode() && b->GetOriNode() == component["chair"]);
  EXPECT_EQ(only({top[2]}), component["table"]);
  SGNode* tableChair = only({component["table"], component["table"]->Children().front().get()});
  EXPECT_TRUE(tableChair->IsRefNode() && tableChair->GetOriNode() == component["chair"]);
  SGNode* nowhere = only({top[3]});
  EXPECT_NE(dynamic_cast<SGNodeToLink*>(nowhere), nullptr);
  EXPECT_EQ(nowhere->m_Name, "nowhere");
  // "loop" names a scene node, not a component.
  EXPECT_NE(dynamic_cast<SGNodeToLink*>(only({top[4], top[4]->Children().front().get()})), nullptr);
  // "self" is placed once; its own link to itself is left out.
  EXPECT_EQ(only({top[5]}), component["self"]);
  EXPECT_TRUE(component["self"]->Children().empty());
  ASSERT_EQ(importer.Notes().size(), 1u);
  EXPECT_NE(importer.Notes()[0].find("contains it"), std::string::npos);
  dae_test::ExpectChildrenListedOnce(root.get());
  for (const auto& c : importer.Components()) dae_test::ExpectChildrenListedOnce(c.get());
}

}  // namespace
