// Whole scene graphs through the node, geometry, material, texture and
// library groups: a generated scene comes back equal, same-named objects
// stay apart, pictures decode with an independent reader, and repeated saves
// keep lossless pixels and JPEG bytes as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "document/files/SceneFileTestSupport.h"
#include "document/SceneDataFileHost.h"
#include "document/graphblocks/SceneGraphTestSupport.h"
#include "document/files/SerializeKQVFile.h"
#include "document/SceneTestFixtures.h"
#include "document/graphblocks/SceneGraphGroups.h"
#include "render/SceneRenderParts.h"
#include "TestSupport.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace {

using namespace scene_test;

constexpr int kSide = 16;

class SceneGraphBlocks : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

ref_pointer<SGGeometryTri> MakeGeometry(const std::string& name, float offset, bool indexed) {
  ref_pointer<SGGeometryTri> g(new SGGeometryTri);
  g->m_Name = name;
  g->Vertices() = {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}, {offset + 1, 1, 0.5f}};
  g->Normals() = {{0, 0, 1}, {0, 0, 1}, {0, 0.1f, 1}, {0, 0, 1}};
  g->Tangents() = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0.2f, 0}};
  g->DiffuseCoords() = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  if (indexed) g->Indices() = {0, 1, 2, 2, 1, 3};
  g->ReBuildBoundBox();
  return g;
}

ref_pointer<SGAdvanceMaterial> MakeMaterial(const std::string& name, float tint) {
  ref_pointer<SGAdvanceMaterial> m(new SGAdvanceMaterial);
  m->m_Name = name;
  m->m_Color[0] = tint;
  m->m_Color[3] = 0.75f;
  m->m_SelfIllumColor[1] = 0.5f;
  m->m_SelfIllumIntensity = 2.5f;
  m->m_SpecularColor = PixelFloat(0.2f, 0.3f, tint, 1.0f);
  m->m_Shininess = 17;
  m->m_BumpMode = BUMP_HEIGHT_MAP;
  m->m_Fresnel = VERTEX3D(1.5f, 2.0f, 0.125f);
  m->m_BumpStrength = 0.5f;
  m->m_FeatureMask = MaterialFeature::kSpecular | MaterialFeature::kTransparent;
  return m;
}

void AddTrack(SGNode& node, float speed) {
  ANITRACK::CAniTrack* track = node.GetOrCreateTrack(nullptr, nullptr, false);
  track->m_fSpeed = speed;
  track->AddTrackPoint(new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd(), VERTEX3D(0, 0, 0), 0));
  track->AddTrackPoint(new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd::translate(5, 0, 0), VERTEX3D(5, 0, 0), 0));
}

// A scene with every node kind: groups with and without matrices, two
// renderables whose materials and geometries share names but differ, a
// component node instanced twice through reference nodes, a component
// renderable instanced by a reference renderable that shares the first
// geometry, a baked record with a float lightmap, and 8-bit, translucent,
// leaf-map, luminance and float textures.
struct GeneratedScene {
  SceneStore store;
  ref_pointer<SGGeometryTri> boxA = MakeGeometry("box", 0, true);
  ref_pointer<SGGeometryTri> boxB = MakeGeometry("box", 5, false);
  ref_pointer<SGGeometryTri> plane = MakeGeometry("plane", -3, true);

