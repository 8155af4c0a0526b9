#include "objects/AttachmentOpera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/SceneData.h"
#include "objects/ObjectsTestSupport.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using objects_test::TestAttachment;
using objects_test::TestOpera;
using TirvaneEngineAPI::OperateableObject;

class NoticeLog : public CObserver {
 public:
  void OnChange(DWORD flags) override { flags_.push_back(flags); }
  std::vector<DWORD> flags_;
};

// A scene with two groups under the root and a log of its change notices.
struct EditedScene {
  EditedScene() {
    a = new SGNode();
    b = new SGNode();
    scene->GetRoot()->AddChild(a);
    scene->GetRoot()->AddChild(b);
    scene->AddObserver(&log);
  }
  ~EditedScene() { scene->RemoveObserver(&log); }
  TirvaneEngineAPI::IObjectManager& Lights() { return *scene->GetObjectManager(ATT_LIGHT); }
  size_t Listed() { return Lights().GetAttachments().size(); }
  size_t Instances() { return scene->CollectAttachmentIncs(ATT_LIGHT).size(); }

  ref_pointer<SceneData> scene{new SceneData(nullptr, nullptr)};
  ref_pointer<SGNode> a, b;
  NoticeLog log;
};

class CommittingLight : public TestAttachment {
 public:
  CommittingLight() : TestAttachment(ATT_LIGHT) {}
  DWORD GetAddDelChangeMask() override { return 0x9000; }
  DWORD GetCommitChangeMask() override { return 0x1000; }
  ref_pointer<Attatchment> Clone() override { return new TestAttachment(ATT_LIGHT); }
};

}  // namespace

// ---- adding, deleting, copying, committing -------------------------------------------

TEST(AttachmentOperaTest, AddDeleteCloneAndCommitGoThroughTheTreeTheManagerAndTheNotices) {
  EditedScene s;
  ref_pointer<CommittingLight> light = new CommittingLight();
  ref_pointer<OperateableObject> handle = light->CreateOpera(*s.scene);

  handle->OnAdd(s.a.get());
  EXPECT_EQ(light->Parents(), std::vector<SGNode*>{s.a.get()});
  EXPECT_EQ(s.Listed(), 1u);
  EXPECT_EQ(s.Instances(), 1u);
  handle->OnCommitChange();

  ref_pointer<OperateableObject> copy = handle->Clone(s.b.get());
  ASSERT_TRUE(copy);
  Attatchment* copied = copy->GetAttatchment();
  EXPECT_NE(copied, light.get());
  EXPECT_EQ(copied->Parents(), std::vector<SGNode*>{s.b.get()}) << "the copy is placed at once";
  EXPECT_EQ(light->Parents(), std::vector<SGNode*>{s.a.get()}) << "the source stays where it is";
  EXPECT_EQ(s.Listed(), 1u) << "the copy joins the manager with its own OnAdd";
  EXPECT_EQ(s.Instances(), 2u);
  copy->OnAdd(s.b.get());
  EXPECT_EQ(s.Listed(), 2u);
  EXPECT_EQ(copied->Parents().size(), 1u);

  handle->OnDelete(s.a.get());
  copy->OnDelete(s.b.get());
  EXPECT_EQ(s.Listed(), 0u);
  EXPECT_EQ(s.Instances(), 0u);
  // Add, commit, the copy (with the source's mask), the copy's add, two deletes.
  EXPECT_EQ(s.log.flags_, (std::vector<DWORD>{0x9000, 0x1000, 0x9000, 0x8000, 0x9000, 0x8000}));
}

TEST(AttachmentOperaTest, DeletingFromOneOfTwoNodesKeepsTheAttachmentListed) {
  EditedScene s;
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
  ref_pointer<OperateableObject> handle = light->CreateOpera(*s.scene);
  handle->OnAdd(s.a.get());
  handle->OnAdd(s.b.get());
  ASSERT_EQ(s.Listed(), 1u);
  ASSERT_EQ(s.Instances(), 2u);
  handle->OnDelete(s.a.get());
  EXPECT_EQ(s.Listed(), 1u);
  EXPECT_EQ(s.Instances(), 1u);
  handle->OnDelete(s.b.get());
  EXPECT_EQ(s.Listed(), 0u);
  EXPECT_EQ(s.Instances(), 0u);
}

