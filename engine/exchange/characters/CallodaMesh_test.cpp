// The character attachment's clock, key search and placement, its editing
// handle and picker, and a character's trip through a scene file.

#include "exchange/characters/CallodaMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "TestSupport.h"
#include "document/SceneData.h"
#include "document/stream/MemoryDataFile.h"
#include "exchange/characters/CallodaMeshBlocks.h"
#include "exchange/characters/CallodaMeshEditing.h"
#include "exchange/characters/CallodaPlugin.h"
#include "exchange/characters/CharacterTestFixture.h"
#include "exchange/characters/ColladaCharacterLoader.h"
#include "foundation/core/MemManager.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using MATH_LIB::Matrixd;

CallodaKey Key(float time, int joint, const Matrixd& m) {
  return {time, std::make_shared<std::vector<float>>(m.ptr(), m.ptr() + 16), 16, joint};
}

// One joint resting at the origin with keys moving it along X.
ref_pointer<CCallodaMesh> Slider(std::vector<std::pair<float, float>> keys) {
  ref_pointer<CCallodaMesh> c = new CCallodaMesh();
  c->phase = 0.0f;
  c->joints.resize(1);
  for (auto [t, x] : keys) c->joints[0].keys.push_back(Key(t, 0, Matrixd::translate(x, 0, 0)));
  c->MergeKeys();
  return c;
}

TEST(CharacterClock, AClipWrapsItsSpanAndStartsAtItsStart) {
  ref_pointer<CCallodaMesh> c = Slider({{0.0f, 0.0f}, {20.4f, 1.0f}});
  c->currentClip = DefaultClipTable()[1];  // walk: 10.3 .. 15.35
  c->Update(12.0f);
  // x = 12 - 2 x 5.05 = 1.9 into the clip.
  EXPECT_NEAR(c->currentTime, 12.2f, 1e-4);
  c->currentClip = {};
  c->Update(25.0f);
  EXPECT_NEAR(c->currentTime, 25.0f - 20.4f, 1e-4) << "without a clip the whole time line plays";
  c->Update(20.4f);
  EXPECT_FLOAT_EQ(c->currentTime, 20.4f) << "a time equal to the length stays";
}

TEST(CharacterClock, TheKeySearchBlendsNeighboursAndFallsBackToTheRestPose) {
  ref_pointer<CCallodaMesh> c = Slider({{1.0f, 2.0f}, {3.0f, 6.0f}});
  c->joints[0].localMatrix = Matrixd::translate(-10, 0, 0);
  c->MergeKeys();
  struct Case {
    float time, x;
  } cases[] = {{1.0f, 2.0f},   // on a key: that key
               {2.0f, 4.0f},   // halfway
               {0.5f, -10.0f}, // before the first key: from the rest pose, placed at the first key's time
               {3.0f, 6.0f}};  // on the last key
  for (const Case& k : cases) {
    c->currentTime = k.time;
    c->EvaluateKeys();
    EXPECT_NEAR(c->localPose[0].getTrans().x, k.x, 1e-5) << k.time;
  }
  // Two joints: the one keyed only early blends towards its rest pose.
  c->joints.resize(2);
  c->joints[1].localMatrix = Matrixd::translate(0, 8, 0);
  c->joints[1].keys = {Key(1.0f, 1, Matrixd::translate(0, 0, 0))};
  c->MergeKeys();
  c->currentTime = 2.0f;
  c->EvaluateKeys();
  EXPECT_NEAR(c->localPose[1].getTrans().y, 4.0f, 1e-5);
}

TEST(CharacterPlacement, TurnScaleAndMoveInThatOrder) {
  ref_pointer<CCallodaMesh> c = new CCallodaMesh({5, 0, 0});
  c->boundingBox = SGBoundingBox({-1, -1, 0}, {1, 1, 2});
  c->direction = {1, 0, 0};
  c->scale = {2, 2, 2};
  const SGBoundingBox box = c->GetAttBoundingBox();
  EXPECT_NEAR(box.Min().x, 3.0f, 1e-5);
  EXPECT_NEAR(box.Max().z, 4.0f, 1e-5);
  EXPECT_NEAR(c->GetRadius(), std::sqrt(4.0f * 4 + 4 * 4 + 4 * 4), 1e-4) << "the whole diagonal";
  c->Transform(Matrixd::scale(3, 3, 3) * Matrixd::translate(0, 1, 0));
  EXPECT_NEAR(c->scale.x, 6.0f, 1e-5) << "Transform multiplies the scale";
  EXPECT_NEAR(c->position.x, 15.0f, 1e-5);
  EXPECT_NEAR(c->position.y, 1.0f, 1e-5);
  ref_pointer<CCallodaMesh> d = new CCallodaMesh();
  d->SetCompondMatrix(c->GetCompondMatrix(), nullptr);
  EXPECT_NEAR(d->direction.x, 1.0f, 1e-5);
  EXPECT_NEAR(d->scale.y, 6.0f, 1e-4);
  EXPECT_NEAR(d->position.x, 15.0f, 1e-4);
}

