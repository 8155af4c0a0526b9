#include "document/models/ComponentLibrary.h"

#include <gtest/gtest.h>

#include "document/models/ImportedModel.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace {

class TestAttachment : public Attatchment {
 public:
  TestAttachment() : Attatchment(ATT_LIGHT) {}
  bool bNeedInstantiation() override { return true; }
  ref_pointer<Attatchment> Clone() override { return new TestAttachment(); }
  VERTEX3D GetPos() override { return {}; }
  void SetPos(VERTEX3D) override {}
  void Transform(MATH_LIB::Matrixd) override {}
  float GetRadius() override { return 1.0f; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  std::vector<ref_pointer<SGTextureImage>> GetAttTextures() override { return {}; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene&) override { return {}; }
};

// A reader that counts its calls and hands out a placed group holding one
// triangle and one attachment.
struct CountingReader {
  int reads = 0;
  bool withChildren = true;
  ref_pointer<Attatchment> att = new TestAttachment();

  ref_pointer<SGNode> operator()(const std::string&) {
    ++reads;
    ref_pointer<SGNode> node = new SGNode();
    node->GetOrCreateTransform().makeTranslate(5, 6, 7);
    if (withChildren) {
      ref_pointer<SGGeometryTri> g = new SGGeometryTri();
      g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      node->AddChild(new SGRenderable(g.get(), nullptr));
    }
    node->Attatch(att, nullptr);
    att->ParentGUIDs().push_back(node->m_GUID);
    return node;
  }
};

struct Library {
  CountingReader reader;
  ComponentLib lib;
  int processed = 0;

  ref_pointer<SGNode> Get(const std::string& path, AttachmentList& out) {
    return GetComponentFromLib(lib, path, out, [&](const std::string& p, AttachmentList& o) {
      return LoadComponent(p, o, std::ref(reader), [&](ref_pointer<SGNode>& n) {
        ++processed;
        // Like the imported-model chain, processing may put a new root on top.
        ref_pointer<SGNode> top = new SGNode();
        top->GetOrCreateTransform().makeTranslate(9, 9, 9);
        top->AddChild(n);
        n = top;
      });
    });
  }
};

TEST(ComponentLibrary, SecondPlacementSharesTheFirstWithoutReading) {
  Library l;
  AttachmentList first, second;
  ref_pointer<SGNode> a = l.Get("/c/chair.cpk", first);
  ref_pointer<SGNode> b = l.Get("/c/chair.cpk", second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(l.reader.reads, 1);
  EXPECT_EQ(l.processed, 1);
  EXPECT_EQ(a->m_Name, "/c/chair.cpk");
  EXPECT_FALSE(a->IsRefNode());
  EXPECT_TRUE(b->IsRefNode());
  EXPECT_EQ(b->GetOriNode(), a.get());
  ASSERT_EQ(l.lib.size(), 2u);
  EXPECT_EQ(l.lib[0].get(), a.get());
  EXPECT_EQ(l.lib[1].get(), b.get());
  // Attachments come with the first placement only, freed of their node.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0]->Parents().empty());
  EXPECT_TRUE(first[0]->ParentGUIDs().empty());
  EXPECT_TRUE(a->GetAllSubAttatchs(ATT_LIGHT).empty());  // placed once, under the target
  EXPECT_TRUE(second.empty());
  // The component's own position is dropped.
  for (SGNode* n : {a.get(), b.get()}) {
    ASSERT_NE(n->GetTransform(), nullptr);
    EXPECT_EQ((*n->GetTransform())[12], 0.0f);
    EXPECT_EQ((*n->GetTransform())[13], 0.0f);
    EXPECT_EQ((*n->GetTransform())[14], 0.0f);
  }
  // Another path is another component.
  AttachmentList third;
  ref_pointer<SGNode> c = l.Get("/c/Chair.cpk", third);
  EXPECT_EQ(l.reader.reads, 2);
  EXPECT_FALSE(c->IsRefNode());
}

// The imported-model processing wraps a root that has a matrix in an
// identity group; the offset dropped is still the component's own, so a
// group read at (100, 200, 300) keeps only its pivot shift.
TEST(ComponentLibrary, TheOwnOffsetIsDroppedBelowAnIdentityWrapper) {
  CountingReader reader;
  AttachmentList out;
  ref_pointer<SGNode> placed = LoadComponent("/c/group.cpk", out, [&](const std::string& p) {
    ref_pointer<SGNode> node = reader(p);
    node->GetOrCreateTransform().makeTranslate(100, 200, 300);
    return node;
  }, [](ref_pointer<SGNode>& n) { FoldImportedRoot(n, true); });
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->GetTransform(), nullptr) << "the wrapper";
  ASSERT_EQ(placed->Children().size(), 1u);
  const MATH_LIB::Matrixd* own = placed->Children().front()->GetTransform();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ((*own)[12], 0.0f);
  EXPECT_EQ((*own)[13], 0.0f);
  EXPECT_EQ((*own)[14], 0.0f);
  const SGBoundingBox box = placed->GetBoundingBox();
  EXPECT_LT(box.Max().x, 2.0f);  // the triangle at the origin, not near (100, 200, 300)
  EXPECT_LT(box.Max().z, 2.0f);
}

TEST(ComponentLibrary, UnreadableOrChildlessComponentsAreNotPlaced) {
  ComponentLib lib;
  AttachmentList out;
  EXPECT_EQ(GetComponentFromLib(lib, "x.cpk", out, [](const std::string&, AttachmentList&) {
              return ref_pointer<SGNode>();
            }).get(),
            nullptr);
  EXPECT_TRUE(lib.empty());

  Library l;
  l.reader.withChildren = false;
  ref_pointer<SGNode> n = l.Get("lamp.cpk", out);
  EXPECT_EQ(n.get(), nullptr);
  EXPECT_TRUE(l.lib.empty());
  ASSERT_EQ(out.size(), 1u);  // the attachments are still handed out
  EXPECT_EQ(l.processed, 0);
}

}  // namespace