TEST(AttachmentOperaTest, WithoutAGroupOnlyTheManagerAndTheNoticesChange) {
  EditedScene s;
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
  ref_pointer<OperateableObject> handle = light->CreateOpera(*s.scene);
  handle->OnAdd(nullptr);
  EXPECT_EQ(s.Listed(), 1u);
  EXPECT_TRUE(light->Parents().empty());
  EXPECT_EQ(s.Instances(), 0u);
  ref_pointer<OperateableObject> copy = handle->Clone(nullptr);
  EXPECT_TRUE(copy->GetAttatchment()->Parents().empty());
  handle->OnCommitChange();
  handle->OnDelete(nullptr);
  EXPECT_EQ(s.Listed(), 0u) << "no parent remains";
  EXPECT_EQ(s.log.flags_, (std::vector<DWORD>{0x8000, 0x8000, 0, 0x8000}));
}

// ---- handle identity and the interface's defaults ------------------------------------

TEST(AttachmentOperaTest, HandlesOfOneAttachmentCompareEqual) {
  EditedScene s;
  ref_pointer<TestAttachment> one = new TestAttachment(ATT_HOT_SPOT), other = new TestAttachment(ATT_HOT_SPOT);
  auto& spots = *s.scene->GetObjectManager(ATT_HOT_SPOT);
  TestOpera h1(one.get(), *s.scene, spots), h2(one.get(), *s.scene, spots), h3(other.get(), *s.scene, spots);
  for (TestOpera* h : {&h1, &h2, &h3}) h->AddRef();  // on the stack
  EXPECT_TRUE(h1 == h2);
  EXPECT_FALSE(h1 == h3);
  EXPECT_EQ(h1.GetOriObject(), one.get());
  EXPECT_EQ(spots.GetColor(), PixelFloat(1, 1, 0, 1));
}

TEST(AttachmentOperaTest, DefaultsOfTheEditingInterface) {
  EditedScene s;
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT, {0, 0, 0}, 2.0f);
  class Turning : public TestOpera {
   public:
    using TestOpera::TestOpera;
    void SetDirection(VERTEX3D d) override { dir = d; }
    VERTEX3D GetDirection() override { return dir; }
    VERTEX3D dir{1, 0, 0};
  };
  ref_pointer<Turning> h = new Turning(light.get(), *s.scene, s.Lights());
  EXPECT_FLOAT_EQ(h->GetZDeltaWhenPutToScene(), 2.0f);  // half the box height (radius 2)
  EXPECT_EQ(h->GetScale(), VERTEX3D(1, 1, 1));
  h->SetRoll(float(M_PI / 2));
  EXPECT_NEAR(h->dir.x, 0.0f, 1e-6f);
  EXPECT_NEAR(h->dir.y, 1.0f, 1e-6f);
  h->dir = VERTEX3D(-2, 0, 5);
  EXPECT_NEAR(h->GetRoll(), float(M_PI), 1e-6f);
  EXPECT_EQ(h->GetPitch(), 0.0f);
  EXPECT_EQ(h->GetYaw(), 0.0f);
  EXPECT_FALSE(h->bFreeRot());
  EXPECT_TRUE(h->bClipTestForSceneHit());
  EXPECT_TRUE(h->bNeedDrawInfo());
  EXPECT_EQ(h->GetDstToModel(), 0.0f);
}

