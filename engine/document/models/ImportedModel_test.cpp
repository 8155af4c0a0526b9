#include "document/models/ImportedModel.h"

#include <gtest/gtest.h>

#include "scenegraph/animation/KeyFrame.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace {

using MATH_LIB::Matrixd;

ref_pointer<SGRenderable> Triangle(float size, bool withNormals = false) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {size, 0, 0}, {0, size, 0}});
  if (withNormals) g->SetBuffer3D(GeoAttr::kNormal, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  return new SGRenderable(g.get(), nullptr);
}

Matrixd Translate(float x, float y, float z) {
  Matrixd m;
  m.makeTranslate(x, y, z);
  return m;
}

Matrixd Rotate(float angle) {
  Matrixd m;
  m.makeRotate(angle, 0, 0, 1);
  return m;
}

ref_pointer<SGNode> Group(const char* name, const Matrixd* m = nullptr) {
  ref_pointer<SGNode> n = new SGNode();
  n->m_Name = name;
  if (m) n->GetOrCreateTransform() = *m;
  return n;
}

VERTEX3D WorldOf(const std::vector<SGNode*>& path, const VERTEX3D& p) { return p * getTransformMatrix(path); }

void ExpectNear(const VERTEX3D& a, const VERTEX3D& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// root(rotate) -> A(translate) -> B(rotate, translate) -> renderable: an
// imported tree folds to B, named as the root, and every corner of the
// renderable stays where it was.
TEST(FoldImportedRoot, FoldsGroupChainKeepingWorldPlacement) {
  const Matrixd mRoot = Rotate(0.5f), mA = Translate(10, 0, 0), mB = Rotate(1.0f) * Translate(0, 3, 1);
  ref_pointer<SGNode> root = Group("model", &mRoot), a = Group("A", &mA), b = Group("B", &mB);
  ref_pointer<SGRenderable> tri = Triangle(1.0f);
  root->AddChild(a);
  a->AddChild(b);
  b->AddChild(tri);
  const VERTEX3D before = WorldOf({root.get(), a.get(), b.get(), tri.get()}, {1, 0, 0});

  ref_pointer<SGNode> folded = root;
  FoldImportedRoot(folded, true);

  // B takes the root's place and name; as its matrix is no identity, a
  // plain parent is put above it.
  EXPECT_EQ(b->m_Name, "model");
  ASSERT_EQ(b->Children().size(), 1u);
  EXPECT_EQ(b->Children().front().get(), tri.get());
  ASSERT_EQ(folded->Children().size(), 1u);
  EXPECT_EQ(folded->Children().front().get(), b.get());
  EXPECT_EQ(folded->GetTransform(), nullptr);
  EXPECT_EQ(folded->Parent(), nullptr);
  EXPECT_TRUE(a->Children().empty() || a->Children().front().get() != b.get());
  ExpectNear(WorldOf({folded.get(), b.get(), tri.get()}, {1, 0, 0}), before);
}

TEST(FoldImportedRoot, StopsWhereFoldingMustNot) {
  struct Case {
    const char* what;
    const char* rootName;
    bool imported;
    int groups;          // single-child groups between root and renderable
    bool expectSameRoot;
  };
  const Case cases[] = {
      {"importer root level is kept", kImporterRootName, true, 2, true},
      {"scene files never fold", "scene", false, 2, true},
      {"a renderable child is not taken", "model", true, 0, true},
      {"groups fold down to the renderable's parent", "model", true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref_pointer<SGNode> root = Group(c.rootName);
    SGNode* last = root.get();
    for (int i = 0; i < c.groups; ++i) last = last->AddChild(Group("g"));
    last->AddChild(Triangle(1.0f));
    ref_pointer<SGNode> result = root;
    FoldImportedRoot(result, c.imported);
    EXPECT_EQ(result.get() == root.get(), c.expectSameRoot);
    EXPECT_EQ(result->m_Name, c.rootName);
    if (!c.expectSameRoot) {
      EXPECT_EQ(result.get(), last);
    }
  }
}

TEST(FoldImportedRoot, TransformedRootGetsIdentityParentOnlyWhenNotIdentity) {
  const Matrixd identity, moved = Translate(1, 2, 3);
  for (const Matrixd* m : {&identity, &moved}) {
    ref_pointer<SGNode> root = Group("scene", m);
    root->AddChild(Triangle(1.0f));
    root->AddChild(Triangle(2.0f));
    ref_pointer<SGNode> result = root;
    FoldImportedRoot(result, false);
    if (m == &identity) {
      EXPECT_EQ(result.get(), root.get());
    } else {
      ASSERT_NE(result.get(), root.get());
      ASSERT_EQ(result->Children().size(), 1u);
      EXPECT_EQ(result->Children().front().get(), root.get());
      EXPECT_TRUE(result->GetTransform() == nullptr || result->GetTransform()->isIdentity());
    }
  }
}

TEST(ProcessImportedModel, PrunesEmptyGroupsBuildsNormalsAndBoxes) {
  ref_pointer<SGNode> root = Group("model");
  ref_pointer<SGRenderable> tri = Triangle(2.0f);
  root->AddChild(Group("empty"));
  root->AddChild(tri);
  ImportEnv env;
  ProcessImportedModel(root, true, true, env);
  ASSERT_EQ(root->Children().size(), 1u);
  auto* g = static_cast<SGGeometryTri*>(tri->Geometry().get());
  ASSERT_EQ(g->NormalCount(), 3);
  ExpectNear(g->Normals()[0], {0, 0, 1});
  EXPECT_TRUE(root->GetBoundingBox().IsValidate());
}

TEST(ProcessImportedModel, EmptyTreeTakesTheSceneBox) {
  ref_pointer<SGNode> root = Group("empty");
  const SGBoundingBox sceneBox({-1, -2, -3}, {1, 2, 3});
  ImportEnv env;
  env.sceneBox = [&] { return sceneBox; };
  ProcessImportedModel(root, false, true, env);
  EXPECT_EQ(root->GetBoundingBox(), sceneBox);
}

TEST(BuildPageAnimationSet, TwelveRowMatricesGiveKeysEveryThreeSeconds) {
  std::vector<Matrixd> matrices(12);
  for (int k = 0; k < 12; ++k) {
    Matrixd& m = matrices[k];
    m(0, 0) = float(k);  // eye x
    m(1, 1) = 5.0f;      // target y
    m(2, 2) = 1.0f;      // up z
  }
  ref_pointer<CAnimationSet> set = BuildPageAnimationSet(nullptr, SGBoundingBox(), matrices, false);
  EXPECT_TRUE(matrices.empty());
  EXPECT_EQ(set->GetName(), kPageAnimationName);
  EXPECT_EQ(set->KeyMask(), 1u);
  EXPECT_EQ(set->GetLength(), 33000u);
  ASSERT_EQ(set->GetKeyFrames().size(), 12u);
  for (int k = 0; k < 12; ++k) {
    auto* key = dynamic_cast<KeyFrameView*>(set->GetKeyFrames()[k].get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->m_Time, uint32_t(k) * 3000u);
    EXPECT_FLOAT_EQ(key->m_Fov, 37.0f);
    ExpectNear(key->m_Eye, {float(k), 0, 0});
    ExpectNear(key->m_Center, {0, 5, 0});
    ExpectNear(key->m_Up, {0, 0, 1});
  }
}

// Old archives hand over view matrices: the key looks from the matrix's eye
// along its direction, with the target as far away as the scene centre.
TEST(BuildPageAnimationSet, DerivedViewsAimAtSceneDistance) {
  const VERTEX3D eye(0, -50, 10), target(0, 0, 10), up(0, 0, 1);
  std::vector<Matrixd> matrices(1);
  matrices[0].makeLookAt(eye, target, up);
  const SGBoundingBox box({-10, -10, 0}, {10, 10, 20});  // centre (0, 0, 10)
  ref_pointer<CAnimationSet> set = BuildPageAnimationSet(nullptr, box, matrices, true);
  ASSERT_EQ(set->GetKeyFrames().size(), 1u);
  auto* key = static_cast<KeyFrameView*>(set->GetKeyFrames()[0].get());
  ExpectNear(key->m_Eye, eye, 1e-3f);
  ExpectNear(key->m_Center, target, 1e-3f);
  ExpectNear(key->m_Up, up);
  EXPECT_EQ(set->GetLength(), 0u);
}

TEST(SmoothNormals, RejectsEmptyAndNegativeSmoothing) {
  ref_pointer<SGRenderable> tri = Triangle(1.0f);
  IRenIncVector one = ToIRenInc({MakeRenderableInstance(tri.get())});
  EXPECT_EQ(SmoothNormals({}, 1.0f, nullptr), E_FAIL);
  EXPECT_EQ(SmoothNormals(one, -0.5f, nullptr), E_FAIL);
  EXPECT_EQ(SmoothNormals(one, 1.0f, nullptr), 0);
  EXPECT_EQ(static_cast<SGGeometryTri*>(tri->Geometry().get())->NormalCount(), 3);
}

TEST(CollectNodeVec, LargestAreaFirst) {
  ref_pointer<SGNode> root = Group("root");
  root->AddChild(Triangle(1.0f));
  root->AddChild(Triangle(3.0f));
  root->AddChild(Triangle(2.0f));
  RenIncVector vec = CollectNodeVec(root.get());
  ASSERT_EQ(vec.size(), 3u);
  EXPECT_GT(vec[0]->EstArea(), vec[1]->EstArea());
  EXPECT_GT(vec[1]->EstArea(), vec[2]->EstArea());
  EXPECT_TRUE(CollectNodeVec(nullptr).empty());
}

// With a smallest scene extent of 10 a triangle is baked to vertex colours
// below area 0.1 and left out of the kd tree below size sqrt(0.05) ~ 0.224.
TEST(ClassifyForBake, AreaAndSizeThresholds) {
  struct Case {
    const char* what;
    SGBoundingBox scene;
    float triangleSize;  // area size^2 / 2
    uint32_t state;
    bool vertexColor;
    bool noKD;
    float areaRatio = kVertexColorAreaRatio;  // the scene's coverage threshold
  };
  const SGBoundingBox cube({0, 0, 0}, {10, 10, 10});
  const SGBoundingBox flat({0, 0, 0}, {10, 40, 0});
  const SGBoundingBox point({1, 1, 1}, {1, 1, 1});
  const Case cases[] = {
      {"large triangle gets a lightmap", cube, 1.0f, 0, false, false},
      {"area 0.125 is above the threshold", cube, 0.5f, 0, false, false},
      {"area 0.08 is baked to vertex colours", cube, 0.4f, 0, true, false},
      {"size 0.2 is tiny against the scene", cube, 0.2f, 0, true, true},
      {"dynamic instances never get a lightmap", cube, 5.0f, RenIncStateMask::kDynamic, true, true},
      {"billboards never get a lightmap", cube, 5.0f, RenIncStateMask::kFaceCamera, true, true},
      {"flat scene: smallest non-zero extent, lightmap", flat, 0.5f, 0, false, false},
      {"flat scene: smallest non-zero extent, vertex colours", flat, 0.4f, 0, true, false},
      {"scene without extent: finite, lightmap", point, 0.4f, 0, false, false},
      {"a raised threshold sends area 0.5 to vertex colours", cube, 1.0f, 0, true, false, 0.01f},
      {"threshold 0 gives area 0.08 a lightmap", cube, 0.4f, 0, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref_pointer<SGRenderable> tri = Triangle(c.triangleSize);
    tri->SetFlag(NodeFlag::kNoKD, !c.noKD);  // the classification must set or clear it
    RenIncVector vec = {MakeRenderableInstance(tri.get())};
    vec[0]->State() |= c.state;
    ClassifyForBake(vec, c.scene, c.areaRatio);
    EXPECT_EQ(tri->HasFlag(NodeFlag::kVertexColor), c.vertexColor);
    EXPECT_EQ(tri->HasFlag(NodeFlag::kLightmap), !c.vertexColor);
    EXPECT_EQ(tri->HasFlag(NodeFlag::kNoKD), c.noKD);
  }
}

}  // namespace