class CharacterScene : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    plugin->OnRegistObjMan(scene.get());
    plugin->OnRegistSerializer(scene.get());
    dir = testing_support::MakeTempSubdir("character-scene");
    CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), dir + "/walker.dae");
  }
  ref_pointer<CCallodaMesh> Walker() {
    ref_pointer<COLLADALoader> loader = new COLLADALoader(nullptr);
    ref_pointer<CCallodaMesh> c = loader->Load(dir + "/walker.dae");
    EXPECT_EQ(loader->GetError(), "");
    return c;
  }
  CCallodaMeshMan& Manager(SceneData& s) {
    return *dynamic_cast<CCallodaMeshMan*>(s.GetObjectManager(ATT_CHARACTER).get());
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<CCallodaPlugin> plugin = new CCallodaPlugin(nullptr);
  ref_pointer<SceneData> scene;
  std::string dir;
};

TEST_F(CharacterScene, TheHandleSetsWhatItIsGivenAndTheCloneKeepsTheModel) {
  ref_pointer<CCallodaMesh> c = Walker();
  c->scale = {3, 3, 3};
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle = c->CreateOpera(*scene);
  ASSERT_TRUE(handle);
  handle->Scale({2, 2, 2});
  EXPECT_EQ(c->scale.x, 2.0f) << "the handle's scale replaces";
  handle->SetDirection({2, 0, 0});
  EXPECT_EQ(c->direction.x, 2.0f) << "not normalised";
  EXPECT_EQ(handle->GetAnimatable(), static_cast<ANITRACK::CAnimatable*>(c.get()));
  ref_pointer<SGNode> group = new SGNode();
  scene->GetRoot()->AddChild(group.get());
  handle->OnAdd(group.get());
  EXPECT_EQ(Manager(*scene).GetAttachments().size(), 1u);
  ref_pointer<CCallodaMesh> copy = dynamic_cast<CCallodaMesh*>(c->Clone().get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->skinnedMeshes[0].get(), c->skinnedMeshes[0].get()) << "arrays copied";
  EXPECT_EQ(copy->skinnedMeshes[0]->positions, c->skinnedMeshes[0]->positions);
  EXPECT_EQ(copy->skinnedMeshes[0]->triangles[0].material.get(), c->skinnedMeshes[0]->triangles[0].material.get());
  EXPECT_TRUE(copy->Parents().empty());
  EXPECT_EQ(copy->keys.size(), c->keys.size());
}

TEST_F(CharacterScene, ThePickerTakesTheCharacterTheSegmentEntersFirst) {
  ref_pointer<SGNode> node = new SGNode();
  scene->GetRoot()->AddChild(node.get());
  ref_pointer<CCallodaMesh> far = Walker(), near = Walker();
  far->position = {0, 10, 0};
  near->position = {0, 5, 0};
  node->Attatch(far.get(), scene.get());
  node->Attatch(near.get(), scene.get());
  CCallodaMeshPicker picker;
  ref_pointer<TirvaneEngineAPI::OperateableObject> out;
  picker.Pick(out, {0, -20, 1}, {0, 40, 1}, node.get(), scene.get());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->GetAttatchment(), near.get());
  picker.Pick(out, {50, -20, 1}, {50, 40, 1}, node.get(), scene.get());
  EXPECT_FALSE(out) << "a miss picks nothing";
}

