// Grouping and exploding through the operation engine, the paste check and
// the parent-path visitors: world positions stay (to 1e-5), instances of a
// component elsewhere stay as they are, and each edit is one step of the
// undo history.

#include <gtest/gtest.h>

#include "objects/lights/LightSources.h"
#include "objects/lights/OperateableLightSource.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/EditingTestSupport.h"
#include "viewer/editing/ParentPathVisitors.h"

namespace {

using namespace editing_test;

// The world box of a node along its parents.
SGBoundingBox WorldBox(SGNode* node) {
  SGBoundingBox box = node->GetLocalBox();
  std::vector<SGNode*> path;
  for (SGNode* n = node; n; n = n->Parent()) path.insert(path.begin(), n);
  box.Transform(getTransformMatrix(path));
  return box;
}

void ExpectSameBox(const SGBoundingBox& a, const SGBoundingBox& b) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a.Min()[k], b.Min()[k], 1e-5f) << "min " << k;
    EXPECT_NEAR(a.Max()[k], b.Max()[k], 1e-5f) << "max " << k;
  }
}

SGNode* Child(SGNode* node, const std::string& name) {
  for (auto& c : node->Children())
    if (c && c->m_Name == name) return c.get();
  return nullptr;
}

TEST(GroupingTest, ThreeNodesGoUnderOneNewGroupInSelectionOrderAndStayWhereTheyAre) {
  EditingScene s({"A", "B", "C", "D"});
  const SGBoundingBox a = WorldBox(s.Find("A")), c = WorldBox(s.Find("C"));
  s.Engine().PushCommand(new CCommandTransformObj(*s.viewer, s.Handle("D").get()));
  s.Select({"C", "A", "B"});
  ASSERT_EQ(s.Engine().MakeComponent(), 0);
  SGNode* group = Child(s.scene->GetRoot(), "New Created Compeont");
  ASSERT_NE(group, nullptr);
  std::vector<std::string> order;
  for (auto& child : group->Children()) order.push_back(child->m_Name);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(Child(s.scene->GetRoot(), "A"), nullptr);
  ExpectSameBox(WorldBox(s.Find("A")), a);
  ExpectSameBox(WorldBox(s.Find("C")), c);
  EXPECT_EQ(s.DescribeSelection(), "New Created Compeont");
  // The grouping is one step of the history, after the earlier move: undo
  // puts the three back under the root where they stood, redo groups them
  // again.
  EXPECT_EQ(s.DescribeHistory(), "2/2");
  const std::string grouped = s.Describe();
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(Child(s.scene->GetRoot(), "New Created Compeont"), nullptr);
  ASSERT_NE(Child(s.scene->GetRoot(), "A"), nullptr);
  EXPECT_EQ(s.Describe(), "A@0.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 D@6.00,0.00,0.00");
  EXPECT_EQ(s.DescribeSelection(), "");
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(s.Describe(), grouped);
  ExpectSameBox(WorldBox(s.Find("A")), a);
}

TEST(GroupingTest, GroupingAcrossParentsKeepsWorldPositions) {
  EditingScene s({"A", "G"});
  SGNode* g = s.Find("G");
  g->SetCompondMatrix(MATH_LIB::Matrixd::rotate(0.7f, VERTEX3D(0, 0, 1)) * MATH_LIB::Matrixd::translate(10, 3, 1),
                      s.scene.get());
  const SGBoundingBox inner = WorldBox(s.Find("G.in")), a = WorldBox(s.Find("A"));
  s.Select({"A"});
  s.Selection().AddToSelection(s.Handle("G.in"));
  ASSERT_EQ(s.Engine().MakeComponent(), 0);
  SGNode* group = Child(s.scene->GetRoot(), "New Created Compeont");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Children().size(), 2u);
  EXPECT_TRUE(g->Children().empty());
  ExpectSameBox(WorldBox(s.Find("G.in")), inner);
  ExpectSameBox(WorldBox(s.Find("A")), a);
}

