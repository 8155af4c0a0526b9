// The COLLADA export read back through the document model: the asset and
// the save path, geometry sources and triangles, node matrices and node
// references, materials with their lightmap and colour textures and the PNG
// files, and exports that fail without harming the file that was there.

#include <GL/glew.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "DaeExportTestScene.h"
#include "exchange/DaePlugin.h"
#include "scenegraph/images/ImageCodec.h"

using namespace dae_export_test;

namespace {

const Collada::Source* SourceOf(const Collada::Geometry& g, const std::string& suffix) {
  return g.mesh.FindSource(g.id + suffix);
}

// The RGB bytes of the top-left pixel of a PNG file.
std::array<int, 3> FirstPixel(const std::string& file) {
  RgbaImage image;
  EXPECT_EQ(image_codec::DecodeFile(file, image), 0) << file;
  if (image.pixels.size() < 3) return {-1, -1, -1};
  return {image.pixels[0], image.pixels[1], image.pixels[2]};
}

const Collada::CommonProfile& ProfileOf(const Collada::Document& doc, const std::string& materialId) {
  const Collada::Material* m = doc.FindMaterial(materialId);
  EXPECT_NE(m, nullptr) << materialId;
  static const Collada::CommonProfile none;
  const Collada::Effect* e = m ? doc.FindEffect(m->effect) : nullptr;
  return e && e->common ? *e->common : none;
}

}  // namespace

TEST(DaeExporter, AnEmptySceneGivesTheAssetAndAnEmptyVisualScene) {
  const std::string dir = testing_support::MakeTempSubdir("export-empty");
  ref_pointer<SGNode> root = new SGNode();
  setenv("USERNAME", "", 1);
  setenv("USER", "maker", 1);
  Collada::Document doc;
  // A path without the extension is saved with ".dae" added.
  ASSERT_EQ(ExportTree(root.get(), dir + "model", &doc), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "model.dae"));
  ASSERT_EQ(doc.asset.contributors.size(), 1u);
  EXPECT_EQ(doc.AuthoringTool(), "Tirvane");
  EXPECT_EQ(doc.asset.contributors[0].author, "maker");
  EXPECT_EQ(doc.asset.unitName, "centimeter");
  EXPECT_FLOAT_EQ(static_cast<float>(doc.asset.unitMeter), 0.01f);
  EXPECT_EQ(doc.asset.upAxis, Collada::UpAxis::kZ);
  ASSERT_EQ(doc.visualScenes.size(), 1u);
  EXPECT_EQ(doc.scene, "ColladaScene");
  EXPECT_TRUE(doc.visualScenes[0].nodes.empty());
  EXPECT_TRUE(doc.libraryNodes.empty() && doc.geometries.empty() && doc.materials.empty() && doc.images.empty());
  // No texture was written, so no folder either.
  EXPECT_FALSE(std::filesystem::exists(dir + "model"));
}

