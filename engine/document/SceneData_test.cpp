#include "document/SceneData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "document/models/PelkanBinding.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/AttachmentIndex.h"
#include "objects/SceneObjectManagers.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "TestSupport.h"
#include "document/SceneTestFixtures.h"

namespace {

using namespace scene_test;

// Records each change word it receives and runs an optional probe then.
class RecordingObserver : public CObserver {
 public:
  explicit RecordingObserver(std::vector<std::string>* log = nullptr, std::string name = "")
      : m_log(log), m_name(std::move(name)) {}
  void OnChange(DWORD flags) override {
    m_flags.push_back(flags);
    if (m_log) m_log->push_back(m_name);
    if (m_probe) m_probe();
  }
  std::vector<DWORD> m_flags;
  std::function<void()> m_probe;

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
};

}  // namespace

// ---- a new scene --------------------------------------------------------------

TEST(SceneDataTest, NewSceneHasPlaceholderBoxDerivedStartViewAndBuiltInParts) {
  auto scene = NewScene();
  ASSERT_TRUE(scene->HasRoot());
  EXPECT_FALSE(scene->IsStartViewValid());
  const SGBoundingBox box = scene->GetBoundBox();
  ExpectNear(box.Min(), -10, -10, -10);
  ExpectNear(box.Max(), 10, 10, 10);
  EXPECT_NEAR(scene->GetRadius(), std::sqrt(1200.0f) / 2.0f, 1e-4f);

  VERTEX3D eye, target, up;
  scene->GetStartView(false, &eye, &target, &up);
  ExpectNear(target, 0, 0, -10);
  ExpectNear(eye, 34.641f, 34.641f, 24.641f);
  ExpectNear(up, 0, 0, 1);
  EXPECT_FALSE(scene->IsStartViewValid());  // derived, not stored

  for (Attatch_Type type : {ATT_LIGHT, ATT_HOT_SPOT, ATT_SOUND}) EXPECT_TRUE(scene->GetObjectManager(type)) << type;
  EXPECT_EQ(scene->GetObjectManagers().size(), 3u);
  ASSERT_EQ(scene->GetSerializers().size(), 2u);
  EXPECT_NE(dynamic_cast<CAudioSerializer*>(scene->GetSerializers()[0].get()), nullptr);
  EXPECT_EQ(scene->GetCachedRange()[0], 0.001f);  // fixed when first asked
  EXPECT_EQ(scene->GetCachedRange()[1], 0.0005f);
  EXPECT_TRUE(scene->IsKDIntersecterDirty());
  EXPECT_FALSE(scene->IsBusy());
  EXPECT_TRUE(scene->IsGround(scene->GetGround()));
  EXPECT_FALSE(scene->IsGround(scene->GetRoot()));
  EXPECT_EQ(scene->GetGround()->m_Name, "Ground Node");
  EXPECT_EQ(scene->GetInputParam().AreaPerLightmap, 10000.0f);
}

TEST(SceneDataTest, StartViewIsStoredAsGivenAndRecentredOnTheScene) {
  auto scene = NewScene();
  const VERTEX3D eye(0, -50, 0), target(0, -40, 0), up(0, 0, 1);
  scene->SetStartView(eye, target, up, 45.0f);
  EXPECT_EQ(scene->GetRenderingParam().FieldOfView, 45.0f);
  VERTEX3D e, t, u;
  scene->GetStartView(false, &e, &t, &u);
  EXPECT_EQ(e, eye);
  EXPECT_EQ(t, target);
  EXPECT_EQ(u, up);

  // Recentring moves the stored target to the distance of the box centre.
  VERTEX3D untouched(7, 7, 7);
  scene->GetStartView(true, &untouched, nullptr, nullptr);
  EXPECT_EQ(untouched, VERTEX3D(7, 7, 7));
  scene->GetStartView(false, &e, &t, &u);
  ExpectNear(t, 0, 0, 0);
}

