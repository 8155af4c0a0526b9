// The COLLADA document model: reading the test documents and the habits of
// exporters, encodings, refusals of malformed documents, writing and reading
// back, triangulation and transforms.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestSupport.h"
#include "exchange/collada/ColladaDocument.h"
#include "exchange/collada/ColladaReader.h"
#include "exchange/collada/ColladaText.h"
#include "exchange/collada/ColladaWriter.h"

namespace {

using namespace Collada;

std::string TestData(const std::string& name) { return std::string(TIRVANE_DAE_TESTDATA) + "/" + name; }

std::vector<std::string> AllTestDocuments() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(TIRVANE_DAE_TESTDATA)) {
    if (e.path().extension() == ".dae") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Document Read(const std::string& path) {
  Document doc;
  std::string error;
  EXPECT_TRUE(ReadFile(path, doc, error)) << error;
  return doc;
}

std::string Write(const Document& doc) {
  std::string text, error;
  EXPECT_TRUE(WriteString(doc, text, error)) << error;
  return text;
}

// A document around one mesh (the geometry "g") and one visual scene.
std::string MeshDocument(const std::string& mesh, const std::string& nodes = "") {
  return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<library_geometries>\n<geometry id=\"g\">\n<mesh>\n" +
         mesh + "\n</mesh>\n</geometry>\n</library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">" +
         nodes + "</visual_scene></library_visual_scenes>\n</COLLADA>\n";
}

const char* kPositions =
    "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>"
    "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\"/><param name=\"Y\"/>"
    "<param name=\"Z\"/></accessor></technique_common></source>\n"
    "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>";

std::string WithTriangles(const std::string& triangles) { return std::string(kPositions) + "\n" + triangles; }

}  // namespace

TEST(ColladaReadTest, TestDocumentsReadWithTheirParts) {
  for (const std::string& path : AllTestDocuments()) {
    Document doc;
    std::string error;
    EXPECT_TRUE(ReadFile(path, doc, error)) << path << ": " << error;
  }
  const Document doc = Read(TestData("polylist.dae"));
  ASSERT_EQ(doc.geometries.size(), 1u);
  const Mesh& mesh = doc.geometries[0].mesh;
  ASSERT_EQ(mesh.primitives.size(), 3u);
  EXPECT_EQ(mesh.primitives[0].type, PrimitiveType::kPolylist);
  EXPECT_EQ(mesh.primitives[0].vcount, (std::vector<uint32_t>{4, 3}));
  EXPECT_EQ(mesh.primitives[0].Stride(), 4u);
  EXPECT_EQ(mesh.primitives[2].type, PrimitiveType::kLines);
  EXPECT_EQ(mesh.FindSource("shape-uv1")->accessor.stride, 3u);
  const Node* moved = doc.FindNode("moved");
  ASSERT_NE(moved, nullptr);
  ASSERT_EQ(moved->instances.size(), 1u);
  ASSERT_EQ(moved->instances[0].materials.size(), 1u);
  EXPECT_EQ(moved->instances[0].materials[0].target, "a-mat");
  EXPECT_EQ(moved->instances[0].materials[0].bindVertexInputs[0].inputSet, 0);
  EXPECT_EQ(doc.InstantiatedScene()->id, "Root");

  const Document components = Read(TestData("components.dae"));
  EXPECT_EQ(components.libraryNodes.size(), 3u);
  ASSERT_NE(components.FindNode("table-chair"), nullptr);  // nested ids are found too
  EXPECT_EQ(components.FindNode("table-chair")->instances[0].url, "chair");
}