TEST(DaeExporter, GeometrySourcesAndTrianglesByWhatTheOccurrenceHas) {
  const std::string dir = testing_support::MakeTempSubdir("export-geometry");
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGTextureImage> lightmap = Texture("lm", 4, 4, GL_RGB, PixelFloat(0.5f, 0.5f, 0.5f, 1));
  // Positions and 7 indices: two faces, the seventh index not written.
  ref_pointer<SGGeometryTri> bare = Grid(1, true, false, false);
  bare->Indices().push_back(0);
  AddRenderable(root.get(), bare.get(), nullptr);
  // Baked, without diffuse coordinates: a constant "-map0" and "-map1".
  ref_pointer<SGGeometryTri> plain = Grid(1, true, false, false);
  Bake(PathOf(AddRenderable(root.get(), plain.get(), Colour(1, 0, 0))), lightmap.get(), 0.1f);
  // Normals, coordinates and tangents, baked: five sources.
  ref_pointer<SGGeometryTri> full = Grid(1, true, true, true);
  full->Tangents().assign(full->Vertices().size(), VERTEX3D(1, 0, 0));
  BakeInfo* info = Bake(PathOf(AddRenderable(root.get(), full.get(), Colour(0, 1, 0))), lightmap.get(), 0.2f);
  // Plain arrays: consecutive vertices make the triangles.
  ref_pointer<SGGeometryTri> arrays = Grid(2, false, false, false);
  AddRenderable(root.get(), arrays.get(), nullptr);

  Collada::Document doc;
  ASSERT_EQ(ExportTree(root.get(), dir + "scene.dae", &doc), 0);
  ASSERT_EQ(doc.geometries.size(), 4u);
  const struct {
    std::vector<std::string> sources;
    std::vector<std::pair<std::string, int>> inputs;  // semantic, set
    size_t faces;
  } expected[] = {
      {{"-positions"}, {{"VERTEX", -1}}, 2},
      {{"-positions", "-map0", "-map1"}, {{"VERTEX", -1}, {"TEXCOORD", 0}, {"TEXCOORD", 1}}, 2},
      {{"-positions", "-normals", "-map0", "-map1", "-map2"},
       {{"VERTEX", -1}, {"NORMAL", -1}, {"TEXCOORD", 0}, {"TEXCOORD", 1}, {"TEXTANGENT", -1}},
       2},
      {{"-positions"}, {{"VERTEX", -1}}, 8},
  };
  for (size_t i = 0; i < 4; ++i) {
    const Collada::Geometry& g = doc.geometries[i];
    std::vector<std::string> sources;
    for (const auto& s : g.mesh.sources) sources.push_back(s.id.substr(g.id.size()));
    EXPECT_EQ(sources, expected[i].sources) << i;
    ASSERT_EQ(g.mesh.primitives.size(), 1u);
    const Collada::Primitives& p = g.mesh.primitives[0];
    EXPECT_EQ(p.count, expected[i].faces) << i;
    ASSERT_EQ(p.inputs.size(), expected[i].inputs.size()) << i;
    for (size_t k = 0; k < p.inputs.size(); ++k) {
      EXPECT_EQ(p.inputs[k].semantic, expected[i].inputs[k].first) << i;
      EXPECT_EQ(p.inputs[k].set, expected[i].inputs[k].second) << i;
      EXPECT_EQ(p.inputs[k].offset, k) << i;
    }
    // Every corner repeats its index once per input.
    ASSERT_EQ(p.p.size(), p.count * 3 * p.inputs.size()) << i;
    for (size_t c = 0; c < p.count * 3; ++c)
      for (size_t k = 1; k < p.inputs.size(); ++k) ASSERT_EQ(p.p[c * p.inputs.size() + k], p.p[c * p.inputs.size()]);
  }
  // The corners of the first group follow the geometry's own indices.
  EXPECT_EQ(std::vector<uint32_t>(doc.geometries[0].mesh.primitives[0].p),
            (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(doc.geometries[3].mesh.primitives[0].p[23], 23u);
  // The constant coordinates: the middle of the texture for every vertex.
  const Collada::Source* centre = SourceOf(doc.geometries[1], "-map0");
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->floats, std::vector<float>(8, 0.5f));
  // "-map1" carries the record's coordinates unchanged.
  const Collada::Source* map1 = SourceOf(doc.geometries[2], "-map1");
  ASSERT_NE(map1, nullptr);
  EXPECT_EQ(map1->floats.size(), info->LMUV().size() * 2);
  EXPECT_EQ(map1->floats[2], info->LMUV()[1].x);
  EXPECT_EQ(map1->floats[3], info->LMUV()[1].y);
  // Nodes without a material have no material symbol and no instance material.
  EXPECT_TRUE(doc.geometries[0].mesh.primitives[0].material.empty());
  EXPECT_TRUE(doc.visualScenes[0].nodes[0].instances[0].materials.empty());
}

TEST(DaeExporter, MatricesAndNodeReferences) {
  const std::string dir = testing_support::MakeTempSubdir("export-nodes");
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> identity = new SGNode();
  identity->GetOrCreateTransform();  // a matrix exactly the identity
  root->AddChild(identity);
  ref_pointer<SGNode> moved = new SGNode();
  moved->GetOrCreateTransform().makeTranslate(1, 2, 3);
  moved->GetOrCreateTransform()[0] = std::nextafter(1.0f, 2.0f);
  root->AddChild(moved);
  // A component placed at (5, 0, 0) and shown by three reference nodes.
  ref_pointer<SGNode> component = new SGNode();
  component->GetOrCreateTransform().makeTranslate(5, 0, 0);
  ref_pointer<SGGeometryTri> g = Grid(1, true, false, false);
  AddRenderable(component.get(), g.get(), Colour(0.2f, 0.3f, 0.4f));
  root->AddChild(component);
  for (int i = 0; i < 3; ++i) {
    ref_pointer<SGNode> ref = component->CreateRefNode();
    ref->GetOrCreateTransform().makeTranslate(0, 10.0f * (i + 1), 0);
    moved->AddChild(ref);
  }

  Collada::Document doc;
  ASSERT_EQ(ExportTree(root.get(), dir + "nodes.dae", &doc), 0);
  const auto& nodes = doc.visualScenes[0].nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_TRUE(nodes[0].transforms.empty());
  ASSERT_EQ(nodes[1].transforms.size(), 1u);
  // Written for column vectors: the translation in the last column.
  const std::vector<float>& m = nodes[1].transforms[0].values;
  EXPECT_EQ(m[0], std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(m[3], 1.0f);
  EXPECT_EQ(m[7], 2.0f);
  EXPECT_EQ(m[11], 3.0f);
  EXPECT_EQ(m[12], 0.0f);
  // The three references point at one holder, whose id was taken for the
  // third reference in walk order (the collection walk takes BakeID1..3).
  ASSERT_EQ(nodes[1].children.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Collada::Node& ref = nodes[1].children[i];
    ASSERT_EQ(ref.instances.size(), 1u);
    EXPECT_EQ(ref.instances[0].type, Collada::InstanceType::kNode);
    EXPECT_EQ(ref.instances[0].url, "BakeID3");
    EXPECT_TRUE(ref.children.empty());
    ASSERT_EQ(ref.transforms.size(), 1u);
    EXPECT_EQ(ref.transforms[0].values[7], 10.0f * (i + 1));
  }
  ASSERT_EQ(doc.libraryNodes.size(), 1u);
  EXPECT_EQ(doc.libraryNodes[0].id, "BakeID3");
  ASSERT_EQ(doc.libraryNodes[0].children.size(), 1u);
  // The target is written once in the library without its own placement,
  // and once more at its own place in the scene with it.
  EXPECT_TRUE(doc.libraryNodes[0].children[0].transforms.empty());
  EXPECT_EQ(nodes[2].transforms.size(), 1u);
  EXPECT_EQ(doc.geometries.size(), 2u);
  // The target's content was exported first: its node takes BakeID4.
  EXPECT_EQ(doc.libraryNodes[0].children[0].id, "BakeID4");
  // Every id is distinct.
  std::set<std::string> ids;
  size_t count = 0;
  std::function<void(const Collada::Node&)> walk = [&](const Collada::Node& n) {
    ids.insert(n.id), ++count;
    for (const auto& c : n.children) walk(c);
  };
  for (const auto& n : doc.libraryNodes) walk(n);
  for (const auto& n : nodes) walk(n);
  for (const auto& x : doc.geometries) ids.insert(x.id), ++count;
  for (const auto& x : doc.materials) ids.insert(x.id), ++count;
  for (const auto& x : doc.effects) ids.insert(x.id), ++count;
  EXPECT_EQ(ids.size(), count);
}

TEST(DaeExporter, LightmapsBecomeAmbientTexturesAndColoursColourTextures) {
  const std::string dir = testing_support::MakeTempSubdir("export-materials");
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGGeometryTri> g = Grid(1, true, false, true);
  ref_pointer<SGTextureImage> rgba = Texture("rgba", 2, 2, GL_RGBA, PixelFloat(0.2f, 0.4f, 0.6f, 1.0f));
  ref_pointer<SGTextureImage> alpha = Texture("alpha", 4, 2, GL_ALPHA, PixelFloat(0, 0, 0, 0.5f));
  ref_pointer<SGTextureImage> rgb = Texture("rgb", 3, 3, GL_RGB, PixelFloat(0.1f, 0.2f, 0.3f, 1));
  ref_pointer<SGTextureImage> red = Texture("wall", 2, 2, GL_RGB, PixelFloat(1, 0, 0, 1));
  ref_pointer<SGTextureImage> sameName = Texture("wall", 8, 8, GL_RGB, PixelFloat(0, 1, 0, 1));
  ref_pointer<SGAdvanceMaterial> a = Colour(0.25f, 0.5f, 0.75f), b = Colour(1, 1, 0, 0.5f);
  ref_pointer<SGAdvanceMaterial> textured = Colour(1, 1, 1), textured2 = Colour(1, 1, 1);
  textured->SetComponentTex(red.get(), CM_DIFFUSE_TEXTURE);
  textured2->SetComponentTex(sameName.get(), CM_DIFFUSE_TEXTURE);
  // Colours A, B, A on baked nodes; two nodes share the RGBA lightmap.
  Bake(PathOf(AddRenderable(root.get(), g.get(), a.get())), rgba.get(), 0);
  Bake(PathOf(AddRenderable(root.get(), g.get(), b.get())), rgba.get(), 0.1f);
  Bake(PathOf(AddRenderable(root.get(), g.get(), a.get())), alpha.get(), 0.2f);
  Bake(PathOf(AddRenderable(root.get(), g.get(), textured.get())), rgb.get(), 0.3f);
  AddRenderable(root.get(), g.get(), textured2.get());  // not baked, same texture name
  AddRenderable(root.get(), g.get(), nullptr);          // no material at all

  Collada::Document doc;
  ASSERT_EQ(ExportTree(root.get(), dir + "scene.dae", &doc), 0);
  ASSERT_EQ(doc.materials.size(), 5u);
  ASSERT_EQ(doc.effects.size(), 5u);
  // Images in order of first use: Ambientmap0 (rgba), Colormap0 (A),
  // Colormap1 (B), Ambientmap1 (alpha), "wall", Ambientmap2 (rgb).
  ASSERT_EQ(doc.images.size(), 6u);
  for (size_t i = 0; i < doc.images.size(); ++i) {
    EXPECT_EQ(doc.images[i].initFrom, "scene/" + std::to_string(i) + ".png");
    EXPECT_EQ(doc.images[i].name, "scene.dae");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "scene/" + std::to_string(i) + ".png")) << i;
  }
  EXPECT_EQ(FirstPixel(dir + "scene/0.png"), (std::array<int, 3>{153, 179, 204}));  // blended
  EXPECT_EQ(FirstPixel(dir + "scene/1.png"), (std::array<int, 3>{64, 128, 191}));   // colour A
  EXPECT_EQ(FirstPixel(dir + "scene/3.png"), (std::array<int, 3>{128, 128, 128}));  // grey occlusion
  EXPECT_EQ(FirstPixel(dir + "scene/4.png"), (std::array<int, 3>{255, 0, 0}));      // the first "wall"
  EXPECT_EQ(FirstPixel(dir + "scene/5.png"), (std::array<int, 3>{26, 51, 77}));     // as it was
  RgbaImage lightmap;
  ASSERT_EQ(image_codec::DecodeFile(dir + "scene/3.png", lightmap), 0);
  EXPECT_EQ(lightmap.width, 4);
  EXPECT_EQ(lightmap.height, 2);

  const auto& nodes = doc.visualScenes[0].nodes;
  ASSERT_EQ(nodes.size(), 6u);
  auto imageOf = [&](const Collada::CommonProfile& p, const Collada::ColorOrTexture& c) {
    return c.texture ? p.ImageOfTexture(*c.texture) : std::string();
  };
  // Baked: the lightmap in the ambient channel (set 1), a colour texture
  // in the diffuse channel (set 0); the third node reuses Colormap0.
  const std::string expectedDiffuse[] = {doc.images[1].id, doc.images[2].id, doc.images[1].id, doc.images[4].id,
                                         doc.images[4].id};
  const std::string expectedAmbient[] = {doc.images[0].id, doc.images[0].id, doc.images[3].id, doc.images[5].id, ""};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(nodes[i].instances.size(), 1u);
    ASSERT_EQ(nodes[i].instances[0].materials.size(), 1u) << i;
    const Collada::InstanceMaterial& bound = nodes[i].instances[0].materials[0];
    const Collada::CommonProfile& p = ProfileOf(doc, bound.target);
    EXPECT_EQ(p.shading, Collada::Shading::kBlinn);
    EXPECT_EQ(imageOf(p, p.diffuse), expectedDiffuse[i]) << i;
    EXPECT_EQ(imageOf(p, p.ambient), expectedAmbient[i]) << i;
    if (p.ambient.texture) {
      EXPECT_EQ(p.ambient.texture->texcoord, "CHANNEL0");
    }
    EXPECT_EQ(p.diffuse.texture->texcoord, "CHANNEL2");
    const size_t binds = i < 4 ? 2 : 1;
    ASSERT_EQ(bound.bindVertexInputs.size(), binds) << i;
    EXPECT_EQ(bound.bindVertexInputs.back().semantic, "CHANNEL2");
    EXPECT_EQ(bound.bindVertexInputs.back().inputSet, 0);
    if (binds == 2) {
      EXPECT_EQ(bound.bindVertexInputs[0].semantic, "CHANNEL0");
      EXPECT_EQ(bound.bindVertexInputs[0].inputSet, 1);
    }
    EXPECT_EQ(doc.FindGeometry(nodes[i].instances[0].url)->mesh.primitives[0].material, bound.symbol);
  }
  // Alpha 1 writes a clear transparency; alpha 0.5 half of it.
  const Collada::CommonProfile& first = ProfileOf(doc, nodes[0].instances[0].materials[0].target);
  EXPECT_EQ(first.transparent.opaque, "RGB_ZERO");
  EXPECT_EQ(*first.transparent.color, (std::array<float, 4>{0, 0, 0, 0}));
  const Collada::CommonProfile& second = ProfileOf(doc, nodes[1].instances[0].materials[0].target);
  EXPECT_EQ(*second.transparent.color, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(nodes[5].instances[0].materials.empty());
}

