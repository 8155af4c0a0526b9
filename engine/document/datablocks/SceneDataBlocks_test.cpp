// Blocks inside the scene-data group: animations and path tracks, the bake
// and input parameters, the water parameters, and the group's own layout.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "document/stream/BlockTestSupport.h"
#include "document/files/SceneFileTestSupport.h"
#include "document/datablocks/SerializeBlockAnimation.h"
#include "document/datablocks/SerializeBlockBakeParams.h"
#include "document/datablocks/SerializeBlockSceneData.h"
#include "document/datablocks/SerializeBlockWaterMan.h"

namespace {

using namespace FileSerializer;
using block_test::LoadFromBytes;
using block_test::SaveToBytes;
using scene_file_test::FakeSceneHost;
using scene_file_test::Group;

ref_pointer<KeyFrame> ViewKey(uint32_t time, float fov) {
  auto* key = new KeyFrameView;
  key->m_Time = time;
  key->m_Fov = fov;
  key->m_Eye = VERTEX3D(fov, 1, 2);
  return key;
}

ref_pointer<KeyFrame> SunKey(uint32_t time, float first) {
  auto* key = new KeyFrameSunParam;
  key->m_Time = time;
  for (int i = 0; i < KeyFrameSunParam::kValueCount; ++i) key->m_Values[i] = first + static_cast<float>(i);
  key->m_Color = PixelFloat(0.1f, 0.2f, 0.3f, first);
  return key;
}

TEST(AnimationBlockTest, KeysComeBackCameraKeysFirstEachInTheirOrder) {
  CAnimationManager saved;
  auto* set = new CAnimationSet(&saved);
  saved.Animations().emplace_back(set);
  set->SetName("tour");
  set->KeyMask() = 3;
  // Interleaved in time and in the list.
  for (const ref_pointer<KeyFrame>& key : {SunKey(0, 10), ViewKey(500, 40), SunKey(900, 20), ViewKey(200, 50)})
    set->GetKeyFrames().push_back(key);
  set->SetLength(7000);
  // A second animation of the same name is kept too.
  auto* twin = new CAnimationSet(&saved);
  twin->SetName("tour");
  saved.Animations().emplace_back(twin);

  CAnimationManager loaded;
  CSerializeBlockAnimationMan writer(saved);
  CSerializeBlockAnimationMan reader(loaded);
  ASSERT_EQ(LoadFromBytes(reader, SaveToBytes(writer)), "");
  ASSERT_EQ(loaded.GetAnimationCount(), 2);
  EXPECT_EQ(loaded.GetAnimation(1)->GetName(), "tour");
  auto* back = dynamic_cast<CAnimationSet*>(loaded.GetAnimation(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetName(), "tour");
  EXPECT_EQ(back->KeyMask(), 3u);
  EXPECT_EQ(back->GetLength(), 7000u);  // the stored length, not the last key's time
  EXPECT_EQ(back->GetOwner(), &loaded);
  const auto& keys = back->GetKeyFrames();
  ASSERT_EQ(keys.size(), 4u);
  const uint32_t times[] = {500, 200, 0, 900};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(keys[i]->m_Time, times[i]) << i;
  const auto& view = static_cast<const KeyFrameView&>(*keys[1]);
  EXPECT_EQ(view.m_Fov, 50.0f);
  EXPECT_EQ(view.m_Eye, VERTEX3D(50, 1, 2));
  EXPECT_EQ(view.m_Mode, 2);
  const auto& sun = static_cast<const KeyFrameSunParam&>(*keys[3]);
  EXPECT_EQ(sun.m_Values[8], 28.0f);
  EXPECT_EQ(sun.m_Color, PixelFloat(0.1f, 0.2f, 0.3f, 20.0f));
}

TEST(AnimationBlockTest, WithoutAStoredLengthTheKeysGiveIt) {
  // An animation group with one camera key (time 1500) and no 1432.
  const scene_file_test::Bytes key = Group(14, {scene_file_test::Leaf(1433, "\xDC\x05\0\0", 4)});
  CAnimationSet set;
  CSerializeBlockAnimation reader(set);
  ASSERT_EQ(LoadFromBytes(reader, Group(13, {key})), "");
  EXPECT_EQ(set.GetLength(), 1500u);
  EXPECT_EQ(set.GetKeyFrames().size(), 1u);
}

TEST(AnimationBlockTest, TracksKeepTheirPointsTimesNamesAndSwitches) {
  struct Case {
    const char* name;
    int points;
    bool timed;
  };
  for (const Case& c : {Case{"no points", 0, false}, Case{"timed", 3, true}, Case{"by distance", 3, false}}) {
    SCOPED_TRACE(c.name);
    ANITRACK::CAniTrack saved(nullptr, c.timed);
    for (int i = 0; i < c.points; ++i) {
      MATH_LIB::Matrixd m;
      m.ptr()[12] = static_cast<float>(i * 10);
      saved.AddTrackPoint(new ANITRACK::CAniTrackPoint(m, VERTEX3D(), c.timed ? 1.5f * (i + 1) : -1.0f));
    }
    saved.m_fSpeed = 5.0f;
    saved.m_fPauseAtEnd = 2.0f;
    saved.m_bLoop = false;
    saved.m_bAutoPlayOnNoneEditMode = false;
    saved.m_bFollowEveryAnimation = false;
    saved.m_AnimationNames = {"day", "night"};

    ANITRACK::CAniTrack loaded(nullptr);
    CSerializeBlockAniTrack writer(saved);
    CSerializeBlockAniTrack reader(loaded);
    ASSERT_EQ(LoadFromBytes(reader, SaveToBytes(writer)), "");
    ASSERT_EQ(loaded.m_Points.size(), static_cast<size_t>(c.points));
    EXPECT_EQ(loaded.IsTimed(), c.timed);
    EXPECT_EQ(loaded.m_fSpeed, 5.0f);
    EXPECT_EQ(loaded.m_fPauseAtEnd, 2.0f);
    EXPECT_FALSE(loaded.m_bLoop);
    EXPECT_FALSE(loaded.IsAutoPlayOnNoneEditMode());
    EXPECT_FALSE(loaded.m_bFollowEveryAnimation);
    EXPECT_EQ(loaded.m_AnimationNames, saved.m_AnimationNames);
    for (int i = 0; i < c.points; ++i) EXPECT_EQ(loaded.PointTime(i), saved.PointTime(i)) << i;
    EXPECT_EQ(loaded.GetLength(), saved.GetLength());
  }
}

TEST(ParameterBlockTest, BakeParamsStoreFieldsOneToFortyFiveOnly) {
  BakingParam saved;
  // Distinct bytes in every stored field; floats and ints alike are 4 bytes.
  auto* first = reinterpret_cast<uint8_t*>(&saved.Reserved1113);
  for (int i = 0; i < BakingParam::kStoredFieldCount; ++i) {
    const uint32_t pattern = 0x01020300u + static_cast<uint32_t>(i);
    std::memcpy(first + 4 * i, &pattern, 4);
  }
  saved.PatchGridLimit = 7;  // field 46 is not stored

  BakingParam loaded;
  CSerializeBlockDesParam writer(saved);
  CSerializeBlockDesParam reader(loaded);
  const scene_file_test::Bytes bytes = SaveToBytes(writer);
  // 45 fields and six placeholders: 49 four-byte leaves of 6 bytes, two
  // colour leaves of 18 bytes, the id and the trailer.
  EXPECT_EQ(bytes.size(), 2u + 49 * 6 + 2 * 18 + 12);
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(std::memcmp(&loaded.Reserved1113, &saved.Reserved1113, 4 * BakingParam::kStoredFieldCount), 0);
  EXPECT_EQ(loaded.PatchGridLimit, BakingParam().PatchGridLimit);
}

TEST(ParameterBlockTest, InputAndWaterParamsRoundTripAndKeepDefaultsWhenAbsent) {
  InputStageParam input;
  input.LightmapSize = 1024;
  input.NormalThreshold = 0.5f;
  input.Reserved1227 = 9;
  InputStageParam inputBack;
  CSerializeBlockInputParam inputWriter(input);
  CSerializeBlockInputParam inputReader(inputBack);
  ASSERT_EQ(LoadFromBytes(inputReader, SaveToBytes(inputWriter)), "");
  EXPECT_EQ(std::memcmp(&inputBack, &input, sizeof input), 0);

  // A file without group 4 leaves the record at its defaults.
  FakeSceneHost host;
  CSerializeBlockSceneData empty(host, nullptr, true);
  ASSERT_EQ(LoadFromBytes(empty, Group(1, {})), "");
  const InputStageParam defaults;
  EXPECT_EQ(std::memcmp(&host.input, &defaults, sizeof defaults), 0);
  uint32_t bits;
  std::memcpy(&bits, &defaults.NormalThreshold, 4);
  EXPECT_EQ(bits, 0x3EC90FDBu);

  // Water: parameters come back; surfaces are not written, and each 47 of an
  // older file adds a default surface.
  FakeSceneHost water;
  water.water.wind = VERTEX2D(0.1f, 0.9f);
  water.water.exponent = 5;
  CSerializeBlockWaterMan waterWriter(water);
  scene_file_test::Bytes bytes = SaveToBytes(waterWriter);
  FakeSceneHost waterBack;
  CSerializeBlockWaterMan waterReader(waterBack);
  ASSERT_EQ(LoadFromBytes(waterReader, bytes), "");
  EXPECT_EQ(waterBack.water.wind, VERTEX2D(0.1f, 0.9f));
  EXPECT_EQ(waterBack.water.exponent, 5);
  EXPECT_EQ(waterBack.water.size, 64);
  EXPECT_EQ(waterBack.waterSurfaces, 0);
  const scene_file_test::Bytes older =
      Group(46, {Group(47, {}), Group(47, {Group(3, {scene_file_test::FloatLeaf(1, 1.0f)})}),
                 Group(47, {scene_file_test::FloatLeaf(2000, 2.0f), scene_file_test::StringLeaf(2001, "leaf")})});
  ASSERT_EQ(LoadFromBytes(waterReader, older), "");
  EXPECT_EQ(waterBack.waterSurfaces, 3);
}

// A water block whose height-map size is past the largest map, whose
// numbers are not finite or which lists more surfaces than any scene has
// fails as damaged, naming the reason, and adds no more than the most
// surfaces; the largest size and the most surfaces still load.
TEST(ParameterBlockTest, DamagedWaterBlocksAreRefused) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    void (*damage)(WaterFileParams&);
    const char* reason;  // null: the block loads
  } cases[] = {
      {"the largest size", [](WaterFileParams& p) { p.size = 1024; }, nullptr},
      {"a size past the largest", [](WaterFileParams& p) { p.size = 1025; }, "size"},
      {"a size of 2^30", [](WaterFileParams& p) { p.size = 1 << 30; }, "size"},
      {"a persistence that is not a number", [](WaterFileParams& p) { p.persistence = nan; }, "not finite"},
      {"an infinite amplitude", [](WaterFileParams& p) { p.amplitude = inf; }, "not finite"},
      {"a wind that is not a number", [](WaterFileParams& p) { p.wind.y = nan; }, "not finite"},
      {"a negative infinite wind", [](WaterFileParams& p) { p.wind.x = -inf; }, "not finite"},
  };
  for (const Case& c : cases) {
    FakeSceneHost saved;
    c.damage(saved.water);
    CSerializeBlockWaterMan writer(saved);
    FakeSceneHost loaded;
    CSerializeBlockWaterMan reader(loaded);
    testing::internal::CaptureStdout();
    const std::string error = LoadFromBytes(reader, SaveToBytes(writer));
    const std::string printed = testing::internal::GetCapturedStdout();
    if (!c.reason) {
      EXPECT_EQ(error, "") << c.what;
      continue;
    }
    EXPECT_EQ(error, kFormatError) << c.what;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << c.what << ": " << printed;
  }