TEST(AttachmentOperaTest, HandleBoxShrinksToAHundredthOfTheEyeDistance) {
  struct Case {
    float radius;
    VERTEX3D eye;
    float half;
  };
  const Case cases[] = {
      {0.5f, {100, 0, 0}, 0.5f},    // radius below 1% of 100
      {5.0f, {100, 0, 0}, 1.0f},    // shrunk to 1%
      {1.0f, {0, 100, 0}, 1.0f},    // exactly 1%
      {1.0f, {3, 4, 0}, 0.05f},     // the eye comes close
  };
  for (const Case& c : cases) {
    const SGBoundingBox box = GetObjBoxHelper({1, 2, 3}, c.radius, VERTEX3D(1, 2, 3) + c.eye);
    EXPECT_NEAR(box.Max().x - 1.0f, c.half, 1e-5f) << c.radius;
    EXPECT_NEAR(2.0f - box.Min().y, c.half, 1e-5f) << c.radius;
  }
}

// ---- picking ----------------------------------------------------------------------------

TEST(AttachmentPickerTest, PicksTheNearestCrossedAttachmentOfItsTypeOnTheGroupItself) {
  EditedScene s;
  ref_pointer<TestAttachment> near = new TestAttachment(ATT_LIGHT, {10, 0, 0}, 1.0f);
  ref_pointer<TestAttachment> far = new TestAttachment(ATT_LIGHT, {5, 0, 0}, 1.0f);
  ref_pointer<TestAttachment> spot = new TestAttachment(ATT_HOT_SPOT, {5, 0, 0}, 1.0f);
  ref_pointer<TestAttachment> sound = new TestAttachment(ATT_SOUND, {0, 5, 0}, 1.0f);
  s.a->Attatch(near.get(), s.scene.get());  // listed first
  s.a->Attatch(far.get(), s.scene.get());
  s.a->Attatch(spot.get(), s.scene.get());
  s.a->Attatch(sound.get(), s.scene.get());
  ref_pointer<SGNode> child = new SGNode();
  s.a->AddChild(child);
  child->Attatch(new TestAttachment(ATT_LIGHT, {0, -5, 0}, 1.0f), s.scene.get());

  struct Case {
    const char* name;
    Attatch_Type type;
    VERTEX3D from, to;
    Attatchment* picked;
  };
  const Case cases[] = {
      {"through both lights: the one entered first, though listed second", ATT_LIGHT, {-20, 0, 0}, {20, 0, 0},
       far.get()},
      {"through both lights the other way", ATT_LIGHT, {20, 0, 0}, {-20, 0, 0}, near.get()},
      {"from inside the first listed: that one", ATT_LIGHT, {10, 0, 0}, {-20, 0, 0}, near.get()},
      {"through the second light only", ATT_LIGHT, {5, -5, 0}, {5, 5, 0}, far.get()},
      {"a hot-spot picker ignores lights", ATT_HOT_SPOT, {-20, 0, 0}, {20, 0, 0}, spot.get()},
      {"a hot-spot picker ignores sounds", ATT_HOT_SPOT, {0, 0, 0}, {0, 10, 0}, nullptr},
      {"a child's lights are not the group's", ATT_LIGHT, {-5, -5, 0}, {5, -5, 0}, nullptr},
      {"a miss", ATT_LIGHT, {0, 0, 9}, {20, 0, 9}, nullptr},
  };
  for (const Case& c : cases) {
    ref_pointer<CAttatchmentPicker> picker = new CAttatchmentPicker(c.type);
    ref_pointer<OperateableObject> out = new TestOpera(sound.get(), *s.scene, s.Lights());
    picker->Pick(out, c.from, c.to, s.a.get(), s.scene.get());
    EXPECT_EQ(out ? out->GetAttatchment() : nullptr, c.picked) << c.name;
  }
  ref_pointer<CAttatchmentPicker> picker = new CAttatchmentPicker(ATT_LIGHT);
  ref_pointer<OperateableObject> first, second;
  picker->Pick(first, {-20, 0, 0}, {20, 0, 0}, s.a.get(), s.scene.get());
  picker->Pick(second, {-20, 0, 0}, {20, 0, 0}, s.a.get(), s.scene.get());
  EXPECT_TRUE(*first == *second) << "two picks of one light find the same object";
  picker->Pick(first, {-20, 0, 0}, {20, 0, 0}, nullptr, s.scene.get());
  EXPECT_FALSE(first);
}
