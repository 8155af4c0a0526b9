// The material, texture-coordinate and transform commands: each is made
// around a forward edit, and undo and redo switch between the two states
// exactly.

#include "viewer/editing/Commands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;

// The box "A" of a small scene with diffuse coordinates, and its instance.
struct MaterialScene {
  MaterialScene() {
    box = s.Find("A");
    tri = AsGeometryTri(dynamic_cast<SGRenderable*>(box)->Geometry().get());
    tri->DiffuseCoords().assign(tri->Vertices().size(), VERTEX2D(1.0f, 0.5f));
    s.scene->CollectNodeRenIncs(instances, box, false);
  }
  SGRenderable* Renderable() { return dynamic_cast<SGRenderable*>(box); }

  EditingScene s{{"A", "B"}};
  SGNode* box = nullptr;
  SGGeometryTri* tri = nullptr;
  TirvaneEngineAPI::RenIncList instances;
};

TEST(CommandsTest, ScaleUVUndoesByTheInverseFactorAndRedoesByTheFactor) {
  MaterialScene m;
  ASSERT_EQ(m.instances.size(), 1u);
  m.tri->ScaleUV(1.1f);  // the host's edit, then its command
  m.s.Engine().PushCommand(new CCommandScaleUV(*m.s.viewer, 1.1f, 7, m.instances));
  ASSERT_TRUE(m.s.Engine().Undo());
  EXPECT_NEAR(m.tri->DiffuseCoords()[0].x, 1.0f, 1e-6f);
  ASSERT_TRUE(m.s.Engine().Redo());
  EXPECT_NEAR(m.tri->DiffuseCoords()[0].x, 1.1f, 1e-6f);
  EXPECT_NEAR(m.tri->DiffuseCoords()[0].y, 0.55f, 1e-6f);
}

TEST(CommandsTest, RegenUVWritesTheSavedCoordinatesBackAndSkipsChangedGeometry) {
  MaterialScene m;
  m.s.Engine().PushCommand(new CCommandRegenUV(*m.s.viewer, m.instances));
  for (auto& uv : m.tri->DiffuseCoords()) uv = VERTEX2D(0.25f, 0.75f);  // the regeneration
  ASSERT_TRUE(m.s.Engine().Undo());
  EXPECT_EQ(m.tri->DiffuseCoords().front().x, 1.0f);
  EXPECT_EQ(m.tri->DiffuseCoords().back().y, 0.5f);
  // The saved arrays were made for plain arrays; a geometry that changed
  // its vertex count since is left alone.
  m.tri->Vertices().push_back(VERTEX3D());
  m.tri->DiffuseCoords().assign(m.tri->Vertices().size(), VERTEX2D(9, 9));
  ASSERT_TRUE(m.s.Engine().Redo());
  EXPECT_EQ(m.tri->DiffuseCoords().front().x, 9.0f);
}

TEST(CommandsTest, MaterialCommandsSwapTheMaterialsAndKeepTheLiveObject) {
  MaterialScene m;
  // One renderable's material replaced.
  ref_pointer<SGAdvanceMaterial> first = m.Renderable()->Material(), second = new SGAdvanceMaterial();
  m.s.Engine().PushCommand(new CCommandSetMaterial(m.s.scene.get(), m.Renderable()));
  m.Renderable()->Material() = second;
  ASSERT_TRUE(m.s.Engine().Undo());
  EXPECT_EQ(m.Renderable()->Material().get(), first.get());
  ASSERT_TRUE(m.s.Engine().Redo());
  EXPECT_EQ(m.Renderable()->Material().get(), second.get());

  // A material's values changed in place: the live object stays.
  ref_pointer<SGAdvanceMaterial> live = m.Renderable()->Material();
  live->m_Color[0] = 0.25f;
  ref_pointer<SGAdvanceMaterial> before = live->clone(4);
  live->m_Color[0] = 0.75f;
  m.s.Engine().PushCommand(new CCommandModifyMaterial(m.s.scene.get(), live, before, true));
  ASSERT_TRUE(m.s.Engine().Undo());
  EXPECT_EQ(m.Renderable()->Material().get(), live.get());
  EXPECT_EQ(live->m_Color[0], 0.25f);
  ASSERT_TRUE(m.s.Engine().Redo());
  EXPECT_EQ(live->m_Color[0], 0.75f);

  // The materials of a list of instances, kept as copies.
  m.s.Engine().PushCommand(new CCommandSetMaterials(m.s.scene.get(), m.instances));
  live->m_Color[1] = 0.0f;
  ASSERT_TRUE(m.s.Engine().Undo());
  EXPECT_EQ(m.Renderable()->Material()->m_Color[1], 1.0f);
  EXPECT_EQ(m.Renderable()->Material()->m_Color[0], 0.75f);
  ASSERT_TRUE(m.s.Engine().Redo());
  EXPECT_EQ(m.Renderable()->Material()->m_Color[1], 0.0f);
}