  explicit GeneratedScene() {
    auto rgb = MakeTexture("bricks.jpg", kSide, kSide, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, Gradient(kSide, kSide, 3));
    auto translucent = MakeTexture("glass.png", kSide, kSide, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                                   Gradient(kSide, kSide, 4, [](int x, int) { return uint8_t(x * 16); }));
    auto leaf = MakeTexture(std::string(SGNames::kLeafMapPrefix) + "oak", kSide, kSide, GL_RGBA8, GL_RGBA,
                            GL_UNSIGNED_BYTE, 4, Gradient(kSide, kSide, 4));
    auto grey = MakeTexture("height", 4, 3, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1,
                            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    auto hdr = MakeTexture("lightmap 0", 4, 2, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, FloatTexels(4, 2));

    auto woodA = MakeMaterial("wood", 0.25f);
    woodA->SetComponentTex(rgb.get(), CM_DIFFUSE_TEXTURE);
    auto woodB = MakeMaterial("wood", 0.5f);
    woodB->SetComponentTex(translucent.get(), CM_DIFFUSE_TEXTURE);
    auto leaves = MakeMaterial("leaves", 0.75f);
    leaves->SetComponentTex(leaf.get(), CM_DIFFUSE_TEXTURE);
    leaves->SetComponentTex(rgb.get(), CM_SELFILLUM_TEXTURE);
    leaves->SetComponentTex(grey.get(), CM_NORMAL_MAP);

    SGNode& root = *store.root;
    root.m_Name = "root";
    ref_pointer<SGNode> group(new SGNode);
    group->m_Name = "group";
    group->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(1, 2, 3);
    group->Flags() = NodeFlag::kVertexColor | NodeFlag::kNoClip;
    group->m_fDepthOffset = 0.25f;
    group->Material() = woodA;
    root.AddChild(group);
    AddTrack(*group, 3.0f);

    ref_pointer<SGRenderable> first(new SGRenderable(boxA.get(), woodA.get()));
    first->m_Name = "first";
    ref_pointer<SGRenderable> second(new SGRenderable(boxB.get(), woodB.get()));
    second->m_Name = "second";
    second->GetOrCreateTransform() = MATH_LIB::Matrixd::rotate(0.5f, 0, 0, 1);
    group->AddChild(first.get());
    group->AddChild(second.get());

    // The component: a group holding a renderable, and a renderable sharing boxA.
    ref_pointer<SGNode> component(new SGNode);
    component->m_Name = "chair";
    component->AddChild(new SGRenderable(plane.get(), leaves.get()));
    ref_pointer<SGRenderable> lamp(new SGRenderable(boxA.get(), leaves.get()));
    lamp->m_Name = "lamp";
    store.components = {component, lamp.get()};

    // Siblings of every kind, interleaved so that the save regroups them.
    auto chair1 = component->CreateRefNode();
    chair1->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(10, 0, 0);
    root.AddChild(chair1);
    ref_pointer<SGNode> empty(new SGNode);
    empty->m_Name = "no material, no matrix";
    root.AddChild(empty);
    auto lamp1 = lamp->CreateRefNode();
    lamp1->m_Name = "lamp 1";
    root.AddChild(lamp1);
    auto chair2 = component->CreateRefNode();
    chair2->GetOrCreateTransform() = MATH_LIB::Matrixd::scale(2, 2, 2);
    chair2->Flags() |= NodeFlag::kHidden;
    AddTrack(*chair2, 7.0f);
    root.AddChild(chair2);

    // A bake record of the first renderable's path.
    BakeInfo* record = boxA->GetOrCreateBakInfo({&root, group.get(), first.get()}, BAKE_INFO_LIGHTMAP);
    record->SetLightMapInfo(hdr.get(), {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}});
    record->m_VertexColors = {PixelFloat(1, 0, 0, 1)};
  }
};

// ---- comparison -------------------------------------------------------------------

void ExpectSameTexture(SGTextureImage* a, SGTextureImage* b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (!a) return;
  EXPECT_EQ(a->GetName(), b->GetName()) << where;
  TextureMap& ma = *a->GetTextureMap();
  TextureMap& mb = *b->GetTextureMap();
  EXPECT_EQ(ma.m_nWidth, mb.m_nWidth) << where;
  EXPECT_EQ(ma.m_nHeight, mb.m_nHeight) << where;
  EXPECT_EQ(ma.m_nFormat, mb.m_nFormat) << where;
  EXPECT_EQ(ma.m_nInternalFormat, mb.m_nInternalFormat) << where;
  EXPECT_EQ(ma.m_nDataType, mb.m_nDataType) << where;
  EXPECT_EQ(ma.m_nBpp, mb.m_nBpp) << where;
  const auto pa = PixelBytes(a), pb = PixelBytes(b);
  ASSERT_EQ(pa.size(), pb.size()) << where;
  // Only 8-bit RGB goes through JPEG; everything else must be exact.
  const int tolerance = ma.m_nFormat == GL_RGB ? 12 : 0;
  for (size_t i = 0; i < pa.size(); ++i) {
    ASSERT_LE(std::abs(int(pa[i]) - int(pb[i])), tolerance) << where << " byte " << i;
  }
}

