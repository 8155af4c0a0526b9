// A baked scene exported and read back, by the system's own COLLADA loader
// and by an independent reader (pycollada): a large generated scene with
// components shown many times, lightmaps of several layouts, textured and
// plain materials, indexed and plain-array geometry.

#include <GL/glew.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "DaeExportTestScene.h"
#include "GlTestContext.h"

using namespace dae_export_test;

namespace {

// What the independent reader finds; the program's output is one line per
// field (name and value).
std::map<std::string, std::string> ReadWithPycollada(const std::string& document) {
  const std::string script = testing_support::MakeTempSubdir("pycollada") + "read.py";
  testing_support::WriteFileBytes(script, R"(import os, struct, sys, urllib.parse
import collada
doc = collada.Collada(sys.argv[1])
base = os.path.dirname(sys.argv[1])
triangles = instances = lightmapped = 0
sums = [0.0, 0.0, 0.0]
for bound in doc.scene.objects('geometry'):
    instances += 1
    for prim in bound.primitives():
        triangles += len(prim)
        corners = prim.vertex[prim.vertex_index].reshape(-1, 3)
        for k in range(3):
            sums[k] += float(corners[:, k].astype('float64').sum())
        if prim.material is not None and prim.inputmap.get('CHANNEL0') == ('TEXCOORD', '1'):
            if len(prim.texcoord_indexset) >= 2 and len(prim.texcoord_indexset[1]) == len(prim):
                lightmapped += 1
sizes = set()
missing = 0
for material in doc.materials:
    ambient = material.effect.ambient
    if isinstance(ambient, collada.material.Map):
        path = os.path.join(base, urllib.parse.unquote(ambient.sampler.surface.image.path))
        if not os.path.isfile(path):
            missing += 1
            continue
        with open(path, 'rb') as f:
            head = f.read(24)
        sizes.add('%dx%d' % struct.unpack('>II', head[16:24]))
print('triangles', triangles)
print('instances', instances)
print('lightmapped', lightmapped)
print('materials', len(doc.materials))
print('missing', missing)
print('sizes', ' '.join(sorted(sizes)))
print('sums', ' '.join('%.3f' % s for s in sums))
)");
  std::map<std::string, std::string> out;
  FILE* pipe = popen(("/usr/bin/python3 " + script + " '" + document + "' 2>&1").c_str(), "r");
  if (!pipe) return out;
  char line[4096];
  std::string all;
  while (std::fgets(line, sizeof line, pipe)) {
    all += line;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) out[text.substr(0, blank)] = text.substr(blank + 1);
  }
  out["exit"] = std::to_string(pclose(pipe));
  out["output"] = all;
  return out;
}

// A street of houses: components (a house of one or two renderables) placed
// once at their own place and many more times through reference nodes;
// lone renderables baked in groups sharing lightmaps; every occurrence
// baked (copies too, as a bake does).
struct GeneratedScene {
  ref_pointer<SGNode> root = new SGNode();
  std::vector<ref_pointer<SGTextureImage>> keep;
  std::set<std::string> lightmapSizes;
  int targetGeometries = 0;