TEST(CommandsTest, TransformOfANodeSwapsItsMatrixExactly) {
  EditingScene s({"A"});
  ref_pointer<OperateableObject> a = s.Handle("A");
  auto* node = dynamic_cast<OperaStateMachine::OperatableSGNode*>(a.get())->GetNode();
  const MATH_LIB::Matrixd start = node->GetOrCreateTransform();
  s.Engine().PushCommand(new CCommandTransformObj(*s.viewer, a.get()));
  a->Scale(VERTEX3D(1.3f, 1.3f, 1.3f));
  a->SetRoll(0.7f);
  a->SetPostion(VERTEX3D(0.1f, 5.3f, 2.2f));
  const MATH_LIB::Matrixd moved = node->GetOrCreateTransform();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.Engine().Undo());
    EXPECT_EQ(std::memcmp(node->GetOrCreateTransform().ptr(), start.ptr(), sizeof(float) * 16), 0);
    ASSERT_TRUE(s.Engine().Redo());
    EXPECT_EQ(std::memcmp(node->GetOrCreateTransform().ptr(), moved.ptr(), sizeof(float) * 16), 0);
  }
  // The scale set is the scale read back, also when it is set again.
  a->Scale(VERTEX3D(2, 2, 2));
  a->Scale(VERTEX3D(2, 2, 2));
  EXPECT_NEAR(a->GetScale().x, 2.0f, 1e-5f);
  EXPECT_NEAR(a->GetScale().z, 2.0f, 1e-5f);
}

// "Adjuest To Center" on a box and on a group: the pivot goes to the bottom
// centre of the content, which stays where it is; undo gives the pivot
// back, redo moves it again, and a pivot at the centre already makes no step.
TEST(CommandsTest, APivotMovedToTheCentreComesBackByUndoWithTheContentInPlace) {
  EditingScene s({"A", "G"});
  for (const char* name : {"A", "G"}) {
    SCOPED_TRACE(name);
    SGNode* node = s.Find(name);
    const SGBoundingBox box = node->GetBoundingBox();
    const VERTEX3D pivot = node->GetCompondMatrix().getTrans();
    const VERTEX3D centre(box.Center().x, box.Center().y, box.Min().z);
    const size_t done = s.Engine().GetDoneCount();
    const auto expectNear = [](VERTEX3D a, VERTEX3D b) { EXPECT_LT((a - b).length(), 1e-5f) << a.x << " " << b.x; };
    const auto expectContentInPlace = [&] {
      expectNear(node->GetBoundingBox().Min(), box.Min());
      expectNear(node->GetBoundingBox().Max(), box.Max());
    };
    ASSERT_TRUE(MoveChildToCenterUndoably(*node, s.scene.get(), s.Engine()));
    expectNear(node->GetCompondMatrix().getTrans(), centre);
    expectContentInPlace();
    EXPECT_FALSE(MoveChildToCenterUndoably(*node, s.scene.get(), s.Engine()));
    EXPECT_EQ(s.Engine().GetDoneCount(), done + 1);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(s.Engine().Undo());
      expectNear(node->GetCompondMatrix().getTrans(), pivot);
      expectNear(node->GetLocalBox().Min(), box.Min() - pivot);
      expectContentInPlace();
      ASSERT_TRUE(s.Engine().Redo());
      expectNear(node->GetCompondMatrix().getTrans(), centre);
      expectContentInPlace();
    }
  }
}

}  // namespace

namespace {

// Undoing the placing of an object takes it out of the selection, alone or
// in a multiple selection; an object the undo leaves in place stays
// selected.
TEST(CommandsTest, UndoingAPlacedObjectTakesItOutOfTheSelection) {
  using editing_test::EditingScene;
  for (const bool withOther : {false, true}) {
    EditingScene s({"A", "B"});
    ref_pointer<OperateableObject> placed = s.Handle("B");
    s.Engine().PushCommand(new CCommandDeleteOrNewObj(*s.viewer, placed.get(), false));
    s.Select(withOther ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"B"});
    ASSERT_TRUE(s.Engine().Undo());
    EXPECT_EQ(s.Find("B"), nullptr);
    EXPECT_EQ(s.DescribeSelection(), "") << "with another object " << withOther;
    EXPECT_EQ(s.Engine().GetSelection(), nullptr);
  }
  EditingScene s({"A", "B"});
  s.Engine().PushCommand(new CCommandDeleteOrNewObj(*s.viewer, s.Handle("B").get(), false));
  s.Select({"A"});
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(s.DescribeSelection(), "A");
}

}  // namespace

TEST(CommandsTest, AMaterialTemplateAppliedThroughTheOperationEngineIsOneUndoableCommand) {
  EditingScene s{{"A"}};
  SGAdvanceMaterial& material = *s.material;
  material.m_Shininess = 3.0f;
  material.m_SpecularColor = PixelFloat(0.1f, 0.1f, 0.1f, 1.0f);
  ref_pointer<TirvaneEngineAPI::MaterialTemplate> highlight = s.scene->NewMaterialTemplateHLBump(
      20.0f, PixelFloat(0.9f, 0.9f, 0.9f, 1.0f), 0.0f, false, false, false, -1.0f, VERTEX3D(-1, 1, 1));
  ASSERT_NE(highlight, nullptr);
  highlight->DoModifyForMaterial(material, s.scene.get(), &s.Engine());
  EXPECT_EQ(material.m_Shininess, 20.0f);
  EXPECT_EQ(s.DescribeHistory(), "1/1");
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(material.m_Shininess, 3.0f);
  EXPECT_FLOAT_EQ(material.m_SpecularColor.r, 0.1f);
  EXPECT_EQ(s.material.get(), &material) << "the material stays the same object";
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(material.m_Shininess, 20.0f);
}