void ExpectSameMaterial(SGAdvanceMaterial* a, SGAdvanceMaterial* b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (!a) return;
  EXPECT_EQ(a->m_FeatureMask, b->m_FeatureMask) << where;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a->m_Color[i], b->m_Color[i]) << where;
    EXPECT_EQ(a->m_SelfIllumColor[i], b->m_SelfIllumColor[i]) << where;
  }
  EXPECT_EQ(a->m_SelfIllumIntensity, b->m_SelfIllumIntensity) << where;
  EXPECT_EQ(a->m_SpecularColor, b->m_SpecularColor) << where;
  EXPECT_EQ(a->m_Shininess, b->m_Shininess) << where;
  EXPECT_EQ(a->m_BumpMode, b->m_BumpMode) << where;
  EXPECT_EQ(a->m_Fresnel, b->m_Fresnel) << where;
  EXPECT_EQ(a->m_BumpStrength, b->m_BumpStrength) << where;
  ExpectSameTexture(a->m_DiffuseTex.get(), b->m_DiffuseTex.get(), where + " diffuse");
  ExpectSameTexture(a->m_SelfIllumTex.get(), b->m_SelfIllumTex.get(), where + " self-illumination");
  ExpectSameTexture(a->m_NormalMapTex.get(), b->m_NormalMapTex.get(), where + " normal map");
}

void ExpectSameGeometry(SGGeometry* a, SGGeometry* b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (!a) return;
  auto* ta = AsGeometryTri(a);
  auto* tb = AsGeometryTri(b);
  ASSERT_TRUE(ta && tb) << where;
  EXPECT_EQ(ta->Vertices(), tb->Vertices()) << where;
  EXPECT_EQ(ta->Normals(), tb->Normals()) << where;
  EXPECT_EQ(ta->Tangents(), tb->Tangents()) << where;
  EXPECT_EQ(ta->DiffuseCoords(), tb->DiffuseCoords()) << where;
  EXPECT_EQ(ta->Indices(), tb->Indices()) << where;
  EXPECT_EQ(ta->BoundBox(), tb->BoundBox()) << where;
  EXPECT_EQ(ta->BakeInfos().size(), tb->BakeInfos().size()) << where;
}

// Children in the order a reload gives them: grouped by block kind.
std::vector<SGNode*> ChildrenByKind(SGNode& node) {
  std::vector<SGNode*> children;
  for (auto& child : node.Children()) children.push_back(child.get());
  std::stable_sort(children.begin(), children.end(),
                   [](SGNode* a, SGNode* b) { return NodeBlockId(*a) < NodeBlockId(*b); });
  return children;
}

void ExpectSameTree(SGNode& a, SGNode& b, const std::string& where) {
  const std::string here = where + "/" + a.m_Name;
  EXPECT_EQ(NodeBlockId(a), NodeBlockId(b)) << here;
  EXPECT_EQ(a.m_Name, b.m_Name) << here;
  EXPECT_EQ(a.m_GUID, b.m_GUID) << here;
  EXPECT_EQ(a.Flags(), b.Flags()) << here;
  EXPECT_EQ(a.m_fDepthOffset, b.m_fDepthOffset) << here;
  ASSERT_EQ(a.GetTransform() == nullptr, b.GetTransform() == nullptr) << here;
  if (a.GetTransform()) {
    EXPECT_EQ(*a.GetTransform(), *b.GetTransform()) << here;
  }
  ASSERT_EQ(a.GetTrack() == nullptr, b.GetTrack() == nullptr) << here;
  if (a.GetTrack()) {
    EXPECT_EQ(a.GetTrack()->m_Points.size(), b.GetTrack()->m_Points.size()) << here;
    EXPECT_EQ(a.GetTrack()->m_fSpeed, b.GetTrack()->m_fSpeed) << here;
    EXPECT_EQ(a.GetTrack()->GetLength(), b.GetTrack()->GetLength()) << here;
  }
  if (a.IsRefNode()) {
    ASSERT_TRUE(b.IsRefNode()) << here;
    EXPECT_EQ(a.GetOriNode()->m_GUID, b.GetOriNode()->m_GUID) << here;
    return;  // the content is the original's, compared with the components
  }
  ExpectSameMaterial(a.Material().get(), b.Material().get(), here);
  if (auto* ra = dynamic_cast<SGRenderable*>(&a)) {
    ExpectSameGeometry(ra->Geometry().get(), static_cast<SGRenderable&>(b).Geometry().get(), here);
  }
  const auto ca = ChildrenByKind(a);
  std::vector<SGNode*> cb;
  for (auto& child : b.Children()) cb.push_back(child.get());
  ASSERT_EQ(ca.size(), cb.size()) << here;
  for (size_t i = 0; i < ca.size(); ++i) ExpectSameTree(*ca[i], *cb[i], here);
}