TEST(SceneDataTest, BuiltInObserversRegisterOnceInOrder) {
  auto scene = NewScene();
  scene->RegisterBuiltInObservers();
  scene->RegisterBuiltInObservers();
  const auto& observers = scene->GetObservers();
  ASSERT_EQ(observers.size(), 4u);
  EXPECT_EQ(observers[0], static_cast<CObserver*>(scene->GetTextureManager()));
  EXPECT_EQ(observers[1], static_cast<CObserver*>(scene->GetSkyDom()));
  EXPECT_EQ(observers[2], static_cast<CObserver*>(scene->GetProbeManager()));
  EXPECT_EQ(observers[3], static_cast<CObserver*>(scene->GetShaderManager()));
  EXPECT_EQ(scene->GetSkyDom()->GetSubject(), scene.get());
}

// ---- zero extents -------------------------------------------------------------

TEST(SceneDataTest, FlatAndPointScenesGiveFiniteNonZeroSizes) {
  struct Case {
    const char* name;
    VERTEX3D min, max;
    float radius;
  };
  const Case cases[] = {
      {"flat floor plan", {0, 0, 0}, {30, 40, 0}, 25.0f},
      {"single point", {5, 5, 5}, {5, 5, 5}, 1.0f},
  };
  for (const Case& c : cases) {
    auto scene = NewScene();
    SGNode* root = scene->GetRoot();
    root->ClearChildren();
    scene->AddChildNode(root, BoxRenderable(c.min, c.max).get());
    EXPECT_FLOAT_EQ(scene->GetRadius(), c.radius) << c.name;
    VERTEX3D eye, target, up;
    scene->GetStartView(false, &eye, &target, &up);
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.z)) << c.name;
    scene->SetStartView(c.min, c.min, VERTEX3D(0, 0, 1), 37.0f);  // zero view direction
    scene->GetStartView(true, &eye, &target, &up);
    scene->GetStartView(false, &eye, &target, &up);
    EXPECT_TRUE(std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z)) << c.name;
  }
}

// ---- notification -------------------------------------------------------------

TEST(SceneDataTest, ObserversHearTheChangeInOrderBeforeTheSceneReacts) {
  auto scene = NewScene();
  std::vector<std::string> log;
  RecordingObserver first(&log, "first"), second(&log, "second");
  scene->AddObserver(&first);
  scene->AddObserver(&second);
  scene->AddObserver(&first);  // listed twice, called twice

  scene->GetSceneIntersecter();
  scene->GetIntersector();
  bool cachesSeenByObserver = false;
  second.m_probe = [&] { cachesSeenByObserver = scene->HasKDIntersecter() && scene->HasPickIntersector(); };
  scene->Notify(SceneChange::kGeometry);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "first"}));
  EXPECT_TRUE(cachesSeenByObserver);
  EXPECT_FALSE(scene->HasKDIntersecter());
  EXPECT_FALSE(scene->HasPickIntersector());

  // Notify(0) reaches every observer and changes nothing in the scene.
  scene->GetSceneIntersecter();
  scene->Notify(0);
  EXPECT_EQ(second.m_flags.back(), 0u);
  EXPECT_TRUE(scene->HasKDIntersecter());
  EXPECT_FALSE(scene->IsMaterialLibDirty());
}

TEST(SceneDataTest, FullResetRefreshesEveryCache) {
  auto scene = NewScene();
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
  scene->GetRoot()->Attatch(light.get(), nullptr);  // not registered yet
  scene->GetSceneIntersecter();
  scene->GetIntersector();
  scene->GetBakingParam().PathReach = 0.0f;
  ASSERT_EQ(scene->GetStateGraph()->BuiltFrom(), nullptr);

  scene->Notify(SceneChange::kAll);
  EXPECT_FALSE(scene->HasKDIntersecter());
  EXPECT_FALSE(scene->HasPickIntersector());
  EXPECT_TRUE(scene->IsKDIntersecterDirty());
  EXPECT_TRUE(scene->NodeVector().empty());
  EXPECT_TRUE(scene->IsMaterialLibDirty());
  // Without a rendering context the state graph keeps what it has (the
  // rebuild itself is tested with the renderer).
  EXPECT_EQ(scene->GetStateGraph()->BuiltFrom(), nullptr);
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 1u);
  EXPECT_NEAR(scene->GetBakingParam().PathReach, scene->GetRadius(), 1e-4f);
}