TEST(DaeExporter, AFailedExportLeavesTheFileThatWasThere) {
  const std::string dir = testing_support::MakeTempSubdir("export-fail");
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGGeometryTri> g = Grid(1, true, false, true);
  ref_pointer<SGTextureImage> lm = Texture("lm", 2, 2, GL_RGB, PixelFloat(1, 1, 1, 1));
  Bake(PathOf(AddRenderable(root.get(), g.get(), Colour(1, 1, 1))), lm.get(), 0);
  // A file where the texture folder should be: the images cannot be written.
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "scene", "in the way"));
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "scene.dae", "the earlier export"));
  std::string error;
  EXPECT_EQ(ExportTree(root.get(), dir + "scene.dae", nullptr, &error), E_FAIL);
  EXPECT_NE(error.find("scene/0.png"), std::string::npos) << error;
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "scene.dae"), "the earlier export");
  // A folder that does not exist: nothing is written, and the plug-in says so.
  dae_test::RecordingScene scene;
  scene.root = root.get();
  CDaePlugin plugin(dae_test::Engine());
  testing::internal::CaptureStdout();
  EXPECT_EQ(plugin.SaveFile(scene, dir + "missing/scene.dae"), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("missing/scene"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "missing"));
  // A dot in a folder name stays: the images go beside the document.
  std::filesystem::create_directories(dir + "v1.2");
  EXPECT_EQ(plugin.SaveFile(scene, dir + "v1.2/scene.dae"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "v1.2/scene/0.png"));
  EXPECT_TRUE(plugin.GetLastError().empty());
}