SGNode* ChildNamed(SGNode& node, const std::string& name) {
  for (auto& child : node.Children()) {
    if (child->m_Name == name) return child.get();
  }
  return nullptr;
}

// ---- round trip ---------------------------------------------------------------------

TEST_F(SceneGraphBlocks, GeneratedSceneComesBackEqual) {
  GeneratedScene original;
  const Bytes bytes = SaveScene(original.store);

  SceneStore loaded;
  ASSERT_EQ(LoadScene(loaded, bytes), "");
  ExpectSameTree(*original.store.root, *loaded.root, "");
  ASSERT_EQ(loaded.components.size(), 2u);
  for (size_t i = 0; i < 2; ++i) ExpectSameTree(*original.store.components[i], *loaded.components[i], "component");

  // Reference nodes share the loaded components; the component renderable
  // and the first renderable still share one geometry.
  SGNode& root = *loaded.root;
  std::vector<SGNode*> refs;
  for (auto& child : root.Children()) {
    if (child->IsRefNode()) refs.push_back(child.get());
  }
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0]->GetOriNode(), loaded.components[0].get());
  EXPECT_EQ(refs[1]->GetOriNode(), loaded.components[0].get());
  EXPECT_EQ(refs[2]->GetOriNode(), loaded.components[1].get());
  SGNode* group = ChildNamed(root, "group");
  ASSERT_NE(group, nullptr);
  auto* first = static_cast<SGRenderable*>(ChildNamed(*group, "first"));
  auto* second = static_cast<SGRenderable*>(ChildNamed(*group, "second"));
  auto* lamp = static_cast<SGRenderable*>(loaded.components[1].get());
  EXPECT_EQ(first->Geometry().get(), lamp->Geometry().get());

  // Same names in memory, different objects: they stay apart.
  EXPECT_NE(first->Geometry().get(), second->Geometry().get());
  EXPECT_NE(first->Material().get(), second->Material().get());
  EXPECT_EQ(loaded.materials.size(), 3u);
  EXPECT_EQ(loaded.geometries.size(), 3u);
  EXPECT_EQ(first->Material()->m_Name, "wood");
  EXPECT_EQ(second->Material()->m_Name, "wood (2)");
  EXPECT_EQ(group->Material().get(), first->Material().get());

  // The bake record found its node path and its lightmap.
  BakeInfo* record = first->Geometry()->GetBakInfo({&root, group, first});
  ASSERT_NE(record, nullptr);
  BakeInfo* before = original.boxA->BakeInfos().begin()->second.get();
  EXPECT_EQ(record->m_Mode, BAKE_INFO_LIGHTMAP);
  EXPECT_EQ(record->m_LMUV, before->m_LMUV);
  EXPECT_EQ(record->m_VertexColors, before->m_VertexColors);
  ExpectSameTexture(before->m_Lightmap.get(), record->m_Lightmap.get(), "lightmap");
  EXPECT_EQ(record->m_Lightmap.get(), loaded.textures.FindTexture("lightmap 0"));
}

