#include "lightmap/rays/SGIntersectorC.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/core/MemManager.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

// Squares 2h x 2h in the planes z = heights around (0, 0), facing up, UVs
// over [0, 1], in one geometry.
ref_pointer<SGRenderable> Squares(std::vector<float> heights, SGAdvanceMaterial* material = nullptr, float h = 1) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (float z : heights) {
    const uint32_t base = static_cast<uint32_t>(g->Vertices().size());
    for (VERTEX3D v : {VERTEX3D(-h, -h, z), VERTEX3D(h, -h, z), VERTEX3D(h, h, z), VERTEX3D(-h, h, z)})
      g->Vertices().push_back(v);
    for (VERTEX2D uv : {VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(1, 1), VERTEX2D(0, 1)}) g->DiffuseCoords().push_back(uv);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g->Indices().push_back(base + i);
  }
  g->ReBuildBoundBox();
  return new SGRenderable(g.get(), material);
}
ref_pointer<SGRenderable> Square(float z, SGAdvanceMaterial* material = nullptr) { return Squares({z}, material); }

class PickTest : public ::testing::Test {
 protected:
  // Downward segment through (0.3, 0.2) from z = 5 to z = -5.
  bool Pick(SGNode* root, bool twoSided = true, std::set<SGNode*> excluded = {}) {
    m_Picker = std::make_unique<SGIntersectorCImp>(root, std::vector<SGNode*>());
    m_Picker->SetExcludedNodes(excluded);
    m_Picker->Intersect(m_From, m_To, VERTEX3D(0, 0, -1), twoSided, true, true);
    m_Picker->Query(true);
    return m_Picker->m_bHit;
  }

  CMemManager m_Memory{testing_support::MakeTempSubdir("pages")};
  VERTEX3D m_From{0.3f, 0.2f, 5};
  VERTEX3D m_To{0.3f, 0.2f, -5};
  std::unique_ptr<SGIntersectorCImp> m_Picker;
};

TEST_F(PickTest, HiddenLockedAndExcludedNodesAndTheirSubtreesAreSkipped) {
  enum How { kHidden, kLocked, kExcluded, kNone };
  for (How how : {kHidden, kLocked, kExcluded, kNone}) {
    for (bool onGroup : {false, true}) {
      ref_pointer<SGNode> root = new SGNode();
      ref_pointer<SGNode> group = new SGNode();
      ref_pointer<SGRenderable> square = Square(0);
      group->AddChild(square.get());
      root->AddChild(group.get());
      SGNode* target = onGroup ? group.get() : square.get();
      std::set<SGNode*> excluded;
      if (how == kHidden) target->SetFlag(NodeFlag::kHidden, true);
      if (how == kLocked) target->SetFlag(NodeFlag::kLocked, true);
      if (how == kExcluded) excluded.insert(target);
      EXPECT_EQ(Pick(root.get(), true, excluded), how == kNone) << how << " " << onGroup;
    }
  }
}

TEST_F(PickTest, NearestTriangleFirstAndHitsPastTheSegmentEnd) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGRenderable> low = Square(-1), high = Square(2), end = Square(-5), past = Square(-6);
  for (SGNode* n : {low.get(), high.get(), end.get(), past.get()}) root->AddChild(n);
  ASSERT_TRUE(Pick(root.get()));
  const SGHit* first = m_Picker->GetFirstHit();
  auto* instance = static_cast<SGRenderableInstance*>(first->m_pInstance);
  EXPECT_EQ(instance->GetRenderable(), high.get());
  EXPECT_EQ(instance->GetNodePath().front(), root.get());
  EXPECT_NEAR(first->m_fDistance, 3.0f, 1e-5f);
  // The square on the segment's end is not reported; the one past it is
  // not either, since its box lies beyond the segment.
  EXPECT_EQ(m_Picker->m_Hits.size(), 2u);
  // A hit past the end inside a box the segment crosses is reported.
  ref_pointer<SGNode> group = new SGNode();
  group->AddChild(Squares({4, -6}).get());
  m_To = VERTEX3D(0.3f, 0.2f, 3);
  ASSERT_TRUE(Pick(group.get()));
  EXPECT_EQ(m_Picker->m_Hits.size(), 2u);  // z = 4 and z = -6 (beyond the end, in the crossed box)
}

TEST_F(PickTest, AChainOfAHundredThousandGroupsIsWalkedAndItsFramesUndone) {
  // root -> 100,000 groups (the first moved up by 2) -> square at z = 0,
  // then a second square at z = 0 in the root's frame.
  ref_pointer<SGNode> below = Square(0).get();
  for (int i = 0; i < 100000; ++i) {
    ref_pointer<SGNode> group = new SGNode();
    group->AddChild(below);
    below = group;
  }
  below->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, 0, 2);
  ref_pointer<SGNode> root = new SGNode();
  root->AddChild(below);
  root->AddChild(Square(0).get());
  ASSERT_TRUE(Pick(root.get()));
  ASSERT_EQ(m_Picker->m_Hits.size(), 2u);
  auto hit = m_Picker->m_Hits.begin();
  EXPECT_NEAR(hit->second.m_fDistance, 3.0f, 1e-5f);
  EXPECT_EQ(static_cast<SGRenderableInstance*>(hit->second.m_pInstance)->GetNodePath().size(), 100002u);
  // The square after the chain is tested in the root's frame again.
  ++hit;
  EXPECT_NEAR(hit->second.m_fDistance, 5.0f, 1e-5f);
  EXPECT_NEAR(hit->second.m_vPos.z, 0.0f, 1e-5f);
}