TEST(SceneDataTest, GeometryChangeLeavesStateGraphAndAttachmentIndexAlone) {
  auto scene = NewScene();
  scene->GetRoot()->Attatch(new TestAttachment(ATT_LIGHT), nullptr);
  scene->Notify(SceneChange::kGeometry);
  EXPECT_EQ(scene->GetStateGraph()->BuiltFrom(), nullptr);
  EXPECT_TRUE(scene->CollectAttachmentIncs(ATT_LIGHT).empty());
  EXPECT_FALSE(scene->IsMaterialLibDirty());
}

// An attachment that counts how often the scene measures it.
class MeasuredAttachment : public TestAttachment {
 public:
  explicit MeasuredAttachment(int* count) : TestAttachment(ATT_LIGHT), m_count(count) {}
  SGBoundingBox GetAttBoundingBox() override {
    ++*m_count;
    return SGBoundingBox(VERTEX3D(-1, -1, -1), VERTEX3D(1, 1, 1));
  }
  int* m_count;
};

TEST(SceneDataTest, ARunOfGeometryEditsMeasuresTheAttachmentsOnceWhenThePathReachIsAskedFor) {
  auto scene = NewScene();
  int measured = 0;
  for (int i = 0; i < 50; ++i) scene->GetRoot()->Attatch(new MeasuredAttachment(&measured), nullptr);
  scene->Notify(SceneChange::kAll);
  scene->GetBakingParam();
  measured = 0;

  for (int i = 0; i < 200; ++i) scene->Notify(SceneChange::kGeometry);
  EXPECT_EQ(measured, 0);
  EXPECT_NEAR(scene->GetBakingParam().PathReach, scene->GetRadius(), 1e-4f);
  EXPECT_EQ(measured, 2 * 50);  // the refresh and the check's own GetRadius
  scene->GetBakingParam();
  EXPECT_EQ(measured, 2 * 50);
}

TEST(SceneDataTest, ObserverThatDestroysAnotherDuringNotificationIsSafe) {
  auto scene = NewScene();
  RecordingObserver killer;
  auto* victim = new RecordingObserver();
  scene->AddObserver(&killer);
  scene->AddObserver(victim);
  killer.m_probe = [&] {
    delete victim;
    victim = nullptr;
  };
  scene->Notify(SceneChange::kRenderables);
  EXPECT_EQ(scene->GetObservers().size(), 1u);
}

// ---- importer binding ---------------------------------------------------------

TEST(PelkanBindingTest, AbsentLibraryGivesNeutralResultsAndIsRetriedUntilPresent) {
  testing_support::MessageBoxRecorder boxes;
  PelkanBinding::ForgetHandleForTesting();
  PelkanBinding::SetLibraryPathForTesting(testing_support::TestTempDir() + "missing/libPelkan.so");
  testing::internal::CaptureStdout();
  auto absent = NewScene();
  auto another = NewScene();
  // Every scene retries; the absence is told once, on a line of its own.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "libPelkan.so was not found or could not be loaded\n");
  EXPECT_FALSE(PelkanBinding::IsLoaded());
  EXPECT_EQ(absent->PelkanUnitSizeInMeter(), 1.0f);
  EXPECT_TRUE(absent->PelkanCurrentViewMatrix() == MATH_LIB::Matrixd());
  EXPECT_TRUE(absent->PelkanAniMatrixes().empty());
  EXPECT_TRUE(absent->PelkanComponentLibs().empty());
  EXPECT_FALSE(absent->PelkanIsOldVersion());
  EXPECT_EQ(absent->ImportWithPelkan("model.kmz", false), nullptr);
  std::vector<VERTEX3D> points{{0, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(absent->PelkanExpLinesToDae("lines.dae", points));
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(boxes.Count(), 0u);

  // The next scene retries the load and finds the library.
  PelkanBinding::SetLibraryPathForTesting(TIRVANE_PELKAN_DOUBLE);
  auto present = NewScene();
  ASSERT_TRUE(PelkanBinding::IsLoaded());
  EXPECT_EQ(present->PelkanUnitSizeInMeter(), 0.0254f);
  EXPECT_TRUE(present->PelkanIsOldVersion());
  points = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_TRUE(present->PelkanExpLinesToDae("lines.dae", points));
  EXPECT_TRUE(points.empty());
  points = {{0, 0, 0}};
  EXPECT_FALSE(present->PelkanExpLinesToDae(nullptr, points));
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(boxes.Count(), 0u);

  // An export the library lacks: the "err" box, then the neutral result.
  EXPECT_TRUE(present->PelkanAniMatrixes().empty());
  EXPECT_TRUE(present->PelkanCurrentViewMatrix() == MATH_LIB::Matrixd());
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "err");
  EXPECT_EQ(boxes.Boxes()[0].caption, "");

  // Once bound, a later scene keeps the handle even when the path changes.
  PelkanBinding::SetLibraryPathForTesting(testing_support::TestTempDir() + "missing/libPelkan.so");
  auto later = NewScene();
  EXPECT_TRUE(PelkanBinding::IsLoaded());
  PelkanBinding::SetLibraryPathForTesting("");
  PelkanBinding::ForgetHandleForTesting();
}

TEST(PelkanBindingTest, LooksBesideTheEngineLibraryByAbsolutePath) {
  const std::string path = PelkanBinding::LibraryPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("/libPelkan.so"), std::string::npos);
}