TEST(GroupingTest, ExplodingAMovedGroupPutsReferencesOfItsChildrenWhereTheyShowed) {
  EditingScene s({"A", "G"});
  SGNode* g = s.Find("G");
  g->SetCompondMatrix(MATH_LIB::Matrixd::translate(10, 0, 0), s.scene.get());
  const SGBoundingBox inner = WorldBox(s.Find("G.in"));
  s.Select({"G"});
  ASSERT_EQ(s.Engine().ExplodeSelection(), 0);
  EXPECT_EQ(Child(s.scene->GetRoot(), "G"), nullptr);
  SGNode* r = Child(s.scene->GetRoot(), "G.in");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->IsRefNode());
  ExpectSameBox(WorldBox(r), inner);
  EXPECT_EQ(s.DescribeSelection(), "G.in");
  // Undo brings the group back with its child; redo explodes it again.
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(Child(s.scene->GetRoot(), "G.in"), nullptr);
  ASSERT_EQ(Child(s.scene->GetRoot(), "G"), g);
  ExpectSameBox(WorldBox(s.Find("G.in")), inner);
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(Child(s.scene->GetRoot(), "G"), nullptr);
  ASSERT_NE(Child(s.scene->GetRoot(), "G.in"), nullptr);
  ExpectSameBox(WorldBox(Child(s.scene->GetRoot(), "G.in")), inner);
}

TEST(GroupingTest, ExplodingOneInstanceOfAComponentLeavesTheOtherInstanceAndItsLight) {
  EditingScene s({"A"});
  ref_pointer<SGNode> component = new SGNode();
  component->AddChild(NamedBox("Comp.box", VERTEX3D(4, 0, 0), VERTEX3D(5, 1, 1)));
  ref_pointer<LightSource_Point> light =
      new LightSource_Point(VERTEX3D(4.5f, 0.5f, 3.0f), PixelFloat(1, 1, 1, 1), 3, 0, 1, 1);
  component->Attatch(light.get(), nullptr);
  ref_pointer<SGNode> first = component->CreateRefNode(), second = component->CreateRefNode();
  first->m_Name = "First";
  second->m_Name = "Second";
  first->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, 5, 0);
  s.scene->AddChildNode(s.scene->GetRoot(), first.get());
  s.scene->AddChildNode(s.scene->GetRoot(), second.get());
  const SGBoundingBox secondBox = WorldBox(second.get());
  const size_t contentChildren = component->Children().size();

  s.Select({"First"});  // the handle moves the content's pivot
  const VERTEX3D lightBefore = light->GetPos();
  const VERTEX3D lightShown = lightBefore * first->GetCompondMatrix();
  ASSERT_EQ(s.Engine().ExplodeSelection(), 0);
  EXPECT_EQ(Child(s.scene->GetRoot(), "First"), nullptr);
  ASSERT_NE(Child(s.scene->GetRoot(), "Second"), nullptr);
  ExpectSameBox(WorldBox(second.get()), secondBox);
  EXPECT_EQ(component->Children().size(), contentChildren);
  // The shared light stays where it is; the root carries a moved copy.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(light->GetPos()[k], lightBefore[k]);
  EXPECT_NEAR(lightShown.y, 5.5f, 1e-5f);
  bool copied = false;
  for (auto& [type, att] : s.scene->GetRoot()->Attatches())
    if (auto* l = dynamic_cast<LightSource_Point*>(att.get()); l && l != light.get())
      copied = (l->GetPos() - lightShown).length() < 1e-5f;
  EXPECT_TRUE(copied);
}