TEST_F(PickTest, HitsAtTheSegmentStartAreDropped) {
  ref_pointer<SGNode> root = new SGNode();
  root->AddChild(Square(4.99995f).get());
  EXPECT_FALSE(Pick(root.get()));
  root->AddChild(Square(4.999f).get());
  EXPECT_TRUE(Pick(root.get()));
}

TEST_F(PickTest, MirroredTransformsFollowTheWorldWinding) {
  for (bool mirrored : {false, true}) {
    ref_pointer<SGNode> root = new SGNode();
    ref_pointer<SGRenderable> square = Square(0);
    // A mirror in z turns the upward face downward in the world.
    square->GetOrCreateTransform().makeScale(1, 1, mirrored ? -1.0f : 1.0f);
    root->AddChild(square.get());
    ASSERT_TRUE(Pick(root.get(), true)) << mirrored;
    EXPECT_NEAR(m_Picker->GetFirstHit()->m_vNormal.z, 1.0f, 1e-6f);
    // One-sided from above: the face is met from its front in both cases,
    // since mirroring also reverses the winding of the world corners.
    EXPECT_TRUE(Pick(root.get(), false)) << mirrored;
    // From below it is met from behind.
    std::swap(m_From, m_To);
    EXPECT_FALSE(Pick(root.get(), false)) << mirrored;
    std::swap(m_From, m_To);
  }
}

TEST_F(PickTest, AttachmentBoxesAreHitsOfTheirNodeAtDistanceZero) {
  class Box : public Attatchment {
   public:
    Box() : Attatchment(ATT_LIGHT) {}
    bool bNeedInstantiation() override { return false; }
    ref_pointer<Attatchment> Clone() override { return new Box(); }
    VERTEX3D GetPos() override { return VERTEX3D(0.3f, 0.2f, 1); }
    void SetPos(VERTEX3D) override {}
    void Transform(MATH_LIB::Matrixd) override {}
    float GetRadius() override { return 0.25f; }
    ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
    std::vector<ref_pointer<SGTextureImage>> GetAttTextures() override { return {}; }
    ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene&) override {
      return nullptr;
    }
  };
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> holder = new SGNode();
  holder->Attatch(new Box(), nullptr);
  root->AddChild(holder.get());
  EXPECT_FALSE(Pick(root.get()));  // only the attachment: no triangle hit
  ASSERT_EQ(m_Picker->m_Hits.size(), 1u);
  EXPECT_EQ(m_Picker->GetFirstHit()->m_pNode, holder.get());
  EXPECT_EQ(m_Picker->GetFirstHit()->m_pInstance, nullptr);
  EXPECT_EQ(m_Picker->GetFirstHit()->m_fDistance, 0.0f);
  root->AddChild(Square(0).get());
  EXPECT_TRUE(Pick(root.get()));
  EXPECT_EQ(m_Picker->GetFirstHit()->m_pNode, holder.get());  // sorts ahead of triangles
  EXPECT_EQ(m_Picker->m_Hits.size(), 2u);
}

TEST_F(PickTest, TexelsWithoutAlphaAreCutOut) {
  // Left half of the texture transparent, right half opaque.
  ref_pointer<SGTextureImage> tex = new SGTextureImage(false, GL_TEXTURE_2D);
  tex->GetTextureMap()->AllocByInternalFormat(GL_RGBA32F, 64, 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) tex->GetTextureMap()->SetFloatData(r, c, PixelFloat(1, 1, 1, c < 32 ? 0.0f : 1.0f));
  ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
  material->SetComponentTex(tex.get(), CM_DIFFUSE_TEXTURE);
  ref_pointer<SGNode> root = new SGNode();
  root->AddChild(Square(0, material.get()).get());
  m_From = VERTEX3D(-0.5f, 0.2f, 5);
  m_To = VERTEX3D(-0.5f, 0.2f, -5);
  EXPECT_FALSE(Pick(root.get()));
  m_From = VERTEX3D(0.5f, 0.2f, 5);
  m_To = VERTEX3D(0.5f, 0.2f, -5);
  EXPECT_TRUE(Pick(root.get()));
}

TEST_F(PickTest, SmallTrianglesInSmallUnitsCanBePicked) {
  ref_pointer<SGNode> root = new SGNode();
  root->AddChild(Squares({0}, nullptr, 0.001f).get());  // 2 mm across, in metres
  m_From = VERTEX3D(0.0003f, 0.0002f, 5);
  m_To = VERTEX3D(0.0003f, 0.0002f, -5);
  EXPECT_TRUE(Pick(root.get()));
}

}  // namespace
