#include "scenegraph/materials/SGAdvanceMaterial.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "api/IScene.h"
#include "api/MaterialTemplate.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/images/NormalMapBuilder.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureManager.h"

namespace {

class MaterialTest : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

// A 64 x 64 texture: left half red, right half green; bottom half opaque,
// top half alpha 0.5.
ref_pointer<SGTextureImage> Quadrants(const std::string& name) {
  ref_pointer<SGTextureImage> tex = new SGTextureImage(false, GL_TEXTURE_2D);
  tex->GetTextureMap()->AllocByInternalFormat(GL_RGBA32F, 64, 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c)
      tex->GetTextureMap()->SetFloatData(r, c, PixelFloat(c < 32 ? 1.f : 0.f, c < 32 ? 0.f : 1.f, 0, r < 32 ? 1.f : 0.5f));
  tex->SetName(name);
  return tex;
}

// One triangle with UVs (0,0), (1,0), (0,1), indexed.
ref_pointer<SGGeometryTri> Triangle() {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)};
  g->DiffuseCoords() = {VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(0, 1)};
  g->Indices() = {0, 1, 2};
  return g;
}

TEST_F(MaterialTest, DefaultsAndCopies) {
  SGAdvanceMaterial m;
  EXPECT_EQ(m.m_FeatureMask, 64u);
  EXPECT_EQ(m.m_Color[3], 1.0f);
  EXPECT_EQ(m.m_SelfIllumColor[0], 0.0f);
  EXPECT_EQ(m.m_SelfIllumColor[3], 1.0f);
  EXPECT_EQ(m.m_SelfIllumIntensity, 0.0f);
  EXPECT_EQ(m.m_SpecularColor, PixelFloat(1, 1, 1, 1));
  EXPECT_EQ(m.m_Shininess, 1.0f);
  EXPECT_EQ(m.m_BumpMode, BUMP_NONE);
  EXPECT_EQ(m.m_Name, "unnamed");
  EXPECT_FLOAT_EQ(m.m_Fresnel.x, 1.333f);
  EXPECT_EQ(m.m_Fresnel.y, 1.0f);
  EXPECT_EQ(m.m_Fresnel.z, 1.0f);
  EXPECT_EQ(m.m_BumpStrength, 0.0f);
  EXPECT_FALSE(m.m_DiffuseTex.valid());

  ref_pointer<SGTextureImage> tex = Quadrants("d.png");
  m.SetComponentTex(tex, CM_DIFFUSE_TEXTURE);
  m.m_Name = "brick";
  m.m_Color[1] = 0.25f;
  m.m_Fresnel = VERTEX3D(2, 3, 4);
  ref_pointer<SGAdvanceMaterial> copy = m.clone(4);
  EXPECT_EQ(copy->m_Name, "brick");
  EXPECT_EQ(copy->m_Color[1], 0.25f);
  EXPECT_EQ(copy->m_DiffuseTex.get(), tex.get());
  EXPECT_EQ(copy->m_Fresnel.z, 4.0f);
  EXPECT_EQ(copy->GetRefCount(), 1);  // a fresh object, not sharing m's count
  SGAdvanceMaterial assigned;
  assigned = m;
  EXPECT_EQ(assigned.m_FeatureMask, m.m_FeatureMask);
}

TEST_F(MaterialTest, SetComponentTexKeepsSlotsAndBitsInStep) {
  SGAdvanceMaterial m;
  ref_pointer<SGTextureImage> tex = Quadrants("t");
  struct Case { unsigned bit; uint32_t maskAfterSet; };
  const Case cases[] = {{CM_DIFFUSE_TEXTURE, 64 | 0x2}, {CM_SELFILLUM_TEXTURE, 64 | 0x8}, {CM_NORMAL_MAP, 64 | 0x100}};
  for (const Case& c : cases) {
    m.SetComponentTex(tex, c.bit);
    EXPECT_EQ(m.m_FeatureMask, c.maskAfterSet);
    EXPECT_EQ(m.GetComponentTex(c.bit), tex.get());
    m.SetComponentTex(nullptr, c.bit);
    EXPECT_EQ(m.m_FeatureMask, 64u);
    EXPECT_EQ(m.GetComponentTex(c.bit), nullptr);
  }
  m.SetComponentTex(tex, 0x10);  // not a slot
  m.SetComponentTex(tex, 0x40);
  EXPECT_EQ(m.m_FeatureMask, 64u);
  EXPECT_EQ(m.GetComponentTex(0x10), nullptr);
}

