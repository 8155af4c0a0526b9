// The first bake: a plane lit by one point light against the light's
// formula, a box's shadow and its softened edge, re-bakes that do not
// accumulate, a lamp inside a room whose baked light the frame draws.

#include "bake/stages/DirectLightStage.h"
#include "bake/stages/StageTestScenes.h"

#include "platform/GLPlatformContext.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "testing/GlTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TestSupport.h"
#include "api/ILightSourceMan.h"
#include "bake/BakeTestSupport.h"
#include "bake/BakingProfile.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/UICallBack.h"
#include "lightmap/input/InputStageLM.h"
#include "lightmap/input/InputStageVertexCo.h"
#include "lightmap/input/RadLMGroup.h"
#include "render/IShaderState.h"
#include "render/ShaderStateMask.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using RavelPipeline::CGenerateStageLMDI;
using RavelPipeline::CGenerateStageMSLMDI;
using RavelPipeline::CPipeline;
using RavelPipeline::RadLMGroup;

const PixelFloat kWhite(1, 1, 1, 1);
const VERTEX3D kLightAt(5, 5, 3);
constexpr float kRange = 20.0f;

// The point light's formula: colour x cos x 1 / (0.3 + d x attenuation) x
// (range - d) / range x intensity, attenuation 0, intensity 1.
float PointLight(VERTEX3D x, VERTEX3D n) {
  const VERTEX3D to = kLightAt - x;
  const float d = to.length();
  if (!(d < kRange)) return 0.0f;
  const float cosine = std::clamp((to / d) * n, 0.0f, 1.0f);
  return cosine / 0.3f * (kRange - d) / kRange;
}

VERTEX3D Unit(const VERTEX3D_SignedChar& n) {
  VERTEX3D v(n.x / 127.0f, n.y / 127.0f, n.z / 127.0f);
  return v / v.length();
}

// What LogLuv keeps of a colour: a 255th below 1; above 1 the chroma steps
// (1/410 in u' and v') move a channel by up to two percent.
float Precision(float v) { return std::max(1.5f / 255.0f, 0.02f * v); }

// A flat grid of cells at z = 0 facing up.
ref_pointer<SGNode> Plane() {
  ref_pointer<SGNode> node = bake_test::GridRenderable(10, 10, 1.0f);
  auto* g = static_cast<SGGeometryTri*>(static_cast<SGRenderable*>(node.get())->Geometry().get());
  g->Normals().assign(g->Vertices().size(), VERTEX3D(0, 0, 1));
  return node;
}