  for (int surfaces : {CSerializeBlockWaterMan::kMaxSurfaces, CSerializeBlockWaterMan::kMaxSurfaces + 1, 100000}) {
    const scene_file_test::Bytes bytes = Group(46, std::vector<scene_file_test::Bytes>(surfaces, Group(47, {})));
    FakeSceneHost loaded;
    CSerializeBlockWaterMan reader(loaded);
    testing::internal::CaptureStdout();
    const std::string error = LoadFromBytes(reader, bytes);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_LE(loaded.waterSurfaces, CSerializeBlockWaterMan::kMaxSurfaces) << surfaces;
    if (surfaces <= CSerializeBlockWaterMan::kMaxSurfaces) {
      EXPECT_EQ(error, "") << surfaces;
      EXPECT_EQ(loaded.waterSurfaces, surfaces);
    } else {
      EXPECT_EQ(error, kFormatError) << surfaces;
      EXPECT_NE(printed.find("more than 64 surfaces"), std::string::npos) << printed;
    }
  }
}

// Counts how often a registered sub-group is bound and read.
class CountingGroup : public CSerializeBlockGroup {
 public:
  CountingGroup(short id, int* loads) : CSerializeBlockGroup(id), m_loads(loads) {}
  void InitSubBlocks(bool saving) override {
    if (!saving) ++*m_loads;
  }