// Names from the scene and the user reach no file name and no broken XML;
// a disk that fills during the write leaves the earlier export in place.
TEST(DaeExporter, HostileNamesAndAFullDiskHarmNothing) {
  const std::string dir = testing_support::MakeTempSubdir("export-hostile");
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGGeometryTri> g = Grid(40, true, true, true);
  const std::vector<std::string> names{"../../escape", "/tmp/abs", "a/b\\c", std::string(300, 'x'), "\xFF\xFE\x01"};
  std::vector<ref_pointer<SGTextureImage>> textures;
  for (const std::string& name : names) {
    textures.push_back(Texture(name, 2, 2, GL_RGB, PixelFloat(0.5f, 0.5f, 0.5f, 1)));
    ref_pointer<SGAdvanceMaterial> m = Colour(1, 1, 1);
    m->SetComponentTex(textures.back().get(), CM_DIFFUSE_TEXTURE);
    AddRenderable(root.get(), g.get(), m.get());
  }
  // A texture whose picture was never loaded is left out.
  ref_pointer<SGTextureImage> unloaded = new SGTextureImage(true);
  ref_pointer<TextureMap> empty = new TextureMap(false);
  unloaded->SetTextureMap(empty.get());
  unloaded->SetName("missing.jpg");
  ref_pointer<SGAdvanceMaterial> withUnloaded = Colour(1, 1, 1);
  withUnloaded->SetComponentTex(unloaded.get(), CM_DIFFUSE_TEXTURE);
  AddRenderable(root.get(), g.get(), withUnloaded.get());
  // A document name that is not UTF-8 and holds a control character.
  const std::string target = dir + "caf\xE9\x01.dae";
  Collada::Document doc;
  ASSERT_EQ(ExportTree(root.get(), target, &doc), 0);
  ASSERT_EQ(doc.images.size(), names.size());
  EXPECT_EQ(doc.images[0].name, "caf\xEF\xBF\xBD\xEF\xBF\xBD.dae");  // U+FFFD twice
  // Only the document and its numbered pictures were written.
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    written.insert(entry.path().string().substr(dir.size()));
  EXPECT_EQ(written, (std::set<std::string>{"caf\xE9\x01.dae", "caf\xE9\x01", "caf\xE9\x01/0.png", "caf\xE9\x01/1.png",
                                            "caf\xE9\x01/2.png", "caf\xE9\x01/3.png", "caf\xE9\x01/4.png"}));
  // The independent reader takes the document and finds every picture.
  std::map<std::string, std::string> read = ReadWithPycollada(target);
  EXPECT_EQ(read["exit"], "0") << read["output"];
  EXPECT_EQ(read["triangles"], std::to_string((names.size() + 1) * 40 * 40 * 2));

  // A name near the file system's limit of 255 bytes.
  const std::string longName = std::string(251, 'n') + ".dae";
  EXPECT_EQ(ExportTree(root.get(), dir + longName), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + std::string(251, 'n') + "/4.png"));
  std::filesystem::remove_all(dir + std::string(251, 'n'));
  std::filesystem::remove(dir + longName);

  // Again, with other pictures, and files limited to 16 KiB: the pictures
  // fit, the document does not. The earlier export stays whole, its
  // pictures too.
  const std::string earlier = testing_support::ReadFileBytes(target);
  const std::string picture = dir + "caf\xE9\x01/0.png";
  EXPECT_EQ(FirstPixel(picture), (std::array<int, 3>{128, 128, 128}));
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) textures[0]->GetTextureMap()->SetFloatData(row, col, PixelFloat(1, 0, 0, 1));
  ASSERT_GT(earlier.size(), 16384u);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 16384;
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const HRESULT full = ExportTree(root.get(), target, nullptr, &error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(full, E_FAIL);
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  EXPECT_EQ(testing_support::ReadFileBytes(target), earlier);
  EXPECT_EQ(FirstPixel(picture), (std::array<int, 3>{128, 128, 128}));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.exists();
  EXPECT_EQ(entries, 2u);  // no piece of the failed write is left
}