TEST_F(CharacterScene, ACharacterRoundTripsThroughTheSceneFile) {
  ref_pointer<SGNode> a = new SGNode(), b = new SGNode();
  scene->GetRoot()->AddChild(a.get());
  scene->GetRoot()->AddChild(b.get());
  ref_pointer<CCallodaMesh> c = Walker();
  c->position = {1, 2, 0};
  c->direction = {1, 0, 0};
  c->scale = {1.5f, 1.5f, 1.5f};
  c->currentClip = {"走动", 0.0f, 0.0f};
  c->GetOrCreateTrack(nullptr, nullptr, false)->m_fSpeed = 3.5f;
  a->Attatch(c.get(), scene.get());
  b->Attatch(c.get(), scene.get());
  const std::string file = dir + "/walkers.kqv";
  ASSERT_EQ(scene->SaveFile(file, nullptr), 0);

  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  plugin->OnRegistObjMan(opened.get());
  plugin->OnRegistSerializer(opened.get());
  ASSERT_EQ(opened->LoadFile(file, nullptr), 0);
  auto& list = Manager(*opened).GetAttachments();
  ASSERT_EQ(list.size(), 1u);
  auto* back = dynamic_cast<CCallodaMesh*>(list[0].get());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Parents().size(), 2u) << "hung on both nodes again";
  EXPECT_EQ(back->position.y, 2.0f);
  EXPECT_EQ(back->direction.x, 1.0f);
  EXPECT_EQ(back->scale.z, 1.5f);
  ASSERT_TRUE(back->track) << "the path track travels with the character";
  EXPECT_EQ(back->track->m_fSpeed, 3.5f);
  EXPECT_FLOAT_EQ(back->currentClip.start, 10.3f) << "the span comes from the saved clip table";
  ASSERT_EQ(back->joints.size(), c->joints.size());
  ASSERT_EQ(back->keys.size(), c->keys.size());
  for (size_t k = 0; k < c->keys.size(); ++k) {
    EXPECT_EQ(back->keys[k].time, c->keys[k].time);
    EXPECT_EQ(back->keys[k].jointIndex, c->keys[k].jointIndex) << "equal times keep the joints' order";
    EXPECT_EQ(*back->keys[k].values, *c->keys[k].values);
  }
  ASSERT_EQ(back->skinnedMeshes.size(), 2u);
  for (size_t m = 0; m < 2; ++m) {
    const SkinnedMesh &x = *c->skinnedMeshes[m], &y = *back->skinnedMeshes[m];
    EXPECT_EQ(y.positions, x.positions);
    EXPECT_EQ(y.normals.size(), x.normals.size());
    EXPECT_EQ(y.weights, x.weights);
    EXPECT_EQ(y.jointIndices, x.jointIndices);
    EXPECT_EQ(y.jointMap, x.jointMap);
    ASSERT_EQ(y.triangles.size(), x.triangles.size());
    EXPECT_EQ(y.triangles[0].indices, x.triangles[0].indices);
    ASSERT_TRUE(y.triangles[0].material);
    EXPECT_EQ(y.triangles[0].material->m_Name, x.triangles[0].material->m_Name);
  }
  EXPECT_EQ(back->boundingBox, c->boundingBox) << "the box is rebuilt";
  // The character read back poses as the one saved.
  c->phase = back->phase = 0.0f;
  c->currentClip = back->currentClip = {};
  c->Update(0.3f);
  back->Update(0.3f);
  std::vector<VERTEX3D> p, q;
  c->skinnedMeshes[0]->SkinPositions(p);
  back->skinnedMeshes[0]->SkinPositions(q);
  EXPECT_EQ(p, q);
}