  GeneratedScene(int components, int copies, int lone) {
    const GLenum formats[] = {GL_RGBA, GL_RGB, GL_ALPHA, GL_LUMINANCE_ALPHA, GL_LUMINANCE};
    auto lightmap = [&](int i) {
      const int w = 16 << (i % 3), h = 16 << (i % 2);
      keep.push_back(Texture("Lightmap" + std::to_string(i), w, h, formats[i % 5],
                             PixelFloat(0.1f * (i % 7), 0.5f, 0.9f, 0.25f * (i % 4 + 1))));
      lightmapSizes.insert(std::to_string(w) + "x" + std::to_string(h));
      return keep.back().get();
    };
    ref_pointer<SGNode> street = new SGNode();
    root->AddChild(street);
    for (int c = 0; c < components; ++c) {
      ref_pointer<SGNode> house = new SGNode();
      house->m_Name = "house" + std::to_string(c);
      house->GetOrCreateTransform().makeTranslate(0, 100.0f * c, 0);
      ref_pointer<SGAdvanceMaterial> m = Colour(1, 1, 1);
      if (c % 2) {
        keep.push_back(Texture("brick" + std::to_string(c % 4), 4, 4, GL_RGB, PixelFloat(0.6f, 0.3f, 0.2f, 1)));
        m->SetComponentTex(keep.back().get(), CM_DIFFUSE_TEXTURE);
      } else {
        m = Colour(0.1f * (c % 10), 0.5f, 0.25f);
      }
      AddRenderable(house.get(), Grid(6, true, true, true).get(), m.get());
      ++targetGeometries;
      if (c % 3 == 0) {
        ref_pointer<SGNode> roof = new SGNode();
        roof->GetOrCreateTransform().makeRotate(0.5f, VERTEX3D(1, 0, 0));
        house->AddChild(roof);
        AddRenderable(roof.get(), Grid(4, false, true, true).get(), Colour(0.8f, 0.1f, 0.1f));
        ++targetGeometries;
      }
      root->AddChild(house);
      for (int k = 0; k < copies; ++k) {
        ref_pointer<SGNode> copy = house->CreateRefNode();
        MATH_LIB::Matrixd& placement = copy->GetOrCreateTransform();
        placement.makeRotate(0.1f * k, VERTEX3D(0, 0, 1));
        placement[12] = 20.0f * k, placement[13] = 100.0f * c + 3.0f, placement[14] = 0.5f * (k % 3);
        street->AddChild(copy);
      }
    }
    ref_pointer<SGNode> yard = new SGNode();
    yard->GetOrCreateTransform().makeScale(2, 2, 1);
    root->AddChild(yard);
    for (int i = 0; i < lone; ++i) {
      ref_pointer<SGNode> place = new SGNode();
      place->GetOrCreateTransform().makeTranslate(3.0f * i, -50, 0);
      yard->AddChild(place);
      AddRenderable(place.get(), Grid(3, i % 2 == 0, i % 4 != 1, true).get(), Colour(0.3f, 0.3f, 0.1f * (i % 8)));
    }
    // The bake: every occurrence its own record; occurrences in groups of
    // ten share a lightmap.
    int n = 0;
    for (const Occurrence& o : Occurrences(root.get(), [](auto&, SGGeometry*) { return nullptr; })) {
      Bake(o.path, lightmap(n / 10), 0.01f * n);
      ++n;
    }
  }
};

// The record an export carries for an occurrence: that of its content's own
// place (copies shown through reference nodes show their component's).
BakeInfo* ExportedRecord(const std::vector<SGNode*>& path, SGGeometry* g) { return g->GetBakInfo(PathOf(path.back())); }

std::map<SGGeometry*, int> SharedGeometry(const std::vector<Occurrence>& occurrences) {
  std::map<SGGeometry*, int> count;
  for (const Occurrence& o : occurrences) ++count[dynamic_cast<SGRenderable*>(o.path.back())->Geometry().get()];
  return count;
}

std::multiset<int> Sharing(const std::vector<Occurrence>& occurrences) {
  std::multiset<int> out;
  for (const auto& [g, n] : SharedGeometry(occurrences)) out.insert(n);
  return out;
}

}  // namespace