// ---- adding and deleting ------------------------------------------------------

TEST(SceneDataTest, DeleteNodeNotifiesByTheAttachmentsBelowIt) {
  struct Case {
    const char* name;
    std::vector<Attatch_Type> attachments;  // on a child of the deleted group
    DWORD expected;
  };
  const Case cases[] = {
      {"plain group", {}, 0x8020},
      {"light", {ATT_LIGHT}, 0x9020},
      {"probe", {ATT_REFLECT_PROBE}, 0x18020},
      {"light and probe", {ATT_LIGHT, ATT_REFLECT_PROBE}, 0x19020},
      {"clip plane only", {ATT_CLIP_PLANE}, 0x8020},
  };
  for (const Case& c : cases) {
    auto scene = NewScene();
    ref_pointer<SGNode> group = new SGNode();
    ref_pointer<SGNode> child = new SGNode();
    group->AddChild(child);
    for (Attatch_Type type : c.attachments) child->Attatch(new TestAttachment(type), nullptr);
    scene->AddChildNode(scene->GetRoot(), group.get());
    RecordingObserver observer;
    scene->AddObserver(&observer);
    scene->DeleteNode(group.get());
    ASSERT_EQ(observer.m_flags.size(), 1u) << c.name;
    EXPECT_EQ(observer.m_flags[0], c.expected) << c.name;
    EXPECT_EQ(group->Parent(), nullptr) << c.name;
    EXPECT_TRUE(scene->GetAttachmentIndex()->GetIncs().empty()) << c.name;
  }
}

TEST(SceneDataTest, DeleteNodeKeepsWhatReferenceNodesStillShow) {
  auto scene = NewScene();
  ref_pointer<SGNode> group = new SGNode(), child = new SGNode();
  group->AddChild(child);
  scene->AddChildNode(scene->GetRoot(), group.get());
  scene->AddChildNode(scene->GetRoot(), group->CreateRefNode().get());
  ref_pointer<Attatchment> light = new TestAttachment(ATT_LIGHT);
  child->Attatch(light, scene.get());
  ASSERT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 2u);
  scene->DeleteNode(group.get());
  // The reference node still shows the child and its light.
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 1u);
  scene->RebuildAttachmentIndex();
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 1u);
}

TEST(SceneDataTest, DeleteNodeIgnoresTheRootAndNodesOutsideTheScene) {
  auto scene = NewScene();
  RecordingObserver observer;
  scene->AddObserver(&observer);
  ref_pointer<SGNode> outside = new SGNode();
  ref_pointer<SGNode> parent = new SGNode();
  parent->AddChild(outside);
  scene->DeleteNode(outside.get());
  scene->DeleteNode(scene->GetRoot());
  scene->DeleteNode(nullptr);
  EXPECT_TRUE(observer.m_flags.empty());
  EXPECT_EQ(outside->Parent(), parent.get());
  EXPECT_EQ(scene->GetRoot()->Children().size(), 1u);
}