TEST(GroupingTest, ExplodeKeepsAPlainObjectAndRefusesALight) {
  EditingScene s({"A", "B"});
  s.Select({"A"});
  ASSERT_EQ(s.Engine().ExplodeSelection(), 0);
  EXPECT_EQ(s.Describe(), "A@0.00,0.00,0.00 B@2.00,0.00,0.00");
  EXPECT_EQ(s.DescribeSelection(), "A");

  ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(0, 0, 5), PixelFloat(1, 1, 1, 1), 3, 0, 1, 1);
  s.scene->GetRoot()->Attatch(light.get(), s.scene.get());
  s.Engine().SetSelection(new OperaStateMachine::OperateableLightSource(light.get(), s.scene.get()));
  EXPECT_EQ(s.Engine().ExplodeSelection(), E_FAIL);
  EXPECT_EQ(s.Engine().GetSelection(), nullptr);
}

TEST(GroupingTest, AnEmptySelectionMakesAnEmptyGroup) {
  EditingScene s({"A"});
  ASSERT_EQ(s.Engine().MakeComponent(), 0);
  SGNode* group = Child(s.scene->GetRoot(), "New Created Compeont");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->Children().empty());
}

TEST(PasteCheckTest, ANodeCannotGoIntoItselfItsSubtreeOrWhatShowsIt) {
  EditingScene s({"A", "G", "G2"});
  auto& e = s.Engine();
  SGNode* g = s.Find("G");
  SGNode* inner = s.Find("G.in");
  ref_pointer<SGNode> ref = g->CreateRefNode();
  s.Find("G2")->AddChild(ref);
  EXPECT_FALSE(e.CanPasteInto(g, g));
  EXPECT_FALSE(e.CanPasteInto(inner, g));
  // G2 holds a reference of G: G2 cannot go below G.
  EXPECT_FALSE(e.CanPasteInto(g, s.Find("G2")));
  EXPECT_FALSE(e.CanPasteInto(inner, ref.get()));
  // A sibling group takes either.
  EXPECT_TRUE(e.CanPasteInto(s.Find("G2.in"), s.Find("A")));
  EXPECT_TRUE(e.CanPasteInto(s.Find("G2"), g));
  EXPECT_TRUE(e.CanPasteInto(s.scene->GetRoot(), g));
}

TEST(ParentPathTest, TheClimbReachesEveryNodeThatShowsTheContent) {
  EditingScene s({"G", "G2"});
  SGNode* g = s.Find("G");
  SGNode* inner = s.Find("G.in");
  s.Find("G2")->AddChild(g->CreateRefNode());
  CollectAllParentNode above;
  inner->accept(above);
  // The inner box, G and its reference, G2 and the root.
  EXPECT_EQ(above.m_Visited.size(), 5u);
  EXPECT_TRUE(above.m_Visited.count(s.Find("G2")));

  SGChildNodeCol below;
  s.Find("G2")->accept(below);
  EXPECT_TRUE(below.m_Collected.count(inner));  // through the reference
}

}  // namespace

namespace {

TEST(GroupingInstanceTest, GroupingOneInstanceOfAComponentLeavesTheOtherAsItWas) {
  editing_test::EditingScene s({"A"});
  ref_pointer<SGNode> component = new SGNode();
  component->AddChild(editing_test::NamedBox("Comp.box", VERTEX3D(4, 0, 0), VERTEX3D(5, 1, 1)));
  ref_pointer<SGNode> first = component->CreateRefNode(), second = component->CreateRefNode();
  first->m_Name = "First";
  second->m_Name = "Second";
  second->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, 7, 0);
  s.scene->AddChildNode(s.scene->GetRoot(), first.get());
  s.scene->AddChildNode(s.scene->GetRoot(), second.get());
  s.Select({"A", "First"});
  const SGBoundingBox firstBox = WorldBox(first.get()), secondBox = WorldBox(second.get());
  const size_t content = component->Children().size();
  ASSERT_EQ(s.Engine().MakeComponent(), 0);
  EXPECT_EQ(first->Parent()->m_Name, "New Created Compeont");
  EXPECT_EQ(second->Parent(), s.scene->GetRoot());
  ExpectSameBox(WorldBox(first.get()), firstBox);
  ExpectSameBox(WorldBox(second.get()), secondBox);
  EXPECT_EQ(component->Children().size(), content);
}

}  // namespace