TEST_F(SceneGraphBlocks, ChildrenAreWrittenGroupedByKind) {
  GeneratedScene scene;
  SceneStore loaded;
  ASSERT_EQ(LoadScene(loaded, SaveScene(scene.store)), "");
  std::vector<short> kinds;
  std::vector<std::string> names;
  for (auto& child : loaded.root->Children()) {
    kinds.push_back(NodeBlockId(*child));
    names.push_back(child->m_Name);
  }
  EXPECT_EQ(kinds, (std::vector<short>{19, 19, 51, 51, 52}));
  EXPECT_EQ(names[0], "group");
  EXPECT_EQ(names[1], "no material, no matrix");
  SGNode* group = loaded.root->Children().begin()->get();
  SGNode* empty = std::next(loaded.root->Children().begin())->get();
  EXPECT_NE(group->GetTransform(), nullptr);
  EXPECT_EQ(empty->Material().get(), nullptr);
  EXPECT_EQ(empty->GetTransform(), nullptr);
}

TEST_F(SceneGraphBlocks, DifferentTexturesOfOneNameStayApart) {
  SceneStore scene;
  const std::vector<uint8_t> dark(2 * 2 * 16, 0);
  for (const auto& pixels : {FloatTexels(2, 2), dark}) {
    ref_pointer<SGAdvanceMaterial> material = MakeMaterial("m", 0);
    material->SetComponentTex(MakeTexture("same", 2, 2, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, pixels).get(),
                              CM_DIFFUSE_TEXTURE);
    scene.root->AddChild(new SGRenderable(MakeGeometry("g", 0, true).get(), material.get()));
  }
  SceneStore loaded;
  ASSERT_EQ(LoadScene(loaded, SaveScene(scene)), "");
  ASSERT_EQ(loaded.root->Children().size(), 2u);
  auto slot = [](SGNode* node) { return node->Material()->GetComponentTex(CM_DIFFUSE_TEXTURE); };
  SGTextureImage* a = slot(loaded.root->Children().front().get());
  SGTextureImage* b = slot(loaded.root->Children().back().get());
  ASSERT_NE(a, b);
  EXPECT_EQ(a->GetName(), "same");
  EXPECT_EQ(b->GetName(), "same (2)");
  EXPECT_EQ(PixelBytes(a), FloatTexels(2, 2));
  EXPECT_EQ(PixelBytes(b), dark);
  // Names in memory are left as they were.
  EXPECT_EQ(slot(scene.root->Children().back().get())->GetName(), "same");
}

// The groups plugged into the scene-data group: the whole scene, the ground's
// material and the sky texture come back through it.
TEST_F(SceneGraphBlocks, SceneDataGroupCarriesTheSceneGraph) {
  struct Scene {
    SceneStore store;
    scene_file_test::FakeSceneHost host;
    ref_pointer<SGAdvanceMaterial> ground{new SGAdvanceMaterial};
    ref_pointer<SGTextureImage> sky;
  };
  Scene* current = nullptr;
  RegisterSceneGraphGroups({
      [&](const SceneDataBinding&) { return current->store.Context(); },
      [&](const SceneDataBinding&) { return current->store.root.get(); },
      [&](const SceneDataBinding&) { return current->ground.get(); },
      [&](const SceneDataBinding&) { return &current->sky; },
  });
  GeneratedScene original;
  Scene saved;
  std::swap(saved.store.root, original.store.root);
  saved.store.scene.root = saved.store.root.get();
  saved.store.components = original.store.components;
  saved.ground->m_Name = "ground";
  saved.ground->m_Shininess = 5;
  saved.sky = MakeTexture("sky", 2, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, FloatTexels(2, 1));
  saved.ground->SetComponentTex(saved.sky.get(), CM_DIFFUSE_TEXTURE);
  saved.store.textures.AddTexture(saved.sky.get());

  current = &saved;
  CSerializeBlockSceneData saver(saved.host, nullptr, true);
  const Bytes bytes = block_test::SaveToBytes(saver);

  Scene loaded;
  current = &loaded;
  CSerializeBlockSceneData loader(loaded.host, nullptr, true);
  const std::string error = block_test::LoadFromBytes(loader, bytes);
  RegisterSceneGraphGroups(SceneDataGraphAccess());  // the engine's own again
  ASSERT_EQ(error, "");
  auto context = loaded.store.Context();
  LinkLoadedSceneGraph(*context, loaded.store.root.get());

  ExpectSameTree(*saved.store.root, *loaded.store.root, "");
  ASSERT_EQ(loaded.store.components.size(), 2u);
  EXPECT_EQ(loaded.ground->m_Name, "ground");
  EXPECT_EQ(loaded.ground->m_Shininess, 5);
  ASSERT_NE(loaded.sky.get(), nullptr);
  EXPECT_EQ(loaded.sky.get(), loaded.ground->m_DiffuseTex.get());
  ExpectSameTexture(saved.sky.get(), loaded.sky.get(), "sky");
}