TEST(SceneDataTest, AddChildNodeRegistersAttachmentsAndWidensTheBox) {
  auto scene = NewScene();
  ref_pointer<SGNode> group = new SGNode();
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
  light->SetPos(VERTEX3D(0, 0, 50));
  group->Attatch(light.get(), nullptr);
  RecordingObserver observer;
  scene->AddObserver(&observer);
  scene->AddChildNode(scene->GetRoot(), group.get());
  EXPECT_EQ(observer.m_flags, (std::vector<DWORD>{0x9020}));
  ASSERT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 1u);
  EXPECT_NEAR(scene->GetBoundBox().Max().z, 51.0f, 1e-4f);
}

TEST(SceneDataTest, InfiniteRootBoxIgnoresAttachments) {
  auto scene = NewScene();
  scene->AddChildNode(scene->GetRoot(), BoxRenderable({0, 0, 0}, {FLT_MAX, 1, 1}).get());
  ref_pointer<SGNode> group = new SGNode();
  group->Attatch(new TestAttachment(ATT_LIGHT), nullptr);
  scene->AddChildNode(scene->GetRoot(), group.get());
  ExpectNear(scene->GetBoundBox().Max(), 10, 10, 10);
}

// ---- GUID map -----------------------------------------------------------------

TEST(SceneDataTest, GuidMapFollowsAdditionsAndDeletions) {
  auto scene = NewScene();
  ref_pointer<SGNode> first = new SGNode();
  scene->AddChildNode(scene->GetRoot(), first.get());
  EXPECT_EQ(scene->FindNodeByGUID(first->m_GUID), first.get());

  ref_pointer<SGNode> added = new SGNode();
  scene->AddChildNode(first.get(), added.get());
  EXPECT_EQ(scene->FindNodeByGUID(added->m_GUID), added.get());

  scene->DeleteNode(first.get());
  EXPECT_EQ(scene->FindNodeByGUID(first->m_GUID), nullptr);
  EXPECT_EQ(scene->FindNodeByGUID(added->m_GUID), nullptr);

  // The map follows edits without being rebuilt; a deletion that takes out
  // a GUID another node still carries, or a node still seen through a
  // reference elsewhere, is answered right as well.
  ref_pointer<SGNode> twin = new SGNode(), original = new SGNode(), inside = new SGNode();
  twin->m_GUID = added->m_GUID;
  original->AddChild(inside);
  scene->AddChildNode(scene->GetRoot(), twin.get());
  scene->AddChildNode(scene->GetRoot(), original.get());
  scene->AddChildNode(scene->GetRoot(), original->CreateRefNode().get());
  scene->AddChildNode(scene->GetRoot(), added.get());
  EXPECT_EQ(scene->FindNodeByGUID(added->m_GUID), twin.get()) << "the first one keeps the GUID";
  scene->DeleteNode(twin.get());
  EXPECT_EQ(scene->FindNodeByGUID(added->m_GUID), added.get());
  EXPECT_EQ(scene->FindNodeByGUID(inside->m_GUID), inside.get());
  scene->DeleteNode(original.get());
  EXPECT_EQ(scene->FindNodeByGUID(inside->m_GUID), inside.get()) << "seen through the reference";

  ref_pointer<SGNode> component = new SGNode();
  scene->GetComponentLib().push_back(component);
  scene->ClearScene();
  EXPECT_EQ(scene->FindNodeByGUID(component->m_GUID), component.get());
}

// ---- libraries ----------------------------------------------------------------