// A closed box whose six faces have their own corners and normals.
ref_pointer<SGNode> FacetedBox(VERTEX3D lo, VERTEX3D hi) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  auto corner = [&](int i) { return VERTEX3D(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
  // Corners of each face, counter-clockwise seen from outside, and its normal.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const VERTEX3D normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; ++f) {
    const uint32_t base = static_cast<uint32_t>(g->Vertices().size());
    for (int k = 0; k < 4; ++k) {
      g->Vertices().push_back(corner(faces[f][k]));
      g->Normals().push_back(normals[f]);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g->Indices().push_back(base + i);
  }
  g->ReBuildBoundBox();
  return ref_pointer<SGNode>(new SGRenderable(g.get(), nullptr));
}

class FirstBake : public testing::Test {
 protected:
  FirstBake() {
    scene = bake_test::SceneWith(Plane().get());
    ref_pointer<SGNode> group = new SGNode();
    group->GetOrCreateTransform().makeTranslate(kLightAt);
    scene->GetRoot()->AddChild(group);
    light = new LightSource_Point(VERTEX3D(), kWhite, kRange, 0, 1, 1);
    light->m_bParticipateInBake = true;
    group->Attatch(light.get(), scene.get());
    scene->GetLightSourceMan()->Add(light.get());
    pipeline = new CPipeline(scene.get(), nullptr, nullptr);
    profile = pipeline->CreateProfile();
    // The lowest lightmap density (256² maps) keeps the bakes short.
    profile->SetProfie(profile->GetFastProcessMode(), 0, profile->GetRenderingProfile());
  }

  void Prepare() {
    ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
    ASSERT_EQ(pipeline->RunInputStages(profile.get()), 0);
  }
  // Runs the current stages to the end; the number of steps.
  int Bake() {
    int steps = 0;
    while (pipeline->Generate(0.05f) != TirvaneEngineAPI::kBakeFinished && steps < 100000) ++steps;
    return steps;
  }
  // The bytes of the first group's lightmap texture.
  std::vector<unsigned char> LightMapBytes() {
    SGTextureImage* image = Groups().at(0)->GetInstances().at(0)->GetBakInfo()->Lightmap().get();
    TextureMap* map = image ? image->GetTextureMap() : nullptr;
    if (!map || !map->GetData()) return {};
    const auto* bytes = static_cast<const unsigned char*>(map->GetData());
    return std::vector<unsigned char>(bytes, bytes + map->GetSizeInByte());
  }
  std::vector<RadLMGroup*> Groups() {
    std::vector<RadLMGroup*> out;
    for (int i = 0; auto* g = pipeline->GetBakeGroup(i); ++i)
      if (auto* lm = dynamic_cast<RadLMGroup*>(g)) out.push_back(lm);
    return out;
  }
  // A band's colour at every covered texel of every group.
  std::vector<PixelFloat> Band(int band) {
    std::vector<PixelFloat> out;
    for (RadLMGroup* g : Groups()) {
      CLightMapInfo& r = g->GetRecord();
      for (int row = 0; row < r.m_nHeight; ++row)
        for (int col = 0; col < r.m_nWidth; ++col)
          if (r.GetPixelState(row, col) != 0) out.push_back(r.GetTexelColor(row, col, band));
    }
    return out;
  }
  std::vector<PixelFloat> Band1() { return Band(1); }
  std::vector<PixelFloat> Band128() { return Band(128); }


  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene;
  ref_pointer<LightSource_Point> light;
  ref_pointer<CPipeline> pipeline;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile;
};

TEST_F(FirstBake, APlaneLitByOnePointLightFollowsTheLightsFormula) {
  Prepare();
  scene->GetBakingParam().FetchStep = 1;  // every texel computed, none interpolated
  pipeline->AddGenerateStage(new CGenerateStageLMDI(&scene->GetBakingParam(), pipeline.get(), 1, 2, true, false));
  ASSERT_EQ(pipeline->StartAt(0), 0);
  Bake();
  const float offset = scene->GetBakingParam().SurfaceOffset;
  int texels = 0;
  for (RadLMGroup* g : Groups()) {
    CLightMapInfo& r = g->GetRecord();
    for (int row = 0; row < r.m_nHeight; ++row) {
      for (int col = 0; col < r.m_nWidth; ++col) {
        const DataRef ref = r.GetDataRef(row, col, nullptr, -1);
        if (!ref.m_pState || *ref.m_pState == 0 || r.IsInReservedCorner(row, col)) continue;
        ASSERT_EQ(*ref.m_pState, 2) << row << "," << col;
        const VERTEX3D n = Unit(*ref.m_pNormal);
        const float want = PointLight(*ref.m_pPosition + n * offset, n);
        const PixelFloat got = ref.m_pDirect->Get();
        ASSERT_NEAR(got.r, want, Precision(want)) << row << "," << col;
        ASSERT_NEAR(got.g, want, Precision(want));
        ++texels;
      }
    }
    // The group's lightmap went to its instances.
    for (auto& instance : g->GetInstances()) EXPECT_TRUE(instance->GetBakInfo()->Lightmap());
  }
  EXPECT_GT(texels, 100);
}

TEST_F(FirstBake, ABoxCastsADarkShadowAndItsEdgeIsSoftenedByTheKernel) {
  scene->GetRoot()->AddChild(FacetedBox(VERTEX3D(3, 3, 0.0f), VERTEX3D(7, 7, 1.0f)).get());
  Prepare();
  BakingParam& settings = scene->GetBakingParam();
  settings.FetchStep = 1;
  settings.EdgeFilterOn = 1;
  ref_pointer<CGenerateStageLMDI> direct = new CGenerateStageLMDI(&settings, pipeline.get(), 1, 2, true, false);
  pipeline->AddGenerateStage(direct.get());
  ASSERT_EQ(pipeline->StartAt(0), 0);
  Bake();

  // Plane texels well inside the box's footprint see no light.
  int shadowed = 0;
  std::vector<RadLMGroup*> groups = Groups();
  for (RadLMGroup* g : groups) {
    CLightMapInfo& r = g->GetRecord();
    for (int row = 0; row < r.m_nHeight; ++row)
      for (int col = 0; col < r.m_nWidth; ++col) {
        const DataRef ref = r.GetDataRef(row, col, nullptr, -1);
        if (!ref.m_pState || *ref.m_pState == 0 || r.IsInReservedCorner(row, col)) continue;
        const VERTEX3D p = *ref.m_pPosition;
        if (std::fabs(p.z) < 1e-3f && p.x > 3.5f && p.x < 6.5f && p.y > 3.5f && p.y < 6.5f) {
          EXPECT_EQ(ref.m_pDirect->Get().r, 0.0f) << p.x << "," << p.y;
          ++shadowed;
        }
      }
  }
  EXPECT_GT(shadowed, 10);

  // The edge filter in one step: every texel of each group is computed in
  // one batch and the group's finishing filter runs before the step goes on
  // to the next group, to the end of the stage.
  std::vector<std::vector<PixelFloat>> before;
  for (RadLMGroup* g : groups) {
    CLightMapInfo& r = g->GetRecord();
    std::vector<PixelFloat> values;
    for (int row = 0; row < r.m_nHeight; ++row)
      for (int col = 0; col < r.m_nWidth; ++col) values.push_back(r.GetTexelColor(row, col, 1));
    before.push_back(values);
  }
  ref_pointer<CGenerateStageMSLMDI> edge = new CGenerateStageMSLMDI(&settings, pipeline.get());
  ASSERT_EQ(edge->Generate(100.0f), kScheduleDone);
  CLightSourceManager lights(scene.get(), 2);
  const float offset = settings.SurfaceOffset;
  int checked = 0, softened = 0;
  CLightMapInfo& r = groups[0]->GetRecord();
  for (int row = 0; row < r.m_nHeight; ++row) {
    for (int col = 0; col < r.m_nWidth; ++col) {
      const DataRef t = r.GetDataRef(row, col, nullptr, -1);
      if (!t.m_pState || *t.m_pState == 0 || r.IsInReservedCorner(row, col)) continue;
      const PixelFloat v = before[0][static_cast<size_t>(row * r.m_nWidth + col)];
      const VERTEX3D nt = Unit(*t.m_pNormal);
      float want = CGenerateStageMSLMDI::kCentreWeight * v.r;
      for (const auto& tap : CGenerateStageMSLMDI::kKernel) {
        const int rr = std::clamp(row + tap.dr, 0, r.m_nHeight - 1), cc = std::clamp(col + tap.dc, 0, r.m_nWidth - 1);
        const DataRef nb = r.GetDataRef(rr, cc, nullptr, -1);
        const bool same = *nb.m_pState != 0 && nb.m_pNormal->x == t.m_pNormal->x &&
                          nb.m_pNormal->y == t.m_pNormal->y && nb.m_pNormal->z == t.m_pNormal->z;
        if (!same) {
          want += tap.weight * v.r;
          continue;
        }
        const VERTEX3D d = *nb.m_pPosition - *t.m_pPosition;
        VERTEX3D q = (Unit(*nb.m_pNormal) + nt) * 0.5f;
        const VERTEX3D x = *t.m_pPosition + (nt * d.length() + d) * 0.75f + q * offset;
        q = q / q.length();
        PixelFloat l;
        lights.CalculateLight(l, x, q, nb.m_pAlpha ? nb.m_pAlpha->tofloat() : 1.0f, true);
        want += tap.weight * l.r;
      }
      ASSERT_NEAR(t.m_pDirect->Get().r, want, Precision(want)) << row << "," << col;
      ++checked;
      if (std::fabs(want - v.r) > 0.05f) ++softened;
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_GT(softened, 0);  // the shadow's edge moved
}

// Stages with nothing to do finish on their first step and leave band 1 as
// the direct pass left it. A light that takes no part in baking, or a scene
// without lights but with an unshadowed sun, still has every texel visited:
// band 1 black, every texel computed.
TEST_F(FirstBake, StagesWithNothingToDoFinishAtOnceAndLeaveBandOneAlone) {
  Prepare();
  BakingParam& settings = scene->GetBakingParam();
  RenderingParam& view = scene->GetRenderingParam();
  auto bakeDirect = [&] {
    ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
    Bake();
  };
  auto visitedAndBlack = [&](const char* what) {
    ref_pointer<CGenerateStageLMDI> direct = new CGenerateStageLMDI(&settings, pipeline.get(), 1, 2, true, false);
    int steps = 0;
    while (direct->Generate(100.0f) != kScheduleDone && steps < 1000) ++steps;
    EXPECT_GT(steps, 0) << what;
    for (RadLMGroup* g : Groups()) {
      CLightMapInfo& r = g->GetRecord();
      for (int row = 0; row < r.m_nHeight; ++row)
        for (int col = 0; col < r.m_nWidth; ++col) {
          if (r.GetPixelState(row, col) == 0 || r.IsInReservedCorner(row, col)) continue;
          ASSERT_EQ(r.GetPixelState(row, col), 2) << what << " " << row << "," << col;
          ASSERT_EQ(r.GetTexelColor(row, col, 1).r, 0.0f) << what << " " << row << "," << col;
        }
    }
  };
  bakeDirect();
  const std::vector<PixelFloat> baked = Band1();
  ASSERT_FALSE(baked.empty());
  ASSERT_GT(baked[baked.size() / 2].r, 0.0f);

  // The light left out of baking.
  light->m_bParticipateInBake = false;
  view.EnvironmentEnabled = 0;
  visitedAndBlack("a light that takes no part in baking");
  light->m_bParticipateInBake = true;
  view.EnvironmentEnabled = 1;
  bakeDirect();
  ASSERT_EQ(Band1(), baked);

  struct Case {
    const char* what;
    bool edgeStage, edgeOn;
    int32_t sun, sunShadow;
  };
  const Case withLight = {"edge filter switched off", true, false, 1, 1};
  const Case withoutLights[] = {
      {"edge filter, no lights, no sun", true, true, 0, 0},
      {"edge filter, no lights, shadowed sun", true, true, 1, 1},
      {"direct, no lights, no sun", false, true, 0, 0},
      {"direct, no lights, shadowed sun", false, true, 1, 1},
  };
  auto finishesAtOnce = [&](const Case& k) {
    settings.EdgeFilterOn = k.edgeOn ? 1 : 0;
    view.EnvironmentEnabled = k.sun;
    view.ShadowsOn = k.sunShadow;
    ref_pointer<TirvaneEngineAPI::CGenerateStage> stage;
    if (k.edgeStage)
      stage = new CGenerateStageMSLMDI(&settings, pipeline.get());
    else
      stage = new CGenerateStageLMDI(&settings, pipeline.get(), 1, 2, true, false);
    EXPECT_EQ(stage->Generate(100.0f), kScheduleDone) << k.what;
    EXPECT_EQ(Band1(), baked) << k.what;
  };
  finishesAtOnce(withLight);
  for (auto& node : std::vector<ref_pointer<SGNode>>(scene->GetRoot()->Children().begin(),
                                                      scene->GetRoot()->Children().end()))
    if (!node->GetAllSubAttatchs(ATT_LIGHT).empty()) scene->DeleteNode(node.get());
  for (const Case& k : withoutLights) finishesAtOnce(k);

  view.EnvironmentEnabled = 1;
  view.ShadowsOn = 0;
  visitedAndBlack("no lights, the sun without shadow");
}

TEST_F(FirstBake, ARebakeGivesTheSameLightmapsWhateverTheSlices) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  Bake();
  const std::vector<PixelFloat> first = Band1();
  ASSERT_FALSE(first.empty());
  ASSERT_GT(first[first.size() / 2].r, 0.0f);
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  // Slices of 2 ms, paused and resumed in between.
  for (int guard = 0; guard < 100000; ++guard) {
    if (pipeline->Generate(0.002f) == TirvaneEngineAPI::kBakeFinished) break;
    pipeline->TogglePause();
    pipeline->TogglePause();
  }
  const std::vector<PixelFloat> second = Band1();
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(second[i], first[i]) << i;
}

// A group large enough to be finished a part per call (its edges by bands
// of rows, its composition a band at a time) ends with the texture that
// the whole composition of its baked bands gives, byte for byte.
TEST_F(FirstBake, ALargeGroupFinishedInPartsHasTheWholeCompositionsTexture) {
  profile->SetProfie(profile->GetFastProcessMode(), 2, profile->GetRenderingProfile());
  Prepare();
  RadLMGroup* group = Groups().at(0);
  ASSERT_GE(group->GetRecord().m_nTexelCount, 1 << 16) << "the group is finished whole";
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight | TirvaneEngineAPI::kBakeEdgeFilter), 0);
  Bake();
  const std::vector<unsigned char> parted = LightMapBytes();
  ASSERT_FALSE(parted.empty());
  const ref_pointer<SGTextureImage> whole = group->ComposeBands(&scene->GetBakingParam(), &group->GetRecord(), true, -1);
  TextureMap* map = whole ? whole->GetTextureMap() : nullptr;
  ASSERT_TRUE(map && map->GetData());
  const auto* bytes = static_cast<const unsigned char*>(map->GetData());
  EXPECT_TRUE(parted == std::vector<unsigned char>(bytes, bytes + map->GetSizeInByte()));
}