TEST(ColladaReadTest, EncodingsGiveTheSameDocument) {
  std::string utf8 = testing_support::ReadFileBytes(TestData("triangles.dae"));
  const std::string name = "St\xC3\xBChl \xE2\x82\xAC \xF0\x9F\x8F\xA0";  // a two-, three- and four-byte character
  utf8.replace(utf8.find("name=\"quad\""), 11, "name=\"" + name + "\"");
  std::u16string wide;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    uint32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += 1 + extra;
    if (cp >= 0x10000) {
      wide += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      wide += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      wide += char16_t(cp);
    }
  }
  auto utf16 = [&](bool bigEndian, bool bom) {
    std::string out = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t u : wide) {
      const char hi = char(u >> 8), lo = char(u & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  std::string latin1 = testing_support::ReadFileBytes(TestData("triangles.dae"));
  latin1.replace(latin1.find("utf-8"), 5, "ISO-8859-1");
  latin1.replace(latin1.find("name=\"quad\""), 11, "name=\"St\xFChl\"");
  const struct {
    const char* what;
    std::string bytes;
    std::string name;
  } cases[] = {
      {"UTF-8", utf8, name},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, name},
      {"UTF-16 LE with mark", utf16(false, true), name},
      {"UTF-16 LE without mark", utf16(false, false), name},
      {"UTF-16 BE with mark", utf16(true, true), name},
      {"UTF-16 BE without mark", utf16(true, false), name},
      {"ISO-8859-1 by its declaration", latin1, "St\xC3\xBChl"},
  };
  for (const auto& c : cases) {
    Document doc;
    std::string error;
    ASSERT_TRUE(ReadBuffer(c.bytes.data(), c.bytes.size(), doc, error)) << c.what << ": " << error;
    ASSERT_EQ(doc.geometries.size(), 1u) << c.what;
    EXPECT_EQ(doc.geometries[0].name, c.name) << c.what;
    EXPECT_EQ(doc.geometries[0].mesh.primitives[0].p.size(), 18u) << c.what;
    EXPECT_EQ(doc.FindNode("placed")->transforms.size(), 2u) << c.what;
  }
}