 private:
  int* m_loads;
};

TEST(SceneDataGroupTest, RegisteredGroupsAreBoundByIdAndLibrariesComeFirst) {
  int loads = 0;
  int skyBindings = 0;
  std::vector<int> sharedSeen;  // the transfer state as each library saw it
  auto library = [&](short id) {
    return [&, id](const SceneDataBinding& b) {
      sharedSeen.push_back(++b.State<int>());
      return new CountingGroup(id, &loads);
    };
  };
  CSerializeBlockSceneData::RegisterSubGroup(CSerializeBlockSceneData::kMaterialLibId, library(-100));
  CSerializeBlockSceneData::RegisterSubGroup(CSerializeBlockSceneData::kGeometryLibId, library(-101));
  CSerializeBlockSceneData::RegisterSubGroup(CSerializeBlockSceneData::kSkyTextureId, [&](const SceneDataBinding& b) {
    ++skyBindings;
    return new CountingGroup(55, &loads);
  });
  FakeSceneHost host;
  CSerializeBlockSceneData withSky(host, nullptr, true);
  scene_file_test::Bytes bytes = SaveToBytes(withSky);
  // Group 1, then the geometry library (-101) as the first child.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[2], 0x9B);
  EXPECT_EQ(bytes[3], 0xFF);
  // Both libraries shared one state in the transfer.
  EXPECT_EQ(sharedSeen, (std::vector<int>{1, 2}));
  EXPECT_EQ(skyBindings, 1);
  EXPECT_EQ(host.prepares, 1);
  CSerializeBlockSceneData withoutSky(host, nullptr, false);
  const scene_file_test::Bytes noSky = SaveToBytes(withoutSky);
  EXPECT_EQ(skyBindings, 1);
  EXPECT_EQ(sharedSeen, (std::vector<int>{1, 2, 1, 2}));  // a fresh state per transfer
  EXPECT_EQ(noSky.size() + 14, bytes.size());

  // Reading binds the libraries but not 55, which is read through its dynamic block
  // only when one is registered, and skipped otherwise.
  FakeSceneHost loaded;
  CSerializeBlockSceneData reader(loaded, nullptr, true);
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(loads, 2);
  CSerializeBlockSceneData::RegisterDynamicSubBlock(
      CSerializeBlockSceneData::kSkyTextureId,
      [&](const SceneDataBinding&) { return new CountingGroup(55, &loads); });
  ASSERT_EQ(LoadFromBytes(reader, bytes), "");
  EXPECT_EQ(loads, 5);
  EXPECT_EQ(loaded.afterLoads, 2);

  CSerializeBlockSceneData::RegisterSubGroup(CSerializeBlockSceneData::kMaterialLibId, {});
  CSerializeBlockSceneData::RegisterSubGroup(CSerializeBlockSceneData::kGeometryLibId, {});
  CSerializeBlockSceneData::RegisterSubGroup(CSerializeBlockSceneData::kSkyTextureId, {});
  CSerializeBlockSceneData::RegisterDynamicSubBlock(CSerializeBlockSceneData::kSkyTextureId, {});
}

}  // namespace