// A bake stopped in the middle of a large group's finish (its edges, its
// composition), its partial result applied, and baked again from the start
// ends with the texture of an unbroken bake: nothing of the broken finish
// is left over.
TEST_F(FirstBake, ABakeStoppedInALargeGroupsFinishThenBakedAgainEndsAsAnUnbrokenOne) {
  profile->SetProfie(profile->GetFastProcessMode(), 2, profile->GetRenderingProfile());
  Prepare();
  constexpr uint32_t kStages = TirvaneEngineAPI::kBakeDirectLight | TirvaneEngineAPI::kBakeEdgeFilter;
  ASSERT_EQ(pipeline->Start(profile.get(), kStages), 0);
  Bake();
  const std::vector<unsigned char> unbroken = LightMapBytes();
  ASSERT_FALSE(unbroken.empty());
  for (const int stepsIntoFinish : {1, 4, 12}) {
    ASSERT_EQ(pipeline->Start(profile.get(), kStages), 0);
    // Steps so short that each does at most one part of the finish.
    int steps = 0;
    while (pipeline->GetStageProgress() < 1.0f && steps < 100000) pipeline->Generate(0.001f), ++steps;
    for (int i = 0; i < stepsIntoFinish; ++i)
      ASSERT_NE(pipeline->Generate(0.001f), TirvaneEngineAPI::kBakeFinished) << stepsIntoFinish;
    pipeline->Stop();
    pipeline->ApplyCurrentData();
    ASSERT_EQ(pipeline->Start(profile.get(), kStages), 0);
    Bake();
    EXPECT_TRUE(LightMapBytes() == unbroken) << "stopped " << stepsIntoFinish << " steps into the finish";
  }
}