// The same through the scene object's own libraries.
TEST_F(SceneGraphBlocks, SceneObjectTravelsThroughTheSceneDataGroup) {
  struct Host : scene_file_test::FakeSceneHost {
    SceneData* scene = nullptr;
    SceneData* GetSceneData() override { return scene; }
  };
  // The engine registers this access when it loads; other tests of this
  // process may have replaced it.
  RegisterSceneGraphGroups(SceneDataGraphAccess());
  ref_pointer<SceneData> source = NewScene();
  auto wood = MakeMaterial("wood", 0.25f);
  wood->SetComponentTex(MakeTexture("hdr", 4, 2, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, FloatTexels(4, 2)).get(),
                        CM_DIFFUSE_TEXTURE);
  source->GetRoot()->AddChild(new SGRenderable(MakeGeometry("box", 0, true).get(), wood.get()));
  source->GetRoot()->AddChild(new SGRenderable(MakeGeometry("box", 5, false).get(), MakeMaterial("wood", 0.5f).get()));
  source->GetGround()->Material()->m_Shininess = 12;
  Host from;
  from.scene = source.get();
  CSerializeBlockSceneData saver(from, nullptr, false);
  const Bytes bytes = block_test::SaveToBytes(saver);

  ref_pointer<SceneData> target = NewScene();
  target->GetRoot()->ClearChildren();  // a file is read into an empty root
  Host to;
  to.scene = target.get();
  CSerializeBlockSceneData loader(to, nullptr, false);
  ASSERT_EQ(block_test::LoadFromBytes(loader, bytes), "");

  ExpectSameTree(*source->GetRoot(), *target->GetRoot(), "");
  EXPECT_NE(target->FindMaterial("wood"), nullptr);
  EXPECT_NE(target->FindMaterial("wood (2)"), nullptr);
  EXPECT_EQ(target->GetGeometryLib().count("box (2)"), 1u);
  EXPECT_EQ(target->GetGround()->Material()->m_Shininess, 12);
  EXPECT_NE(target->GetTextureManager()->FindTexture("hdr"), nullptr);
}

// A scene file written and read by the scene object: components come back
// shared through their reference nodes, with their geometry and pixels.
TEST_F(SceneGraphBlocks, SceneFileOfASceneObjectKeepsReferencesAndPixels) {
  RegisterSceneGraphGroups(SceneDataGraphAccess());
  const std::string path = testing_support::MakeTempSubdir("scene-file") + "scene.kqv";
  ref_pointer<SceneData> scene = NewScene();
  auto chairMaterial = MakeMaterial("chair", 0.5f);
  chairMaterial->SetComponentTex(
      MakeTexture("seat", 4, 2, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, FloatTexels(4, 2)).get(), CM_DIFFUSE_TEXTURE);
  ref_pointer<SGRenderable> chair(new SGRenderable(MakeGeometry("chair", 0, true).get(), chairMaterial.get()));
  chair->m_Name = "chair";
  scene->GetComponentLib().push_back(chair.get());
  for (float x : {1.0f, 2.0f}) {
    ref_pointer<SGNode> placed = chair->CreateRefNode();
    placed->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(x, 0, 0);
    scene->GetRoot()->AddChild(placed);
  }
  {
    SceneDataFileHost host(*scene);
    ASSERT_EQ(CSerializeKQVFile(path, &host, nullptr, kSceneFileLevel).SaveArchive(nullptr), 0);
  }
  ref_pointer<SceneData> loaded = NewScene();
  {
    SceneDataFileHost host(*loaded);
    ASSERT_EQ(CSerializeKQVFile(path, &host, nullptr, kSceneFileLevel).LoadArchive(), 0);
  }
  std::vector<SGNode*> placed;
  for (auto& child : loaded->GetRoot()->Children()) {
    if (child->IsRefNode()) placed.push_back(child.get());
  }
  ASSERT_EQ(placed.size(), 2u);
  ASSERT_EQ(loaded->GetComponentLib().size(), 1u);
  SGNode* original = loaded->GetComponentLib().front().get();
  EXPECT_EQ(placed[0]->GetOriNode(), original);
  EXPECT_EQ(placed[1]->GetOriNode(), original);
  EXPECT_EQ(*placed[1]->GetTransform(), MATH_LIB::Matrixd::translate(2, 0, 0));
  ExpectSameTree(*chair, *original, "component");
}