TEST(SceneDataTest, MaterialLibraryHoldsTreeAndGroundMaterialsWithDistinctColours) {
  auto scene = NewScene();
  std::vector<ref_pointer<SGAdvanceMaterial>> materials;
  for (const char* name : {"brick", "glass", "wood"}) {
    ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
    m->m_Name = name;
    m->m_Color[3] = 0.5f;
    materials.push_back(m);
    scene->AddChildNode(scene->GetRoot(), BoxRenderable({0, 0, 0}, {1, 1, 1}, m.get()).get());
  }
  scene->Notify(SceneChange::kMaterialLibrary);
  auto& lib = scene->GetMaterialLib();
  ASSERT_EQ(lib.size(), 4u);
  EXPECT_TRUE(lib.count("GroundMaterial"));
  EXPECT_EQ(scene->FindMaterial("glass"), materials[1].get());
  EXPECT_EQ(scene->FindMaterial("missing"), nullptr);

  // While dirty, every call draws the colours anew.
  const auto before = scene->GetRenderableInfo(materials[0]);  // rebuilds, then clears the flag
  EXPECT_FALSE(scene->IsMaterialLibDirty());
  std::set<int> keys;
  for (auto& m : materials) {
    const auto info = scene->GetRenderableInfo(m);
    keys.insert(static_cast<int>(std::lround((info.rgba[0] + info.rgba[1] + info.rgba[2]) * 255)));
    EXPECT_EQ(info.rgba[3], 0.5f);
  }
  EXPECT_EQ(keys.size(), 3u);
  scene->Notify(SceneChange::kMaterialLibrary);
  scene->GetMaterialLib();
  scene->GetMaterialLib();
  EXPECT_TRUE(scene->IsMaterialLibDirty());
  const auto after = scene->GetRenderableInfo(materials[0]);
  EXPECT_FALSE(before.rgba[0] == after.rgba[0] && before.rgba[1] == after.rgba[1] &&
               before.rgba[2] == after.rgba[2]);
  EXPECT_EQ(scene->GetRenderableInfo(new SGAdvanceMaterial()).rgba[0], 0.0f);
}

TEST(SceneDataTest, GeometryAndObjectManagerRegistriesReplaceByKey) {
  auto scene = NewScene();
  ref_pointer<SGGeometryTri> a = new SGGeometryTri(), b = new SGGeometryTri();
  a->m_Name = b->m_Name = "wall";
  scene->AddGeometry(a.get());
  scene->AddGeometry(b.get());
  scene->AddGeometry(nullptr);
  EXPECT_EQ(scene->FindGeometry("wall"), b.get());
  EXPECT_EQ(scene->FindGeometry("roof"), nullptr);

  ref_pointer<TirvaneEngineAPI::IObjectManager> lights = new CLightSourceControl(*scene);
  scene->AddObjectManager(lights);
  EXPECT_EQ(scene->GetObjectManager(ATT_LIGHT), lights);
  EXPECT_FALSE(scene->GetObjectManager(ATT_CHARACTER));
}

TEST(SceneDataTest, ClearSceneKeepsSettingsAndEmptiesContent) {
  auto scene = NewScene();
  scene->SetFilePath("/tmp/a.kqv");
  scene->SetStartView({1, 2, 3}, {0, 0, 0}, {0, 0, 1}, 50.0f);
  scene->AddLinePoints({{0, 0, 0}, {1, 1, 1}});
  scene->GetCachedRange()[0] = 0.5f;
  ref_pointer<TestAttachment> sound = new TestAttachment(ATT_SOUND);
  TirvaneEngineAPI::IObjectManager* sounds = scene->GetSoundManager();
  ASSERT_NE(sounds, nullptr);
  sounds->GetAttachments().push_back(sound.get());
  SGNode* oldRoot = scene->GetRoot();
  scene->GetRoadNetwork();

  scene->ClearScene();
  EXPECT_NE(scene->GetRoot(), oldRoot);
  EXPECT_EQ(scene->GetRoot()->Children().size(), 1u);
  EXPECT_EQ(scene->GetFilePath(), "");
  EXPECT_EQ(scene->GetCachedRange()[0], 0.001f);
  EXPECT_TRUE(sounds->GetAttachments().empty());
  EXPECT_EQ(scene->GetObjectManagers().size(), 3u);
  EXPECT_TRUE(scene->IsStartViewValid());
  EXPECT_EQ(scene->GetRenderingParam().FieldOfView, 50.0f);
  EXPECT_EQ(scene->GetLinePoints().size(), 2u);
  EXPECT_NE(scene->GetStateGraph(), nullptr);
  EXPECT_NE(scene->GetObjectPainter(), nullptr);
}