// A bake started again at once after a Stop builds its input before the
// host has applied the stop's partial result: the result is applied then,
// and the stopped stage does not outlive the groups it was computed on.
TEST_F(FirstBake, NewInputAfterAStopAppliesTheStoppedPartialResultFirst) {
  // A map of the density whose group is finished in parts: a few steps of a
  // millisecond cannot finish it, however quick the machine.
  profile->SetProfie(profile->GetFastProcessMode(), 2, profile->GetRenderingProfile());
  Prepare();
  constexpr uint32_t kStages = TirvaneEngineAPI::kBakeDirectLight;
  ASSERT_EQ(pipeline->Start(profile.get(), kStages), 0);
  for (int i = 0; i < 3; ++i) ASSERT_NE(pipeline->Generate(0.001f), TirvaneEngineAPI::kBakeFinished);
  ASSERT_TRUE(LightMapBytes().empty()) << "a partial result was applied before the stop";
  // The plane's instance outlives the groups; its lightmap tells what was applied.
  const auto instance = Groups().at(0)->GetInstances().at(0);
  pipeline->Stop();
  ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
  EXPECT_TRUE(instance->GetBakInfo() && instance->GetBakInfo()->Lightmap())
      << "the stopped bake's partial result was not applied";
  EXPECT_LT(pipeline->ApplyCurrentData(), 0) << "the stopped stage outlived the input it was computed on";
  ASSERT_EQ(pipeline->RunInputStages(profile.get()), 0);
  ASSERT_EQ(pipeline->Start(profile.get(), kStages), 0);
  Bake();
  EXPECT_FALSE(LightMapBytes().empty());
}