TEST(ColladaReadTest, MalformedDocumentsAreRefusedWithThePlace) {
  const std::string goodTriangles =
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
  std::string deep = "<node id=\"n\">";
  for (int i = 0; i < kMaxDepth + 1; ++i) deep += "<node>";
  for (int i = 0; i < kMaxDepth + 1; ++i) deep += "</node>";
  deep += "</node>";
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"broken XML", "<COLLADA><asset></COLLADA>", "not a well-formed XML document"},
      {"empty file", "", "not a well-formed XML document"},
      {"another root", "<?xml version=\"1.0\"?><scene/>", "not <COLLADA>"},
      {"array count disagrees",
       MeshDocument("<source id=\"p\"><float_array id=\"pa\" count=\"4\">0 0 0</float_array></source>"),
       "count 4 but 3 values"},
      {"huge declared count",
       MeshDocument("<source id=\"p\"><float_array id=\"pa\" count=\"4000000000\">0 0 0</float_array></source>"),
       "count 4000000000 but 3 values"},
      {"text in a float array",
       MeshDocument("<source id=\"p\"><float_array id=\"pa\" count=\"2\">0 x1</float_array></source>"),
       "\"x1\" is not a number"},
      {"accessor past its array",
       MeshDocument("<source id=\"p\"><float_array id=\"pa\" count=\"6\">0 0 0 1 1 1</float_array>"
                    "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"/></technique_common></source>"),
       "reaches past the 6 values"},
      {"vertices name a missing source",
       MeshDocument("<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#nothing\"/></vertices>"),
       "missing source \"nothing\""},
      {"group names a missing source",
       MeshDocument(WithTriangles("<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                  "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/><p>0 0 1 0 2 0</p></triangles>")),
       "missing source \"n\""},
      {"triangle count disagrees",
       MeshDocument(WithTriangles("<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                  "<p>0 1 2</p></triangles>")),
       "2 primitives need 6 indices, found 3"},
      {"index beyond its source",
       MeshDocument(WithTriangles("<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                  "<p>0 1 3</p></triangles>")),
       "index 3 of the POSITION input is beyond the 3 elements"},
      {"negative index",
       MeshDocument(WithTriangles("<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                  "<p>0 1 -2</p></triangles>")),
       "\"-2\" is not an index"},
      {"polylist counts disagree",
       MeshDocument(WithTriangles("<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                  "<vcount>4</vcount><p>0 1 2</p></polylist>")),
       "the vertex counts need 4 indices, found 3"},
      {"polylist without its vertex counts",
       MeshDocument(WithTriangles("<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                  "<p>0 1 2</p></polylist>")),
       "1 primitives need 1 vertex counts, found 0"},
      {"polygon list of part of a vertex",
       MeshDocument(WithTriangles("<polygons count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                  "<input semantic=\"TEXCOORD\" source=\"#p\" offset=\"1\"/><p>0 0 1</p></polygons>")),
       "not a whole number of vertices"},
      {"transform of the wrong size", MeshDocument(WithTriangles(goodTriangles), "<node><translate>1 2</translate></node>"),
       "needs 3 numbers, holds 2"},
      {"nodes nested too deep", MeshDocument(WithTriangles(goodTriangles), deep), "nested deeper than 256"},
      {"transform of no number", MeshDocument(WithTriangles(goodTriangles), "<node id=\"x\"><translate>nan 0 0</translate></node>"),
       "<node> \"x\": its transforms give no finite placement"},
      {"transforms that overflow",
       MeshDocument(WithTriangles(goodTriangles), "<node><scale>1e30 1 1</scale><scale>1e30 1 1</scale></node>"),
       "its transforms give no finite placement"},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.images.emplace_back();  // must be gone afterwards
    std::string error;
    EXPECT_FALSE(ReadBuffer(c.text.data(), c.text.size(), doc, error, "bad.dae")) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.rfind("bad.dae:", 0), 0u) << c.what << ": " << error;
    EXPECT_TRUE(doc.images.empty() && doc.geometries.empty()) << c.what;
  }
  // The line of the fault: the group sits on line 6 of its document.
  const std::string text = MeshDocument(WithTriangles(
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 7</p></triangles>"));
  Document doc;
  std::string error;
  ASSERT_FALSE(ReadBuffer(text.data(), text.size(), doc, error, "bad.dae"));
  EXPECT_EQ(error.rfind("bad.dae:8: <triangles>", 0), 0u) << error;
}

// The unit is optional: one that does not read leaves the document in metres
// with a note, and a decimal comma reads as a point.
TEST(ColladaReadTest, AUnitThatDoesNotReadFallsBackToMetres) {
  const std::pair<const char*, double> cases[] = {
      {"0.0254", 0.0254}, {"0,010000", 0.01}, {" 2,5 ", 2.5}, {"0", 1.0},     {"-1", 1.0},
      {"1,000.5", 1.0},   {"1,2,3", 1.0},     {"inch", 1.0},  {"1e40", 1.0},  {"", 1.0},
  };
  for (const auto& [meter, metres] : cases) {
    const std::string text = std::string("<COLLADA><asset><unit meter=\"") + meter + "\"/></asset></COLLADA>";
    Document doc;
    std::string error;
    ASSERT_TRUE(ReadBuffer(text.data(), text.size(), doc, error, "unit.dae")) << meter << ": " << error;
    EXPECT_FLOAT_EQ(doc.asset.unitMeter, metres) << meter;
    EXPECT_EQ(doc.asset.unitNote.empty(), metres != 1.0) << meter << ": " << doc.asset.unitNote;
  }
}

TEST(ColladaWriteTest, WrittenDocumentsReadBackTheSame) {
  for (const std::string& path : AllTestDocuments()) {
    const Document doc = Read(path);
    const std::string first = Write(doc);
    Document again;
    std::string error;
    ASSERT_TRUE(ReadBuffer(first.data(), first.size(), again, error)) << path << ": " << error;
    EXPECT_EQ(Write(again), first) << path;
  }
  // What the readers of other parts depend on survives the round.
  const std::string text = Write(Read(TestData("own_export.dae")));
  Document doc;
  std::string error;
  ASSERT_TRUE(ReadBuffer(text.data(), text.size(), doc, error)) << error;
  EXPECT_EQ(doc.AuthoringTool(), "Tirvane");
  EXPECT_FLOAT_EQ(doc.asset.unitMeter, 0.01);
  EXPECT_EQ(doc.asset.upAxis, UpAxis::kZ);
  const Technique* look = FindTechnique(doc.FindCamera("start")->extras, "Quillan");
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->Child("LookAT")->text, "AAAAAAAAIMEAAABAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/");
  const CommonProfile& profile = *doc.FindEffect("BakeID11")->common;
  EXPECT_EQ(profile.ImageOfTexture(*profile.ambient.texture), "BakeID14");
  EXPECT_EQ(profile.transparent.opaque, "RGB_ZERO");
  const Node* holder = doc.FindNode("BakeID2");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->instances[0].materials[0].bindVertexInputs.size(), 2u);
  EXPECT_EQ(doc.FindNode("BakeID5")->transforms[0].values[3], 1.0f);
  EXPECT_EQ(doc.FindGeometry("BakeID12")->mesh.primitives[0].FindInput("TEXCOORD", 1)->offset, 2u);
}

TEST(ColladaWriteTest, ASamplerImageNamedWithBlanksReadsAsItsImageAndWritesBackTheSame) {
  std::ifstream in(TestData("materials.dae"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string plain = "<instance_image url=\"#tex-img\"/>";
  const size_t at = text.find(plain);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, plain.size(), "<instance_image url=\"#\r\r\t tex-img \"/>");
  Document doc;
  std::string error;
  ASSERT_TRUE(ReadBuffer(text.data(), text.size(), doc, error)) << error;
  const CommonProfile& p = *doc.FindEffect("v15-fx")->common;
  EXPECT_EQ(p.ImageOfTexture(*p.diffuse.texture), "tex-img");
  const std::string first = Write(doc);
  Document again;
  ASSERT_TRUE(ReadBuffer(first.data(), first.size(), again, error)) << error;
  EXPECT_EQ(Write(again), first);
}

TEST(ColladaWriteTest, FileIsReplacedWholeOrNotAtAll) {
  const std::string dir = testing_support::MakeTempSubdir("write");
  Document doc = Read(TestData("triangles.dae"));
  std::string error;
  ASSERT_TRUE(WriteFile(doc, dir + "out.dae", error)) << error;
  EXPECT_EQ(Read(dir + "out.dae").geometries.size(), 1u);
  // Too deep to write: the file that was there stays.
  Node* n = &doc.visualScenes[0].nodes[0];
  for (int i = 0; i <= kMaxDepth; ++i) n = &n->children.emplace_back();
  const std::string before = testing_support::ReadFileBytes(dir + "out.dae");
  EXPECT_FALSE(WriteFile(doc, dir + "out.dae", error));
  EXPECT_NE(error.find("deeper than"), std::string::npos) << error;
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "out.dae"), before);
  EXPECT_FALSE(WriteFile(Document(), dir + "no-such-folder/out.dae", error));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(ColladaWriteTest, TextXmlCannotHoldBecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain \t\n\r", ""},                       // fine as it stands
      {"h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0", ""},  // two, three and four bytes
      {"caf\xE9", "caf" + r},                       // Latin-1
      {"a\x01" "b\x1F", "a" + r + "b" + r},       // control characters
      {"\xC0\xAF", r + r},                         // overlong '/'
      {"\xED\xA0\x80", r + r + r},                // a surrogate
      {"\xE2\x82", r + r},                         // cut short
      {"\xEF\xBF\xBE", r},                        // U+FFFE
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(MakeXmlSafe(c.in, out), !c.out.empty()) << c.in;
    EXPECT_EQ(out, c.out.empty() ? "untouched" : c.out) << c.in;
  }
  // Written into a document, the text reads back safe.
  Document doc = Read(TestData("triangles.dae"));
  doc.asset.contributors.resize(1);
  doc.asset.contributors[0].author = "Jos\xE9\x02";
  std::string text, error;
  ASSERT_TRUE(WriteString(doc, text, error)) << error;
  EXPECT_NE(text.find("<author>Jos" + r + r + "</author>"), std::string::npos);
}

TEST(ColladaGeometryTest, SurfaceGroupsSplitIntoTriangles) {
  const struct {
    const char* what;
    PrimitiveType type;
    std::vector<uint32_t> vcount;
    std::vector<uint32_t> p;
    std::vector<size_t> starts;
    std::vector<uint32_t> corners;
  } cases[] = {
      {"triangles", PrimitiveType::kTriangles, {}, {0, 1, 2, 2, 1, 3}, {}, {0, 1, 2, 2, 1, 3}},
      {"polylist fan", PrimitiveType::kPolylist, {4, 3}, {0, 1, 2, 3, 4, 5, 6}, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6}},
      {"polylist degenerate", PrimitiveType::kPolylist, {2, 3}, {0, 1, 2, 3, 4}, {}, {2, 3, 4}},
      {"polygons", PrimitiveType::kPolygons, {}, {0, 1, 2, 3, 4, 5, 6}, {0, 4}, {0, 1, 2, 0, 2, 3, 4, 5, 6}},
      {"strip keeps its winding", PrimitiveType::kTristrips, {}, {0, 1, 2, 3, 4}, {0}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {"fan", PrimitiveType::kTrifans, {}, {0, 1, 2, 3}, {0}, {0, 1, 2, 0, 2, 3}},
      {"lines give none", PrimitiveType::kLines, {}, {0, 1}, {}, {}},
  };
  for (const auto& c : cases) {
    Primitives prim;
    prim.type = c.type;
    prim.vcount = c.vcount;
    prim.p = c.p;
    prim.pStarts = c.starts;
    EXPECT_EQ(TriangleCorners(prim), c.corners) << c.what;
  }
  // Tuples of several inputs move whole.
  Primitives two;
  two.type = PrimitiveType::kPolylist;
  two.inputs = {{"VERTEX", "v", 0, -1}, {"NORMAL", "n", 1, -1}};
  two.vcount = {4};
  two.p = {0, 10, 1, 11, 2, 12, 3, 13};
  EXPECT_EQ(TriangleCorners(two), (std::vector<uint32_t>{0, 10, 1, 11, 2, 12, 0, 10, 2, 12, 3, 13}));
}

TEST(ColladaTransformTest, TransformsComposeInDocumentOrderOfCollada) {
  auto node = [](std::vector<Transform> t) {
    Node n;
    n.transforms = std::move(t);
    return n;
  };
  const struct {
    const char* what;
    Node node;
    VERTEX3D in, out;
  } cases[] = {
      {"translate then rotate", node({{TransformType::kTranslate, "", {10, 0, 0}}, {TransformType::kRotate, "", {0, 0, 1, 90}}}),
       {1, 0, 0}, {10, 1, 0}},
      {"rotate then translate", node({{TransformType::kRotate, "", {0, 0, 1, 90}}, {TransformType::kTranslate, "", {10, 0, 0}}}),
       {1, 0, 0}, {0, 11, 0}},
      {"scale after translate", node({{TransformType::kTranslate, "", {1, 2, 3}}, {TransformType::kScale, "", {2, 2, 2}}}),
       {1, 1, 1}, {3, 4, 5}},
      {"matrix as written", node({{TransformType::kMatrix, "", {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}}}),
       {1, 0, 0}, {5, 7, 7}},
      {"look-at places the eye", node({{TransformType::kLookAt, "", {1, 2, 3, 1, 2, 0, 0, 1, 0}}}), {0, 0, 0}, {1, 2, 3}},
      {"no transform", node({}), {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    const VERTEX3D p = c.in * c.node.LocalMatrix();
    EXPECT_NEAR(p.x, c.out.x, 1e-5f) << c.what;
    EXPECT_NEAR(p.y, c.out.y, 1e-5f) << c.what;
    EXPECT_NEAR(p.z, c.out.z, 1e-5f) << c.what;
  }
}

TEST(ColladaEffectTest, TexturesResolveToTheirImages) {
  const Document doc = Read(TestData("materials.dae"));
  const struct {
    const char* effect;
    std::string image;
  } cases[] = {
      {"textured-fx", "tex-img"},  // sampler -> surface -> image
      {"alpha-tex-fx", "alpha-img"},  // the image id written as the texture
      {"v15-fx", "tex-img"},  // a 1.5 sampler naming its image
  };
  for (const auto& c : cases) {
    const CommonProfile& p = *doc.FindEffect(c.effect)->common;
    EXPECT_EQ(p.ImageOfTexture(*p.diffuse.texture), c.image) << c.effect;
  }
  const CommonProfile& textured = *doc.FindEffect("textured-fx")->common;
  EXPECT_EQ(textured.shading, Shading::kPhong);
  EXPECT_EQ(textured.ImageOfTexture(*textured.emission.texture), "glow-img");
  EXPECT_FALSE(doc.FindEffect("other-fx")->common.has_value());
}
