#pragma once
// Pieces of the COLLADA export tests: small geometries, lightmaps of a
// given layout, bake records of an occurrence, the export of a tree, and the
// occurrences of a tree (every renderable reached from the root, through
// reference nodes) with their world corners, coordinates and lightmaps.

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DaeTestSupport.h"
#include "exchange/DaeExporter.h"
#include "exchange/collada/ColladaReader.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/nodes/SGNode.h"

namespace dae_export_test {

// An n x n grid of quads in the z = 0 plane: indexed, or plain arrays (three
// vertices per triangle), with normals and diffuse coordinates when asked.
inline ref_pointer<SGGeometryTri> Grid(int n, bool indexed, bool normals, bool uvs) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  auto vertex = [&](int x, int y) {
    g->Vertices().push_back({x * 0.5f, y * 0.25f, 0.1f * (x % 3)});
    if (normals) g->Normals().push_back({0, 0, 1});
    if (uvs) g->DiffuseCoords().push_back({x / float(n), y / float(n)});
  };
  if (indexed) {
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) vertex(x, y);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        g->Indices().insert(g->Indices().end(), {a, b, c, c, b, d});
      }
  } else {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}}) vertex(x + dx, y + dy);
  }
  g->ReBuildBoundBox();
  return g;
}

// A texture of w x h texels in the layout, every texel the colour (float
// stores; GL_ALPHA keeps only a).
inline ref_pointer<SGTextureImage> Texture(const std::string& name, int w, int h, GLenum format, PixelFloat colour) {
  dae_test::Engine();  // the process's memory manager
  ref_pointer<TextureMap> map = new TextureMap(false);
  const uint32_t channels = format == GL_ALPHA || format == GL_LUMINANCE ? 1 : format == GL_LUMINANCE_ALPHA ? 2
                            : format == GL_RGB                             ? 3
                                                                           : 4;
  EXPECT_EQ(map->Alloc(w, h, format, format, GL_FLOAT, channels * 4, nullptr), 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) map->SetFloatData(r, c, colour);
  ref_pointer<SGTextureImage> t = new SGTextureImage(true);
  t->SetTextureMap(map.get());
  t->SetName(name);
  return t;
}

inline std::vector<SGNode*> PathOf(SGNode* node) {
  std::vector<SGNode*> path;
  for (SGNode* n = node; n; n = n->Parent()) path.insert(path.begin(), n);
  return path;
}

// A bake record for the occurrence at path with the lightmap and
// coordinates (one per vertex) made from the vertex number and salt.
inline BakeInfo* Bake(const std::vector<SGNode*>& path, SGTextureImage* lightmap, float salt) {
  SGGeometry* g = dynamic_cast<SGRenderable*>(path.back())->Geometry().get();
  ref_pointer<BakeInfo> info = new BakeInfo(path, 0, 1);
  std::vector<VERTEX2D> uv;
  for (int v = 0; v < g->VertexCount(); ++v) uv.push_back({std::fmod(v * 0.013f + salt, 1.0f), std::fmod(v * 0.007f, 1.0f)});
  info->SetLightMapInfo(lightmap, uv);
  g->AddBakeInfo(info);
  return info.get();
}

inline ref_pointer<SGAdvanceMaterial> Colour(float r, float g, float b, float a = 1.0f) {
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_Color[0] = r, m->m_Color[1] = g, m->m_Color[2] = b, m->m_Color[3] = a;
  return m;
}

inline SGRenderable* AddRenderable(SGNode* parent, SGGeometry* g, SGAdvanceMaterial* m) {
  ref_pointer<SGRenderable> r = new SGRenderable(g, m);
  parent->AddChild(r);
  return r.get();
}

// Exports the tree under root to path; the result, and the document read
// back when doc is given.
inline HRESULT ExportTree(SGNode* root, const std::string& path, Collada::Document* doc = nullptr,
                          std::string* error = nullptr) {
  dae_test::RecordingScene scene;
  scene.root = root;
  ref_pointer<DocumentExporter> exporter = new DocumentExporter(dae_test::Engine(), nullptr, &scene);
  const HRESULT hr = exporter->Export(path.c_str());
  if (error) *error = exporter->GetError();
  if (doc && hr == 0) {
    std::string why;
    const std::string saved = path.size() > 4 && path.substr(path.size() - 4) == ".dae" ? path : path + ".dae";
    EXPECT_TRUE(Collada::ReadFile(saved, *doc, why)) << why;
  }
  return hr;
}

// One renderable reached from the root, with what it shows.
struct Occurrence {
  std::vector<SGNode*> path;
  std::vector<VERTEX3D> corners;    // world positions, three per triangle
  std::vector<VERTEX2D> uvs;        // diffuse coordinates per corner (empty without)
  std::vector<VERTEX2D> lightmap;   // lightmap coordinates per corner (empty without)
  SGTextureImage* lightmapTexture = nullptr;
  SGAdvanceMaterial* material = nullptr;
};