// ---- imported models and defaults --------------------------------------------

TEST(SceneDataTest, NodeVectorIsBuiltOnDemandAndDroppedByGeometryChanges) {
  auto scene = NewScene();
  scene->GetRoot()->ClearChildren();
  for (int i = 0; i < 3; ++i)
    scene->AddChildNode(scene->GetRoot(), BoxRenderable({0, 0, 0}, {float(i + 1), 1, 1}).get());
  EXPECT_EQ(scene->PrepareNodeVec(), 0);
  EXPECT_EQ(scene->NodeVector().size(), 3u);
  scene->Notify(SceneChange::kGeometry);
  EXPECT_TRUE(scene->NodeVector().empty());
}

TEST(SceneDataTest, ResetRenderingParamRestoresDefaultsAndNotifies) {
  auto scene = NewScene();
  scene->GetRenderingParam().FieldOfView = 80.0f;
  RecordingObserver observer;
  scene->AddObserver(&observer);
  scene->ResetRenderingParam();
  EXPECT_EQ(scene->GetRenderingParam().FieldOfView, 37.0f);
  EXPECT_EQ(observer.m_flags, (std::vector<DWORD>{SceneChange::kRenderingParam}));
}

TEST(SceneDataTest, ProcessedTreeHandedBackByPointerStaysAlive) {
  auto scene = NewScene();
  SGNode* root = new SGNode();  // as an importer hands it over: nobody holds it yet
  ref_pointer<SGNode> group = new SGNode();
  group->AddChild(BoxRenderable({0, 0, 0}, {1, 1, 1}));
  root->AddChild(group);
  group = nullptr;
  scene->ProcessImportedModel(root, true, false);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->Children().empty());
}

// ---- state-graph operations of an empty scene -----------------------------------

TEST(SceneDataTest, AnEmptySceneHasNoBatchesAndReSortsOnlyRealMaterials) {
  auto scene = NewScene();
  EXPECT_TRUE(scene->CreateImposters({}, ImposterGenParam()).empty());
  EXPECT_EQ(scene->CountBatches(), 0);
  ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
  EXPECT_EQ(scene->UpdateMaterial(material.get()), 0);  // the state graph re-sorts it
  EXPECT_EQ(scene->UpdateMaterial(nullptr), E_FAIL);
  EXPECT_EQ(scene->AddToStateGraph(scene->GetRoot()), E_FAIL);  // the switch is off by default
}

// Serializers are listed as registered, twice when registered twice, and
// found by GUID (the first one wins).
TEST(SceneDataTest, SerializersAreFoundByTheirGuidFirstRegisteredFirst) {
  struct Quiet : ISerializer {
    explicit Quiet(const _GUID& guid) : ISerializer(guid) {}
    void Load(TirvaneEngineAPI::IFile*) override {}
    void Save(TirvaneEngineAPI::IFile*) override {}
  };
  constexpr _GUID kPlugin = {0x0B0E1E5C, 0x6A11, 0x4C2D, {0x8F, 0x31, 0x02, 0x6D, 0x55, 0x70, 0x19, 0xA4}};
  // Differs from kPlugin only in the second half.
  constexpr _GUID kNear = {0x0B0E1E5C, 0x6A11, 0x4C2D, {0x8F, 0x31, 0x02, 0x6D, 0x55, 0x70, 0x19, 0xA5}};
  auto scene = NewScene();
  ref_pointer<ISerializer> first = new Quiet(kPlugin);
  scene->AddSerializer(first);
  scene->AddSerializer(first);
  scene->AddSerializer(new Quiet(kPlugin));
  EXPECT_EQ(scene->GetSerializers().size(), 5u);
  EXPECT_EQ(scene->FindSerializer(kPlugin), first.get());
  EXPECT_EQ(scene->FindSerializer(kNear), nullptr);
  EXPECT_EQ(scene->FindSerializer(scene->GetSerializers()[1]->GetGUID()), scene->GetSerializers()[1].get());
}
