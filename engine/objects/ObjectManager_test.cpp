#include "api/IObjectManager.h"

#include <gtest/gtest.h>

#include <string>

#include "document/SceneData.h"
#include "objects/ObjectsTestSupport.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using objects_test::TestAttachment;

// Logs its hooks, with the list's size at the time of each call.
class LoggingManager : public TirvaneEngineAPI::IObjectManager {
 public:
  LoggingManager(TirvaneEngineAPI::IScene& scene, Attatch_Type type) : IObjectManager(scene, type) {}
  void OnChange(DWORD) override {}
  void OnFrameMove(TirvaneEngineAPI::IOperaEngine*) override {}
  void OnAdd(ref_pointer<Attatchment>) override { log += "add" + std::to_string(GetAttachments().size()) + " "; }
  void OnDel(ref_pointer<Attatchment>) override { log += "del" + std::to_string(GetAttachments().size()) + " "; }
  std::string log;
};

}  // namespace

TEST(ObjectManagerTest, ListHasNoDuplicatesAndHooksSeeTheListAfterAddAndBeforeRemoval) {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  ref_pointer<LoggingManager> manager = new LoggingManager(*scene, ATT_CHARACTER);
  ref_pointer<TestAttachment> a = new TestAttachment(ATT_CHARACTER), b = new TestAttachment(ATT_CHARACTER);
  manager->Add(a.get());
  manager->Add(a.get());
  manager->Add(nullptr);
  manager->Add(b.get());
  manager->Delete(new TestAttachment(ATT_CHARACTER));  // not listed
  manager->Delete(a.get());
  EXPECT_EQ(manager->log, "add1 add2 del2 ");
  ASSERT_EQ(manager->GetAttachments().size(), 1u);
  EXPECT_EQ(manager->GetAttachments()[0], b.get());

  LoggingManager copy(*manager);
  copy.AddRef();  // on the stack
  EXPECT_EQ(copy.GetType(), ATT_CHARACTER);
  EXPECT_EQ(&copy.GetScene(), scene.get());
  EXPECT_EQ(copy.GetColor(), PixelFloat(1, 0, 0, 1));
  EXPECT_EQ(b->GetRefCount(), 3) << "the copy holds its own reference";
}

TEST(ObjectManagerTest, CollectTakesTheIndexedAttachmentsOfItsTypeOnce) {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  ref_pointer<SGNode> node = new SGNode();
  scene->GetRoot()->AddChild(node);
  ref_pointer<SGNode> ref = node->CreateRefNode();
  scene->GetRoot()->AddChild(ref);
  ref_pointer<TestAttachment> mine = new TestAttachment(ATT_CHARACTER), other = new TestAttachment(ATT_LIGHT);
  ref_pointer<TestAttachment> stale = new TestAttachment(ATT_CHARACTER);
  node->Attatch(mine.get(), scene.get());
  node->Attatch(other.get(), scene.get());
  ASSERT_EQ(scene->CollectAttachmentIncs(ATT_CHARACTER).size(), 2u);  // two paths

  ref_pointer<LoggingManager> manager = new LoggingManager(*scene, ATT_CHARACTER);
  manager->Add(stale.get());
  manager->Collect();
  EXPECT_EQ(manager->GetAttachments(), (TirvaneEngineAPI::IObjectManager::AttachmentList{stale.get(), mine.get()}));
  manager->ReCollect();
  EXPECT_EQ(manager->GetAttachments(), TirvaneEngineAPI::IObjectManager::AttachmentList{mine.get()});
}