TEST_F(MaterialTest, SamplingCombinesComponentsAtBarycentricPoints) {
  SGAdvanceMaterial m;
  m.m_Color[0] = 0.5f;  // (0.5, 1, 1, 1)
  m.SetComponentTex(Quadrants("d"), CM_DIFFUSE_TEXTURE);
  m.SetComponentTex(Quadrants("s"), CM_SELFILLUM_TEXTURE);
  m.m_SelfIllumColor[0] = 1.0f;
  m.m_SelfIllumColor[1] = 0.5f;
  m.m_SelfIllumIntensity = 2.0f;
  ref_pointer<SGGeometryTri> g = Triangle();
  const VERTEX3D nearCorner0(0.9f, 0.05f, 0.05f);  // uv ≈ (0.05, 0.05): red, opaque
  const VERTEX3D nearCorner1(0.05f, 0.9f, 0.05f);  // uv ≈ (0.9, 0.05): green
  const VERTEX3D nearCorner2(0.05f, 0.05f, 0.9f);  // uv ≈ (0.05, 0.9): red, alpha 0.5
  struct Case { VERTEX3D w; unsigned mask; PixelFloat want; };
  const Case cases[] = {
      {nearCorner0, 1, {0.5f, 1, 1, 1}},
      {nearCorner0, 2, {1, 0, 0, 1}},
      {nearCorner1, 2, {0, 1, 0, 1}},
      {nearCorner2, 3, {0.5f, 0, 0, 0.5f}},
      {nearCorner1, 8, {0, 1, 0, 1}},
      {nearCorner0, 0x10, {2, 1, 0, 1}},
      {nearCorner0, 24, {2, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    PixelFloat out(9, 9, 9, 9);
    ASSERT_EQ(m.SampleAdvMaterialBaryCoord(g, out, 0, c.w, c.mask), S_OK);
    EXPECT_NEAR(out.r, c.want.r, 1e-2f) << "mask " << c.mask;
    EXPECT_NEAR(out.g, c.want.g, 1e-2f) << "mask " << c.mask;
    EXPECT_NEAR(out.b, c.want.b, 1e-2f) << "mask " << c.mask;
    EXPECT_NEAR(out.a, c.want.a, 1e-2f) << "mask " << c.mask;
  }
  PixelFloat out;
  EXPECT_EQ(m.SampleAdvMaterialBaryCoord(g, out, 1, nearCorner0, 2), E_FAIL);
  EXPECT_EQ(m.SampleAdvMaterialBaryCoord(g, out, -1, nearCorner0, 2), E_FAIL);
  EXPECT_EQ(m.SampleAdvMaterialBaryCoord(nullptr, out, 0, nearCorner0, 2), E_FAIL);

  SGAdvanceMaterial plain;  // no texture: white
  ASSERT_EQ(plain.SampleAdvMaterialBaryCoord(g, out, 0, nearCorner0, 2), S_OK);
  EXPECT_EQ(out, PixelFloat(1, 1, 1, 1));
}

// The bake samples on every thread inside a parallel region, where paging
// a texture in ends the process: the previews are made beforehand.
TEST_F(MaterialTest, PreparedPreviewsAreSampledInAParallelRegionWithoutPaging) {
  SGAdvanceMaterial m;
  m.SetComponentTex(Quadrants("d"), CM_DIFFUSE_TEXTURE);
  SGAdvanceMaterial unprepared;
  unprepared.SetComponentTex(Quadrants("u"), CM_DIFFUSE_TEXTURE);
  for (SGAdvanceMaterial* material : {&m, &unprepared})
    ASSERT_EQ(material->m_DiffuseTex->GetTextureMap()->PutToDisk(), 0);
  m.PreparePreviews();
  m.m_DiffuseTex->GetTextureMap()->PutToDisk();
  ref_pointer<SGGeometryTri> g = Triangle();
  const VERTEX3D nearCorner1(0.05f, 0.9f, 0.05f);  // green
  int wrong = 0;
  testing::internal::CaptureStdout();
  CMemManager::BeginParallel();
#pragma omp parallel for reduction(+ : wrong)
  for (int i = 0; i < 2000; ++i) {
    PixelFloat out, white;
    m.SampleAdvMaterialBaryCoord(g, out, 0, nearCorner1, 2);
    unprepared.SampleAdvMaterialBaryCoord(g, white, 0, nearCorner1, 2);
    if (!(out == PixelFloat(0, 1, 0, 1)) || !(white == PixelFloat(1, 1, 1, 1))) ++wrong;
  }
  CMemManager::EndParallel();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("preview not prepared"), std::string::npos);
  EXPECT_EQ(wrong, 0);
  PixelFloat out;
  unprepared.SampleAdvMaterialBaryCoord(g, out, 0, nearCorner1, 2);  // outside: made on demand
  EXPECT_EQ(out, PixelFloat(0, 1, 0, 1));
}

TEST_F(MaterialTest, EmissionNeedsLightAndAFeatureBit) {
  struct Case { float rgb[3]; uint32_t mask; bool emits; };
  const Case cases[] = {
      {{0, 0, 0}, 64 | 0x10, false}, {{0.1f, 0, 0}, 64, false}, {{0.1f, 0, 0}, 64 | 0x10, true},
      {{0, 0, 0.01f}, 64 | 0x8, true}, {{-1, 0, 0}, 64 | 0x18, false},
  };
  for (const Case& c : cases) {
    SGAdvanceMaterial m;
    std::copy(c.rgb, c.rgb + 3, m.m_SelfIllumColor);
    m.m_FeatureMask = c.mask;
    EXPECT_EQ(m.IsEmission(), c.emits) << c.rgb[0] << " " << c.mask;
  }
}

// A template that records its calls.
class RecordingTemplate : public TirvaneEngineAPI::MaterialTemplate {
 public:
  bool refit = false;
  bool ApplyToMaterial(SGAdvanceMaterial& m) override {
    m.m_Shininess = 42.0f;
    return refit;
  }
};

class MaterialScene : public FakeScene {
 public:
  std::vector<std::string> calls;
  RenIncList instances;
  HRESULT UpdateMaterial(SGAdvanceMaterial*) override { calls.push_back("UpdateMaterial"); return 0; }
  RenIncList& CollectRenIncsByMaterial(RenIncList& out, ref_pointer<SGAdvanceMaterial>) override {
    calls.push_back("Collect");
    out = instances;
    return out;
  }
  HRESULT AddRenIncs(const RenIncList& list) override {
    calls.push_back("AddRenIncs " + std::to_string(list.size()));
    return 0;
  }
};

class FakeInstance : public TirvaneEngineAPI::IRenderableInstance {
 public:
  explicit FakeInstance(SGRenderable* r) : m_r(r) {}
  MATH_LIB::Matrixd GetWorldMatrix(const VERTEX3D&) override { return {}; }
  SGGeometry* GetGeometry() override { return m_r->Geometry().get(); }
  SGRenderable* GetRenderable() override { return m_r; }
  SGRenderable* m_r;
};

TEST_F(MaterialTest, DoModifyForMaterialRecordsUndoAndFitsEachRenderableOnce) {
  auto& hooks = TirvaneEngineAPI::GetMaterialTemplateHooks();
  std::vector<std::string> log;
  hooks.pushModifyCommand = [&](TirvaneEngineAPI::IScene*, SGAdvanceMaterial& live,
                                ref_pointer<SGAdvanceMaterial> before, bool refile, TirvaneEngineAPI::IOperaEngine*) {
    log.push_back("push before=" + std::to_string(before->m_Shininess) + " live=" + std::to_string(live.m_Shininess) +
                  " refile=" + std::to_string(refile));
  };
  hooks.verifyCoords = [&](SGGeometry*, SGAdvanceMaterial&) { log.push_back("verify"); };

  ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
  ref_pointer<SGRenderable> a = new SGRenderable(Triangle().get(), material.get());
  ref_pointer<SGRenderable> b = new SGRenderable(Triangle().get(), material.get());
  MaterialScene scene;
  // a reached along two paths, b once
  scene.instances = {new FakeInstance(a), new FakeInstance(a), new FakeInstance(b)};

  RecordingTemplate t;
  t.refit = true;
  auto* engine = reinterpret_cast<TirvaneEngineAPI::IOperaEngine*>(&scene);  // only passed through
  t.DoModifyForMaterial(*material, &scene, engine);
  EXPECT_EQ(material->m_Shininess, 42.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"push before=1.000000 live=42.000000 refile=1", "verify", "verify"}));
  EXPECT_EQ(scene.calls, (std::vector<std::string>{"UpdateMaterial", "Collect", "AddRenIncs 3"}));

  // Without an engine nothing is recorded; without refit no geometry work.
  log.clear();
  scene.calls.clear();
  t.refit = false;
  t.DoModifyForMaterial(*material, &scene, nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(scene.calls, (std::vector<std::string>{"UpdateMaterial"}));
  hooks = {};
}