TEST(DaeExporter, ASelectionIsWrittenWithTheLightmapsOfItsPlaceInTheScene) {
  const std::string dir = testing_support::MakeTempSubdir("export-selection");
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> room = new SGNode();
  room->GetOrCreateTransform().makeTranslate(4, 0, 0);
  root->AddChild(room);
  ref_pointer<SGGeometryTri> g = Grid(2, true, true, true);
  ref_pointer<SGTextureImage> lm = Texture("lm", 8, 4, GL_RGB, PixelFloat(0.5f, 0.5f, 0.5f, 1));
  SGRenderable* wall = AddRenderable(room.get(), g.get(), Colour(1, 1, 1));
  BakeInfo* info = Bake(PathOf(wall), lm.get(), 0.3f);
  AddRenderable(root.get(), g.get(), Colour(1, 0, 0));  // not selected
  dae_test::RecordingScene scene;
  scene.root = root.get();

  EXPECT_EQ(SaveDaeSelection(dir + "none.dae", &scene, {}, dae_test::Engine(), nullptr), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(dir + "none.dae"));
  ASSERT_EQ(SaveDaeSelection(dir + "room.dae", &scene, {room.get()}, dae_test::Engine(), nullptr), 0);
  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadFile(dir + "room.dae", doc, error)) << error;
  const auto& nodes = doc.visualScenes[0].nodes;
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(nodes[0].transforms.size(), 1u);
  EXPECT_EQ(nodes[0].transforms[0].values[3], 4.0f);
  ASSERT_EQ(nodes[0].children.size(), 1u);
  ASSERT_EQ(doc.geometries.size(), 1u);
  const Collada::Source* map1 = SourceOf(doc.geometries[0], "-map1");
  ASSERT_NE(map1, nullptr);
  EXPECT_EQ(map1->floats[0], info->LMUV()[0].x);
  ASSERT_EQ(doc.images.size(), 2u);  // the lightmap and the colour texture
  RgbaImage image;
  ASSERT_EQ(image_codec::DecodeFile(dir + "room/0.png", image), 0);
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 4);
}