TEST_F(CharacterScene, ADamagedCharacterIsLeftOutAndTheRestIsRead) {
  const std::pair<const char*, void (*)(CCallodaMesh&)> damages[] = {
      {"an index past the vertices", [](CCallodaMesh& c) { c.skinnedMeshes[0]->triangles[0].indices[0] = 100000; }},
      {"a NaN in a key",
       [](CCallodaMesh& c) {
         auto values = std::make_shared<std::vector<float>>(*c.joints[1].keys[0].values);
         (*values)[5] = std::nanf("");
         c.joints[1].keys[0].values = values;
       }},
      {"an infinite vertex", [](CCallodaMesh& c) { c.skinnedMeshes[0]->positions[0].x = INFINITY; }},
      {"a NaN placement", [](CCallodaMesh& c) { c.position.z = std::nanf(""); }},
  };
  for (const auto& [what, damage] : damages) {
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    plugin->OnRegistObjMan(scene.get());
    plugin->OnRegistSerializer(scene.get());
    ref_pointer<SGNode> a = new SGNode();
    scene->GetRoot()->AddChild(a.get());
    ref_pointer<CCallodaMesh> good = Walker(), bad = Walker();
    damage(*bad);
    a->Attatch(good.get(), scene.get());
    a->Attatch(bad.get(), scene.get());
    const std::string file = dir + "/damaged.kqv";
    ASSERT_EQ(scene->SaveFile(file, nullptr), 0) << what;
    ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
    plugin->OnRegistObjMan(opened.get());
    plugin->OnRegistSerializer(opened.get());
    ASSERT_EQ(opened->LoadFile(file, nullptr), 0) << what;
    ASSERT_EQ(Manager(*opened).GetAttachments().size(), 1u) << what;
    const auto placed = opened->CollectAttachmentIncs(ATT_CHARACTER);
    ASSERT_EQ(placed.size(), 1u) << what << ": only the good one is hung on its node";
    EXPECT_EQ(dynamic_cast<CCallodaMesh*>(placed[0]->GetAttatchment())->position.z, good->position.z) << what;
  }
}

TEST_F(CharacterScene, ACutSceneFileOpensNothingOfItsCharacters) {
  ref_pointer<SGNode> a = new SGNode();
  scene->GetRoot()->AddChild(a.get());
  ref_pointer<CCallodaMesh> c = Walker();
  a->Attatch(c.get(), scene.get());
  const std::string file = dir + "/whole.kqv";
  ASSERT_EQ(scene->SaveFile(file, nullptr), 0);
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 1000u);
  const std::string cut = dir + "/cut.kqv";
  int failed = 0;
  for (size_t length = bytes.size() / 40; length < bytes.size(); length += bytes.size() / 40) {
    {
      std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
    }
    ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
    plugin->OnRegistObjMan(opened.get());
    plugin->OnRegistSerializer(opened.get());
    if (opened->LoadFile(cut, nullptr) == 0) continue;
    ++failed;
    EXPECT_TRUE(Manager(*opened).GetAttachments().empty()) << "cut at " << length;
    EXPECT_TRUE(opened->CollectAttachmentIncs(ATT_CHARACTER).empty()) << "cut at " << length;
  }
  EXPECT_GT(failed, 30) << "a cut file is refused";
}

TEST_F(CharacterScene, AThousandCharactersComeBackEachOnItsNode) {
  const int count = 1000;
  ref_pointer<CCallodaMesh> source = Walker();
  for (int i = 0; i < count; ++i) {
    ref_pointer<SGNode> node = new SGNode();
    scene->GetRoot()->AddChild(node.get());
    ref_pointer<Attatchment> copy = source->Clone();
    dynamic_cast<CCallodaMesh*>(copy.get())->position = {static_cast<float>(i), 0, 0};
    node->Attatch(copy, scene.get());
  }
  const std::string file = dir + "/crowd.kqv";
  ASSERT_EQ(scene->SaveFile(file, nullptr), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  plugin->OnRegistObjMan(opened.get());
  plugin->OnRegistSerializer(opened.get());
  ASSERT_EQ(opened->LoadFile(file, nullptr), 0);
  ASSERT_EQ(Manager(*opened).GetAttachments().size(), static_cast<size_t>(count));
  const auto placed = opened->CollectAttachmentIncs(ATT_CHARACTER);
  ASSERT_EQ(placed.size(), static_cast<size_t>(count));
  std::vector<int> seen(count, 0);
  for (const auto& inc : placed) {
    auto* c = dynamic_cast<CCallodaMesh*>(inc->GetAttatchment());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Parents().size(), 1u);
    EXPECT_EQ(c->keys.size(), source->keys.size());
    const int at = static_cast<int>(c->position.x);
    ASSERT_TRUE(at >= 0 && at < count);
    ++seen[static_cast<size_t>(at)];
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count) << "each character once, where it was";
}

TEST_F(CharacterScene, ASceneWithoutCharactersWritesAnEmptyGroup) {
  FileSerializer::MemoryDataFile out;
  CCallodaMeshSerializer(scene.get()).Save(&out);
  // id -999, the trailer 30000 with length 0, the end mark -1.
  const std::vector<uint8_t> want = {0x19, 0xFC, 0x30, 0x75, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(out.Bytes(), want);
}

}  // namespace