TEST_F(FirstBake, TheIndirectSourceBandStartsEveryBakeFromZero) {
  // A second light that does not take part in baking feeds band 128 through
  // the second direct pass.
  ref_pointer<SGNode> group = new SGNode();
  group->GetOrCreateTransform().makeTranslate(VERTEX3D(2, 2, 2));
  scene->GetRoot()->AddChild(group);
  ref_pointer<LightSource_Point> other = new LightSource_Point(VERTEX3D(), kWhite, kRange, 0, 1, 1);
  other->m_bParticipateInBake = false;
  group->Attatch(other.get(), scene.get());
  scene->GetLightSourceMan()->Add(other.get());
  Prepare();
  const uint32_t flags = TirvaneEngineAPI::kBakeDirectLight | TirvaneEngineAPI::kBakeRadiosity;
  ASSERT_EQ(pipeline->Start(profile.get(), flags), 0);
  Bake();
  const std::vector<PixelFloat> first = Band128();
  const std::vector<unsigned char> firstMap = LightMapBytes();
  ASSERT_FALSE(firstMap.empty());
  float sum = 0.0f;
  for (const PixelFloat& p : first) sum += p.r;
  EXPECT_GT(sum, 0.0f);
  ASSERT_EQ(pipeline->Start(profile.get(), flags), 0);
  Bake();
  EXPECT_EQ(Band128(), first);  // not twice the light
  EXPECT_EQ(LightMapBytes(), firstMap);
}

// A stage whose group fails to pack while it computes.
class FailingStage : public TirvaneEngineAPI::CGenerateStage {
 public:
  FailingStage() : CGenerateStage(nullptr, nullptr) {}
  int GetType() override { return TirvaneEngineAPI::kStageAreaLight; }
  HRESULT Generate(float) override { throw "PackAdjGroup Fail"; }
};

TEST_F(FirstBake, AnUnwrapOrPackFailureInsideAStageEndsTheBakeWithItsMessage) {
  Prepare();
  pipeline->AddGenerateStage(new FailingStage());
  ASSERT_EQ(pipeline->StartAt(0), 0);
  EXPECT_EQ(pipeline->Generate(0.05f), TirvaneEngineAPI::kBakeFinished);
  EXPECT_EQ(pipeline->LastFailure(), "PackAdjGroup Fail");
  EXPECT_FALSE(pipeline->Started());
}