// bakeOf gives the bake record an occurrence shows (by default its own).
inline std::vector<Occurrence> Occurrences(
    SGNode* root, const std::function<BakeInfo*(const std::vector<SGNode*>&, SGGeometry*)>& bakeOf = nullptr) {
  std::vector<Occurrence> out;
  struct Item {
    SGNode* node;
    std::vector<SGNode*> path;
    MATH_LIB::Matrixd world;
  };
  std::vector<Item> stack{{root, {root}, root->GetTransform() ? *root->GetTransform() : MATH_LIB::Matrixd()}};
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    auto* r = dynamic_cast<SGRenderable*>(item.node);
    SGGeometryTri* g = r ? AsGeometryTri(r->Geometry().get()) : nullptr;
    if (g) {
      Occurrence o;
      o.path = item.path;
      o.material = r->Material().get();
      BakeInfo* bake = bakeOf ? bakeOf(item.path, g) : g->GetBakInfo(item.path);
      if (bake && !bake->Lightmap()) bake = nullptr;
      if (bake) o.lightmapTexture = bake->Lightmap().get();
      for (int i = 0; i < g->PrimitiveCount() * 3; ++i) {
        const uint32_t v = g->Index(static_cast<unsigned>(i));
        o.corners.push_back(item.world.preMult(g->Vertices()[v]));
        if (g->DiffuseCoordBuffer()) o.uvs.push_back(g->DiffuseCoords()[v]);
        if (bake) o.lightmap.push_back(bake->LMUV()[v]);
      }
      out.push_back(std::move(o));
    }
    auto& children = item.node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      SGNode* c = it->get();
      std::vector<SGNode*> path = item.path;
      path.push_back(c);
      const MATH_LIB::Matrixd world = c->GetTransform() ? *c->GetTransform() * item.world : item.world;
      stack.push_back({c, std::move(path), world});
    }
  }
  return out;
}

// The colour a material shows: its colour times its diffuse texture's first
// texel.
inline PixelFloat ShownColour(SGAdvanceMaterial* m) {
  if (!m) return PixelFloat(-1, -1, -1, -1);
  PixelFloat c(m->m_Color[0], m->m_Color[1], m->m_Color[2], 1.0f);
  if (m->m_DiffuseTex && m->m_DiffuseTex->GetTextureMap()) {
    const PixelFloat t = m->m_DiffuseTex->GetTextureMap()->GetFloatData(0, 0);
    c = PixelFloat(c.r * t.r, c.g * t.g, c.b * t.b, 1.0f);
  }
  return c;
}

// What the independent reader finds; the program's output is one line per
// field (name and value).
inline std::map<std::string, std::string> ReadWithPycollada(const std::string& document) {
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

// Totals over the occurrences compared.
struct ExportedTotals {
  size_t triangles = 0;
  double sums[3] = {0, 0, 0};  // of the world corners' coordinates
};

// The imported occurrences show what the exported ones did: the same world
// corners, diffuse and lightmap coordinates, lightmap sizes and colours.
inline void ExpectSameOccurrences(const std::vector<Occurrence>& expected, const std::vector<Occurrence>& got,
                                  ExportedTotals& totals) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Occurrence& e = expected[i];
    const Occurrence& g = got[i];
    ASSERT_EQ(g.corners.size(), e.corners.size()) << i;
    totals.triangles += e.corners.size() / 3;
    for (size_t c = 0; c < e.corners.size(); ++c) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(g.corners[c].ptr()[k], e.corners[c].ptr()[k], 1e-3f) << i << " corner " << c;
        totals.sums[k] += e.corners[c].ptr()[k];
      }
    }
    if (e.uvs.empty()) {
      for (const VERTEX2D& uv : g.uvs) ASSERT_EQ(uv, VERTEX2D(0.5f, 0.5f)) << i;
    } else {
      ASSERT_EQ(g.uvs, e.uvs) << i;
    }
    ASSERT_EQ(g.lightmap, e.lightmap) << i;
    ASSERT_EQ(g.lightmapTexture != nullptr, e.lightmapTexture != nullptr) << i;
    if (e.lightmapTexture) {
      ASSERT_NE(g.lightmapTexture->GetTextureMap(), nullptr) << i;
      EXPECT_EQ(g.lightmapTexture->GetTextureMap()->Width(), e.lightmapTexture->GetTextureMap()->Width()) << i;
      EXPECT_EQ(g.lightmapTexture->GetTextureMap()->Height(), e.lightmapTexture->GetTextureMap()->Height()) << i;
    }
    const PixelFloat shown = ShownColour(g.material), want = ShownColour(e.material);
    EXPECT_NEAR(shown.r, want.r, 0.51f / 255) << i;
    EXPECT_NEAR(shown.g, want.g, 0.51f / 255) << i;
    EXPECT_NEAR(shown.b, want.b, 0.51f / 255) << i;
  }
}

// The independent reader finds what was exported: the triangles, one bound
// geometry per occurrence, the lightmapped ones reading set 1, every
// lightmap picture beside the document at its size, the same world corners.
inline void ExpectIndependentReaderAgrees(const std::string& document, const std::vector<Occurrence>& expected,
                                          const ExportedTotals& totals) {
  std::set<std::string> sizes;
  size_t lightmapped = 0;
  for (const Occurrence& o : expected) {
    if (!o.lightmapTexture) continue;
    ++lightmapped;
    TextureMap* map = o.lightmapTexture->GetTextureMap();
    sizes.insert(std::to_string(map->Width()) + "x" + std::to_string(map->Height()));
  }
  std::map<std::string, std::string> read = ReadWithPycollada(document);
  ASSERT_EQ(read["exit"], "0") << read["output"];
  EXPECT_EQ(read["triangles"], std::to_string(totals.triangles));
  EXPECT_EQ(read["instances"], std::to_string(expected.size()));
  EXPECT_EQ(read["lightmapped"], std::to_string(lightmapped));
  EXPECT_EQ(read["missing"], "0");
  std::string joined;
  for (const std::string& s : sizes) joined += (joined.empty() ? "" : " ") + s;
  EXPECT_EQ(read["sizes"], joined);
  std::istringstream in(read["sums"]);
  for (double want : totals.sums) {
    double value = 0;
    in >> value;
    EXPECT_NEAR(value, want, 1e-4 * std::max(1.0, std::fabs(want)));
  }
}

}  // namespace dae_export_test