// ---- pictures ------------------------------------------------------------------------

std::string RunText(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST_F(SceneGraphBlocks, PicturesInTheStreamDecodeWithAnIndependentReader) {
  GeneratedScene scene;
  const auto pictures = PicturesInStream(SaveScene(scene.store));
  // The RGB texture, the translucent one and the leaf map; the luminance and
  // float textures are raw.
  ASSERT_EQ(pictures.size(), 3u);
  const std::string folder = testing_support::MakeTempSubdir("pictures");
  std::vector<std::string> described;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string path = folder + "picture" + std::to_string(i);
    ASSERT_TRUE(testing_support::WriteFileBytes(path, std::string(pictures[i].begin(), pictures[i].end())));
    described.push_back(RunText("identify -format '%m %w %h %A' '" + path + "' 2>&1"));
  }
  std::sort(described.begin(), described.end());
  EXPECT_EQ(described[0].substr(0, 11), "JPEG 16 16 ");
  EXPECT_EQ(described[1].substr(0, 10), "PNG 16 16 ");
  // The translucent texture is PNG with alpha although its alpha flag is
  // clear.
  EXPECT_EQ(described[2], "PNG 16 16 True");

  // The reader's pixels of the PNGs are those of the textures, exactly.
  std::vector<std::vector<uint8_t>> expected;
  for (const char* name : {"glass.png", ""}) {
    const std::string full = *name ? name : std::string(SGNames::kLeafMapPrefix) + "oak";
    expected.push_back(scene.store.textures.FindTexture(full)->GetTextureMap()->ToRgbaImage().pixels);
  }
  int matched = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i][1] != 'P') continue;
    const std::string raw = RunText("convert '" + folder + "picture" + std::to_string(i) + "' -depth 8 rgba:- 2>/dev/null");
    const std::vector<uint8_t> decoded(raw.begin(), raw.end());
    matched += std::count(expected.begin(), expected.end(), decoded) == 1;
  }
  EXPECT_EQ(matched, 2);
}

// The texture a material slot of the loaded scene names.
SGTextureImage* Texture(SceneStore& store, const std::string& name) { return store.textures.FindTexture(name); }

TEST_F(SceneGraphBlocks, SavingAgainKeepsLosslessPixelsAndJpegBytes) {
  GeneratedScene scene;
  const Bytes firstSave = SaveScene(scene.store);
  SceneStore once;
  ASSERT_EQ(LoadScene(once, firstSave), "");
  const Bytes secondSave = SaveScene(once);
  SceneStore twice;
  ASSERT_EQ(LoadScene(twice, secondSave), "");

  EXPECT_EQ(PicturesInStream(firstSave), PicturesInStream(secondSave));
  const std::string leafName = std::string(SGNames::kLeafMapPrefix) + "oak";
  for (const std::string& name : {std::string("glass.png"), leafName, std::string("height"), std::string("lightmap 0")}) {
    EXPECT_EQ(PixelBytes(Texture(once, name)), PixelBytes(Texture(twice, name))) << name;
    EXPECT_EQ(PixelBytes(Texture(once, name)), PixelBytes(scene.store.textures.FindTexture(name))) << name;
  }
  EXPECT_EQ(PixelBytes(Texture(once, "bricks.jpg")), PixelBytes(Texture(twice, "bricks.jpg")));

  // A changed texture is encoded anew.
  Texture(twice, "bricks.jpg")->GetTextureMap()->SetFloatData(0, 0, PixelFloat(1, 1, 1, 1));
  const auto third = PicturesInStream(SaveScene(twice));
  EXPECT_NE(third, PicturesInStream(secondSave));
}

}  // namespace