TEST_F(FirstBake, LightmapsAreUploadedOnlyWhereAGLContextIsCurrent) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  const bool hadContext = HasCurrentGLContext();
  Bake();
  SGTextureImage* first = Groups().at(0)->GetInstances().at(0)->GetBakInfo()->Lightmap().get();
  ASSERT_NE(first, nullptr);  // composed and attached without a window
  EXPECT_FALSE(LightMapBytes().empty());
  if (!hadContext) {
    EXPECT_EQ(first->GetID(), 0u);
  }

  // With a context the first lightmap of a group is uploaded at once.
  TIRVANE_REQUIRE_GL();
  for (auto& instance : Groups().at(0)->GetInstances()) instance->GetBakInfo()->Lightmap() = nullptr;
  ASSERT_EQ(Groups().at(0)->ApplyData(&scene->GetBakingParam(), true), 0);
  SGTextureImage* second = Groups().at(0)->GetInstances().at(0)->GetBakInfo()->Lightmap().get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetID(), 0u);
  // A later composition copies into the same texture object.
  ASSERT_EQ(Groups().at(0)->ApplyData(&scene->GetBakingParam(), true), 0);
  EXPECT_EQ(Groups().at(0)->GetInstances().at(0)->GetBakInfo()->Lightmap().get(), second);
}

TEST_F(FirstBake, PostProcessingWithoutPassesGivesTheBakedLightmap) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  Bake();
  const std::vector<unsigned char> baked = LightMapBytes();
  const std::vector<PixelFloat> band = Band1();
  ASSERT_EQ(pipeline->PostProcess(&scene->GetBakingParam(), nullptr), 0);
  EXPECT_EQ(LightMapBytes(), baked);
  // Smoothing passes change the lightmap but never the band.
  BakingParam smooth = scene->GetBakingParam();
  smooth.DISmallBlurPasses = 2;
  smooth.DILargeBlurPasses = 1;
  ASSERT_EQ(pipeline->PostProcess(&smooth, nullptr), 0);
  EXPECT_NE(LightMapBytes(), baked);
  EXPECT_EQ(Band1(), band);
}

class StepRecorder : public UICallBack {
 public:
  void StepProgress(float delta) override { steps.push_back(delta); }
  std::vector<float> steps;
};

TEST_F(FirstBake, PostProcessingASelectionRemakesEachOfItsGroupsOnce) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  Bake();
  const std::vector<unsigned char> baked = LightMapBytes();
  const std::vector<PixelFloat> band = Band1();
  BakingParam smooth = scene->GetBakingParam();
  smooth.DISmallBlurPasses = 2;
  ref_pointer<SGRenderableInstance> held = Groups().at(0)->GetInstances().at(0);
  // The same instance through another object, and an instance of no group.
  ref_pointer<SGRenderableInstance> again = new SGRenderableInstance(held->GetNodePath());
  ref_pointer<SGRenderableInstance> stranger = new SGRenderableInstance(SGRenderableInstance::NodePath{scene->GetRoot()});
  StepRecorder ui;
  ASSERT_EQ(pipeline->PostProcessSelection(&smooth, &ui, {held.get(), stranger.get(), again.get(), held.get()}), 0);
  EXPECT_EQ(ui.steps, std::vector<float>{1.0f});
  EXPECT_NE(LightMapBytes(), baked);
  EXPECT_EQ(Band1(), band);
}

// Post-processing the whole scene applies the vertex-colour groups again;
// post-processing a selection re-makes only the lightmaps of its groups.
TEST_F(FirstBake, PostProcessingTheSceneReappliesVertexColoursASelectionDoesNot) {
  ref_pointer<SGNode> small = FacetedBox(VERTEX3D(2, 2, 0), VERTEX3D(2.02f, 2.02f, 0.02f));
  small->Flags() = NodeFlag::kVertexColor;
  scene->GetRoot()->AddChild(small);
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  Bake();
  RavelPipeline::CVertexBakeData* vertex = nullptr;
  for (const auto& input : pipeline->InputStages())
    if (auto* stage = dynamic_cast<RavelPipeline::CInputStageVertexCo*>(input.get()); stage && stage->GetGroupCount())
      vertex = stage->GetVertexGroup(0);
  ASSERT_NE(vertex, nullptr);
  BakeInfo* info = vertex->Entries().at(0).bakeInfo;
  ASSERT_TRUE(info && info->VtCoPointer() && info->VertexColorCount() > 0);
  const PixelFloat marker(-1, -1, -1, -1);
  info->VtCoPointer()[0] = marker;
  ref_pointer<SGRenderableInstance> held = Groups().at(0)->GetInstances().at(0);
  ASSERT_EQ(pipeline->PostProcessSelection(&scene->GetBakingParam(), nullptr, {held.get()}), 0);
  EXPECT_EQ(info->VtCoPointer()[0], marker) << "a selection leaves vertex colours alone";
  ASSERT_EQ(pipeline->PostProcess(&scene->GetBakingParam(), nullptr), 0);
  EXPECT_NE(info->VtCoPointer()[0], marker) << "the whole scene's vertex colours are applied again";
}