TEST_F(MaterialTest, ApplyDiffuseBumpResults) {
  using TirvaneEngineAPI::MaterialTemplate;
  TirvaneEngineAPI::NormalMapCache cache;
  SGTextureManager textures;
  SGAdvanceMaterial m;
  float zero = 0.0f, half = 0.5f, more = 0.8f;

  EXPECT_FALSE(MaterialTemplate::ApplyDiffuseBump(m, &half, cache, &textures)) << "no diffuse texture";
  EXPECT_FALSE(MaterialTemplate::ApplyDiffuseBump(m, &zero, cache, &textures)) << "no normal map to clear";

  m.SetComponentTex(Quadrants("wall.png"), CM_DIFFUSE_TEXTURE);
  EXPECT_TRUE(MaterialTemplate::ApplyDiffuseBump(m, &half, cache, &textures)) << "first application";
  ASSERT_NE(m.m_NormalMapTex.get(), nullptr);
  EXPECT_EQ(m.m_NormalMapTex->GetName(), DerivedNormalMapName("wall.png"));
  EXPECT_TRUE(m.m_FeatureMask & 0x100);
  EXPECT_EQ(m.m_BumpStrength, 0.5f);
  SGTextureImage* first = m.m_NormalMapTex.get();

  EXPECT_FALSE(MaterialTemplate::ApplyDiffuseBump(m, &more, cache, &textures)) << "already bumped";
  EXPECT_EQ(m.m_NormalMapTex.get(), first) << "taken from the cache";
  EXPECT_EQ(m.m_BumpStrength, 0.8f);

  EXPECT_TRUE(MaterialTemplate::ApplyDiffuseBump(m, &zero, cache, &textures));
  EXPECT_FALSE(m.m_FeatureMask & 0x100);
  EXPECT_EQ(m.m_BumpStrength, 0.0f);
}

