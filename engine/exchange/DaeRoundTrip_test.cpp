// A baked scene exported and read back, by the system's own COLLADA loader
// and by an independent reader (pycollada): a large generated scene with
// components shown many times, lightmaps of several layouts, textured and
// plain materials, indexed and plain-array geometry.

#include <GL/glew.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "DaeExportTestScene.h"
#include "GlTestContext.h"

using namespace dae_export_test;

namespace {

// A street of houses: components (a house of one or two renderables) placed
// once at their own place and many more times through reference nodes, and
// lone renderables. Every occurrence is baked (copies too, as a bake does),
// in groups of ten sharing a lightmap, except the houses of every fourth
// component, which stay unbaked.
struct GeneratedScene {
  ref_pointer<SGNode> root = new SGNode();
  std::vector<ref_pointer<SGTextureImage>> keep;
  std::set<std::string> lightmapSizes;
  int bakedGeometries = 0;    // per placement of a baked component
  int unbakedGeometries = 0;  // per placement of an unbaked one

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
      const bool baked = c % 4 != 3;
      house->m_Name = (baked ? "house" : "unbaked house") + std::to_string(c);
      int& geometries = baked ? bakedGeometries : unbakedGeometries;
      house->GetOrCreateTransform().makeTranslate(0, 100.0f * c, 0);
      ref_pointer<SGAdvanceMaterial> m = Colour(1, 1, 1);
      if (c % 2) {
        keep.push_back(Texture("brick" + std::to_string(c % 4), 4, 4, GL_RGB, PixelFloat(0.6f, 0.3f, 0.2f, 1)));
        m->SetComponentTex(keep.back().get(), CM_DIFFUSE_TEXTURE);
      } else {
        m = Colour(0.1f * (c % 10), 0.5f, 0.25f);
      }
      AddRenderable(house.get(), Grid(6, true, true, true).get(), m.get());
      ++geometries;
      if (c % 3 == 0) {
        ref_pointer<SGNode> roof = new SGNode();
        roof->GetOrCreateTransform().makeRotate(0.5f, VERTEX3D(1, 0, 0));
        house->AddChild(roof);
        AddRenderable(roof.get(), Grid(4, false, true, true).get(), Colour(0.8f, 0.1f, 0.1f));
        ++geometries;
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
    int n = 0;
    for (const Occurrence& o : Occurrences(root.get(), [](auto&, SGGeometry*) { return nullptr; })) {
      const bool unbaked = std::any_of(o.path.begin(), o.path.end(), [](SGNode* node) {
        return node->GetOriNode()->m_Name.rfind("unbaked", 0) == 0;
      });
      if (unbaked) continue;
      Bake(o.path, lightmap(n / 10), 0.01f * n);
      ++n;
    }
  }
};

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
  const std::vector<Occurrence> expected = Occurrences(scene.root.get());

  // The system's own loader.
  ref_pointer<CDaeLoader> loader = new CDaeLoader(dae_test::Engine(), nullptr);
  ASSERT_TRUE(loader->Load(path.c_str(), nullptr)) << loader->GetError();
  ASSERT_TRUE(loader->IsOwnDocument());
  ref_pointer<SGNode> imported = loader->GetRoot();
  ASSERT_NE(imported.get(), nullptr);
  const std::vector<Occurrence> got = Occurrences(imported.get());
  ExportedTotals totals;
  ExpectSameOccurrences(expected, got, totals);
  // Unbaked copies stay instances of one geometry; baked copies, each with
  // its own lightmap coordinates, have a geometry each.
  std::multiset<int> sharing;
  const int unbaked = scene.unbakedGeometries, baked = scene.bakedGeometries;
  for (int i = 0; i < unbaked; ++i) sharing.insert(copies);
  for (int i = 0; i < unbaked + baked * (copies + 1) + lone; ++i) sharing.insert(1);
  EXPECT_EQ(Sharing(got), sharing);
  size_t lightmapped = 0;
  for (const Occurrence& o : expected) lightmapped += o.lightmapTexture != nullptr;
  EXPECT_EQ(lightmapped, expected.size() - static_cast<size_t>(unbaked * (copies + 1)));

  EXPECT_EQ(scene.lightmapSizes.size(), 6u);
  ExpectIndependentReaderAgrees(path, expected, totals);
}

TEST(DaeRoundTrip, ComponentsInsideComponentsStayInstancesBothWays) {
  TIRVANE_REQUIRE_GL();
  // A chair shown twice inside a table set, the set shown three times; the
  // chair and the set also stand at their own places.
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> chair = new SGNode(), set = new SGNode();
  chair->GetOrCreateTransform().makeTranslate(0, 0, 1);
  AddRenderable(chair.get(), Grid(2, true, true, true).get(), Colour(0.5f, 0.25f, 0));
  AddRenderable(set.get(), Grid(3, false, true, false).get(), Colour(0, 0.5f, 0.5f));
  for (int i = 0; i < 2; ++i) {
    ref_pointer<SGNode> c = chair->CreateRefNode();
    c->GetOrCreateTransform().makeTranslate(1.0f + i, 0, 0);
    set->AddChild(c);
  }
  root->AddChild(chair);
  root->AddChild(set);
  for (int i = 0; i < 3; ++i) {
    ref_pointer<SGNode> s = set->CreateRefNode();
    s->GetOrCreateTransform().makeRotate(0.3f * (i + 1), VERTEX3D(0, 0, 1));
    root->AddChild(s);
  }
  const std::string path = testing_support::MakeTempSubdir("nested") + "set.dae";
  Collada::Document doc;
  ASSERT_EQ(ExportTree(root.get(), path, &doc), 0);
  EXPECT_EQ(doc.libraryNodes.size(), 2u);  // the chair's holder and the set's
  EXPECT_EQ(doc.geometries.size(), 4u);    // each content at its place and in the library

  ref_pointer<CDaeLoader> loader = new CDaeLoader(dae_test::Engine(), nullptr);
  ASSERT_TRUE(loader->Load(path.c_str(), nullptr)) << loader->GetError();
  const std::vector<Occurrence> expected = Occurrences(root.get());
  ASSERT_EQ(expected.size(), 1u + 1u + 2u + 3u * 3u);
  const std::vector<Occurrence> got = Occurrences(loader->GetRoot().get());
  ExportedTotals totals;
  ExpectSameOccurrences(expected, got, totals);
  // The set's three copies share its library geometry, and the six chairs
  // inside them, with the two of the set at its own place, the chair's;
  // the chair and the set at their own places have their own.
  EXPECT_EQ(Sharing(got), (std::multiset<int>{1, 1, 3, 8}));
  ExpectIndependentReaderAgrees(path, expected, totals);
}