TEST_F(FirstBake, ABandThatCannotBeAllocatedEndsTheBakeAndKeepsTheScene) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  BakeInfo* record = Groups().at(0)->GetInstances().at(0)->GetBakInfo();
  const ref_pointer<SGTextureImage> before = record->Lightmap();
  testing_support::MessageBoxRecorder boxes;
  testing::internal::CaptureStdout();
  LightMapData::SetTexelAllocLimitForTest(1000);
  HRESULT step = 0;
  for (int guard = 0; guard < 100 && step != TirvaneEngineAPI::kBakeFinished; ++guard) step = pipeline->Generate(0.05f);
  LightMapData::SetTexelAllocLimitForTest(0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(step, TirvaneEngineAPI::kBakeFinished);
  EXPECT_FALSE(pipeline->Started());
  EXPECT_NE(pipeline->LastFailure(), "");
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, EngineString(124));
  EXPECT_EQ(record->Lightmap(), before);
  // With memory again the next bake runs.
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  Bake();
  EXPECT_EQ(pipeline->LastFailure(), "");
  EXPECT_FALSE(LightMapBytes().empty());
}

// The texture blocks keep 8-bit pictures of the lightmaps; the pipeline's own
// group brings back their texels in their own layout.
TEST_F(FirstBake, ABakedSceneSavedAndReopenedHasEqualLightmapTexels) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), TirvaneEngineAPI::kBakeDirectLight), 0);
  Bake();
  const auto baked = stage_test::SceneLightMaps(*scene);
  ASSERT_FALSE(baked.empty());
  ASSERT_FALSE(baked[0].empty());
  const std::string path = testing_support::MakeTempSubdir("baked") + "plane.kqv";
  ASSERT_EQ(scene->SaveFile(path, nullptr), 0);
  const std::vector<PixelFloat> direct = Band1();
  {
    ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
    bool view = false;
    ASSERT_EQ(opened->LoadFile(path, &view), 0);
    EXPECT_EQ(stage_test::SceneLightMaps(*opened), baked);
    EXPECT_EQ(opened->GetRenderingParam().UseUnbakedColor, 1) << "the reopened scene draws its lightmaps";
  }
  // A scene opened with its pipeline: the pipeline holds the groups read.
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  ref_pointer<CPipeline> reopened = new CPipeline(opened.get(), nullptr, nullptr);
  bool view = false;
  ASSERT_EQ(opened->LoadFile(path, &view), 0);
  EXPECT_EQ(stage_test::SceneLightMaps(*opened), baked);
  pipeline = reopened;
  EXPECT_EQ(Band1(), direct);
}

// A lamp inside a room with thick walls: the room's inner faces get the
// lamp's light by its formula (attenuation and range included), the outer
// faces none, and the frame draws the baked lightmaps once the bake ends.
class LampInARoom : public stage_test::StageBake {
 protected:
  static constexpr float kAttenuation = 0.25f;
  const VERTEX3D kLamp{5, 4, 3};
  const VERTEX3D kInnerLo{0, 0, 0}, kInnerHi{10, 8, 4};

  LampInARoom() {
    Add(stage_test::Box(kInnerLo, kInnerHi, true));
    Add(stage_test::Box(VERTEX3D(-0.5f, -0.5f, -0.5f), VERTEX3D(10.5f, 8.5f, 4.5f), false));
    ref_pointer<SGNode> holder = new SGNode();
    holder->GetOrCreateTransform().makeTranslate(kLamp);
    Add(holder);
    lamp = new LightSource_Point(VERTEX3D(), kWhite, kRange, kAttenuation, 1, 1);
    lamp->m_bParticipateInBake = true;
    holder->Attatch(lamp.get(), scene.get());
    scene->GetLightSourceMan()->Add(lamp.get());
  }
  float Expected(VERTEX3D x, VERTEX3D n) const {
    const VERTEX3D to = kLamp - x;
    const float d = to.length();
    const float cosine = std::clamp((to / d) * n, 0.0f, 1.0f);
    return cosine / (0.3f + kAttenuation * d) * (kRange - d) / kRange;
  }
  bool OnInnerFace(VERTEX3D p) const {
    constexpr float e = 0.01f;
    return p.x > kInnerLo.x - e && p.y > kInnerLo.y - e && p.z > kInnerLo.z - e && p.x < kInnerHi.x + e &&
           p.y < kInnerHi.y + e && p.z < kInnerHi.z + e;
  }
  ref_pointer<LightSource_Point> lamp;
};