TEST(DaeRoundTrip, AGeneratedBakedSceneComesBackThroughBothReaders) {
  TIRVANE_REQUIRE_GL();  // the loader uploads the textures it reads
  const int components = 24, copies = 40, lone = 300;
  GeneratedScene scene(components, copies, lone);
  const std::string dir = testing_support::MakeTempSubdir("round trip");
  const std::string path = dir + "street scene.dae";
  std::string error;
  ASSERT_EQ(ExportTree(scene.root.get(), path, nullptr, &error), 0) << error;
  const std::vector<Occurrence> expected = Occurrences(scene.root.get(), ExportedRecord);

  // The system's own loader.
  ref_pointer<CDaeLoader> loader = new CDaeLoader(dae_test::Engine(), nullptr);
  ASSERT_TRUE(loader->Load(path.c_str(), nullptr)) << loader->GetError();
  ASSERT_TRUE(loader->IsOwnDocument());
  ref_pointer<SGNode> imported = loader->GetRoot();
  ASSERT_NE(imported.get(), nullptr);
  const std::vector<Occurrence> got = Occurrences(imported.get());
  ASSERT_EQ(got.size(), expected.size());
  size_t triangles = 0;
  double sums[3] = {0, 0, 0};
  for (size_t i = 0; i < expected.size(); ++i) {
    const Occurrence& e = expected[i];
    const Occurrence& g = got[i];
    ASSERT_EQ(g.corners.size(), e.corners.size()) << i;
    triangles += e.corners.size() / 3;
    for (size_t c = 0; c < e.corners.size(); ++c) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(g.corners[c].ptr()[k], e.corners[c].ptr()[k], 1e-3f) << i << " corner " << c;
        sums[k] += e.corners[c].ptr()[k];
      }
    }
    if (e.uvs.empty()) {
      for (const VERTEX2D& uv : g.uvs) ASSERT_EQ(uv, VERTEX2D(0.5f, 0.5f)) << i;
    } else {
      ASSERT_EQ(g.uvs, e.uvs) << i;
    }
    ASSERT_EQ(g.lightmap, e.lightmap) << i;
    ASSERT_NE(g.lightmapTexture, nullptr) << i;
    ASSERT_NE(g.lightmapTexture->GetTextureMap(), nullptr) << i;
    EXPECT_EQ(g.lightmapTexture->GetTextureMap()->Width(), e.lightmapTexture->GetTextureMap()->Width()) << i;
    EXPECT_EQ(g.lightmapTexture->GetTextureMap()->Height(), e.lightmapTexture->GetTextureMap()->Height()) << i;
    const PixelFloat shown = ShownColour(g.material), want = ShownColour(e.material);
    EXPECT_NEAR(shown.r, want.r, 0.51f / 255) << i;
    EXPECT_NEAR(shown.g, want.g, 0.51f / 255) << i;
    EXPECT_NEAR(shown.b, want.b, 0.51f / 255) << i;
  }
  // Instances stay instances: each component's geometry is shared by its
  // copies; the component at its own place and the lone renderables have
  // their own.
  std::multiset<int> sharing;
  for (int i = 0; i < scene.targetGeometries; ++i) sharing.insert(copies);
  for (int i = 0; i < scene.targetGeometries + lone; ++i) sharing.insert(1);
  EXPECT_EQ(Sharing(got), sharing);
  EXPECT_EQ(Sharing(expected).size(), static_cast<size_t>(scene.targetGeometries + lone));

  // The independent reader.
  std::map<std::string, std::string> read = ReadWithPycollada(path);
  ASSERT_EQ(read["exit"], "0") << read["output"];
  EXPECT_EQ(read["triangles"], std::to_string(triangles));
  EXPECT_EQ(read["instances"], std::to_string(expected.size()));
  EXPECT_EQ(read["lightmapped"], std::to_string(expected.size()));
  EXPECT_EQ(read["missing"], "0");
  std::string sizes;
  for (const std::string& s : scene.lightmapSizes) sizes += (sizes.empty() ? "" : " ") + s;
  EXPECT_EQ(read["sizes"], sizes);
  std::istringstream in(read["sums"]);
  for (double want : sums) {
    double value = 0;
    in >> value;
    EXPECT_NEAR(value, want, 1e-4 * std::max(1.0, std::fabs(want)));
  }
}