TEST_F(MaterialTest, DerivedNormalMapFollowsTheLuminanceGradient) {
  ref_pointer<SGTextureImage> diffuse = Quadrants("q");
  ref_pointer<SGTextureImage> nm = BuildNormalMapFromDiffuse(*diffuse);
  ASSERT_TRUE(nm.valid());
  TextureMap* map = nm->GetTextureMap();
  // Flat inside a quadrant: (0.5, 0.5, 1).
  const PixelFloat flat = map->GetFloatData(10, 10);
  EXPECT_NEAR(flat.r, 0.5f, 0.01f);
  EXPECT_NEAR(flat.b, 1.0f, 0.01f);
  // At the red→green edge the luminance rises with x (0.27 → 0.67), so the
  // normal leans to −x.
  EXPECT_LT(map->GetFloatData(10, 32).r, 0.45f);
  EXPECT_NEAR(map->GetFloatData(10, 32).g, 0.5f, 0.01f);
}

}  // namespace

#include "scenegraph/materials/SGMaterialCollector.h"

namespace {

TEST(SGMaterialCollector, LaterNamesReplaceEarlierOnes) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> a = new SGNode(), b = new SGNode(), c = new SGNode();
  a->Material() = new SGAdvanceMaterial();
  a->Material()->m_Name = "stone";
  b->Material() = new SGAdvanceMaterial();
  b->Material()->m_Name = "stone";
  c->Material() = new SGAdvanceMaterial();
  c->Material()->m_Name = "glass";
  root->AddChild(a);
  root->AddChild(b);
  b->AddChild(c);
  SGMaterialCollector collector;
  root->accept(collector);
  ASSERT_EQ(collector.Materials().size(), 2u);
  EXPECT_EQ(collector.Materials()["stone"].get(), b->Material().get());
  EXPECT_EQ(collector.Materials()["glass"].get(), c->Material().get());
}

}  // namespace

namespace {

TEST(SGRenColWiSameMat, CollectsRenderablesOfOneMaterialAlongEveryPath) {
  ref_pointer<SGAdvanceMaterial> stone = new SGAdvanceMaterial(), glass = new SGAdvanceMaterial();
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGRenderable> a = new SGRenderable(Triangle().get(), stone.get());
  ref_pointer<SGRenderable> b = new SGRenderable(Triangle().get(), glass.get());
  ref_pointer<SGRenderable> c = new SGRenderable(Triangle().get(), nullptr);
  ref_pointer<SGRenderable> d = new SGRenderable(Triangle().get(), stone.get());
  ref_pointer<SGRefRenderable> refA = new SGRefRenderable();
  refA->SetRefNode(a);
  for (SGNode* n : {static_cast<SGNode*>(a.get()), static_cast<SGNode*>(b.get()), static_cast<SGNode*>(c.get()),
                    static_cast<SGNode*>(refA.get()), static_cast<SGNode*>(d.get())})
    root->AddChild(n);

  struct Case { SGAdvanceMaterial* material; std::vector<SGNode*> leaves; };
  const Case cases[] = {{stone.get(), {a.get(), refA.get(), d.get()}}, {glass.get(), {b.get()}}, {nullptr, {c.get()}}};
  for (const Case& k : cases) {
    SGRenColWiSameMat collector(k.material);
    root->accept(collector);
    std::vector<SGNode*> leaves;
    for (const auto& inc : collector.m_Instances) leaves.push_back(inc->GetNodePath().back());
    EXPECT_EQ(leaves, k.leaves);
  }
}

}  // namespace