TEST_F(LampInARoom, InnerFacesGetTheLampsLightOuterFacesNoneAndTheFrameDrawsTheLightmaps) {
  EXPECT_EQ(scene->GetRenderingParam().UseUnbakedColor, 0);  // a new scene draws no lightmaps
  Prepare();
  ref_pointer<CGenerateStageLMDI> stage = new CGenerateStageLMDI(&Settings(), pipeline.get(), 1, 2, true, false);
  Bake({stage.get()});
  const float offset = Settings().SurfaceOffset;
  int inner = 0, outer = 0;
  ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
    const VERTEX3D p = *t.m_pPosition, n = Unit(*t.m_pNormal);
    const PixelFloat got = t.m_pDirect->Get();
    if (OnInnerFace(p)) {
      ASSERT_GT((kLamp - p) * n, 0.0f) << "an inner texel faces away from the lamp at " << p.x << "," << p.y << "," << p.z;
      const float want = Expected(p + n * offset, n);
      ASSERT_NEAR(got.r, want, Precision(want)) << p.x << "," << p.y << "," << p.z;
      ++inner;
    } else {
      ASSERT_EQ(got.r + got.g + got.b, 0.0f) << p.x << "," << p.y << "," << p.z;
      ++outer;
    }
  });
  EXPECT_GT(inner, 100);
  EXPECT_GT(outer, 100);
  // The frame keeps the lightmap of every lightmapped instance.
  const TirvaneEngineAPI::IShaderState frame(*scene);
  EXPECT_NE(StateFromGStateLState(frame, ShaderStateBit::kLightMap) & ShaderStateBit::kLightMap, 0u);
}

// A closed room with a lamp outside, its walls of no thickness (the outer
// faces lie on the inner ones) and of real thickness, beside a lit ground:
// no inner texel gets light, neither from the bake (its group-end filter
// included) nor from post-processing's filter and blur passes, and no
// lightmap pixel of an inner texel shows any.
TEST(LightOutsideAClosedRoom, TheRoomStaysDarkInsideWhateverItsWalls) {
  const VERTEX3D lo(0, 0, 0), hi(6, 5, 3), centre(3, 2.5f, 1.5f);
  for (const float wall : {0.0f, 0.3f}) {
    SCOPED_TRACE(testing::Message() << "wall " << wall);
    stage_test::BakeRig rig;
    rig.Add(stage_test::Box(lo, hi, true));
    rig.Add(stage_test::Box(lo - VERTEX3D(wall, wall, wall), hi + VERTEX3D(wall, wall, wall), false));
    rig.Add(stage_test::Sheet(VERTEX3D(hi.x + wall, -4, -wall), VERTEX3D(6, 0, 0), VERTEX3D(0, 13, 0), 6, 13));
    ref_pointer<SGNode> holder = new SGNode();
    holder->GetOrCreateTransform().makeTranslate(VERTEX3D(9, 2.5f, 2));
    rig.Add(holder);
    ref_pointer<LightSource_Point> lamp = new LightSource_Point(VERTEX3D(), kWhite, 30, 0, 1, 1);
    lamp->m_bParticipateInBake = true;
    holder->Attatch(lamp.get(), rig.scene.get());
    rig.scene->GetLightSourceMan()->Add(lamp.get());
    rig.Prepare();
    rig.Settings().OutputMask = BakingParam::kOutLighten | BakingParam::kOutColorize;
    rig.Bake({new CGenerateStageLMDI(&rig.Settings(), rig.pipeline.get(), 1, 2, true, false)});
    const auto inside = [&](const DataRef& t) {
      const VERTEX3D p = *t.m_pPosition;
      constexpr float e = 0.01f;
      const bool within = p.x > lo.x - e && p.y > lo.y - e && p.z > lo.z - e && p.x < hi.x + e && p.y < hi.y + e &&
                          p.z < hi.z + e;
      return within && (centre - p) * Unit(*t.m_pNormal) > 0.0f;
    };
    int dark = 0, lit = 0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const float light = t.m_pDirect->Get().r;
      if (inside(t)) {
        EXPECT_EQ(light, 0.0f) << t.m_pPosition->x << "," << t.m_pPosition->y << "," << t.m_pPosition->z;
        ++dark;
      } else if (light > 0.0f) {
        ++lit;
      }
    });
    EXPECT_GT(dark, 100);
    EXPECT_GT(lit, 100);
    rig.Settings().DISmallBlurPasses = 2;
    rig.Settings().DILargeBlurPasses = 2;
    ASSERT_EQ(rig.pipeline->PostProcess(&rig.Settings(), nullptr), 0);
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo& record) {
      if (!inside(t)) return;
      for (int i = 0; auto* g = rig.pipeline->GetBakeGroup(i); ++i) {
        auto* lm = dynamic_cast<RadLMGroup*>(g);
        if (!lm || &lm->GetRecord() != &record || !lm->GetLightMapTexture()) continue;
        const PixelFloat px = lm->GetLightMapTexture()->GetTextureMap()->GetFloatData(t.m_nRow, t.m_nCol);
        EXPECT_LT(px.r + px.g + px.b, 1e-3f) << t.m_pPosition->x << "," << t.m_pPosition->y << "," << t.m_pPosition->z;
      }
    });
  }
}

}  // namespace
