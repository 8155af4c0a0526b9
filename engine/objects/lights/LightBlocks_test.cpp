// Lights in scene files: every field of every kind saved and read back, the
// nodes they hang on, files without lights, and readers that know only the
// light blocks' own fields.

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "api/IAniTrackMan.h"
#include "document/stream/MemoryDataFile.h"
#include "document/SceneData.h"
#include "document/datablocks/SerializeBlockSceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/AttachmentIndex.h"
#include "objects/lights/LightBlocks.h"
#include "objects/lights/LightTestSupport.h"
#include "platform/Random.h"

namespace {

using namespace lights_test;
using namespace FileSerializer;

// The base fields every kind carries, set apart from their defaults.
void SetBase(Local_LightSource& l, float seed) {
  l.m_fRoll = 0.1f + seed;
  l.m_fYaw = 0.2f + seed;
  l.m_fPitch = 0.3f + seed;
  l.m_fDstToModel = 0.4f + seed;
  l.m_bParticipateInBake = true;
}

std::vector<ref_pointer<Local_LightSource>> OneOfEachKind() {
  ref_pointer<LightSource_Point> point =
      new LightSource_Point(VERTEX3D(1, 2, 3), PixelFloat(0.1f, 0.2f, 0.3f, 0.4f), 11, 0.5f, 0, 1.5f);
  ref_pointer<LightSource_Spot> spot = new LightSource_Spot(VERTEX3D(4, 5, 6), VERTEX3D(0, 0.6f, -0.8f),
                                                            PixelFloat(1, 0.5f, 0.25f, 1), 12, 1.2f, 0.7f, 2, 0.3f, 0, 2.5f);
  ref_pointer<LightSource_Directional> sun =
      new LightSource_Directional(VERTEX3D(0.3f, 0.4f, -2), PixelFloat(0.9f, 0.8f, 0.7f, 1), 3.5f);
  sun->m_Position = VERTEX3D(7, 8, 9);
  ref_pointer<LightSource_IES> ies = new LightSource_IES();
  ies->m_Position = VERTEX3D(-1, -2, -3);
  ies->m_Direction = VERTEX3D(1, 0, 0);
  ies->m_Color = PixelFloat(0.5f, 0.5f, 1, 1);
  ies->m_fRange = 13;
  ies->m_fFalloff = 1.5f;
  ies->m_fAttenuation = 0.25f;
  ies->m_fIntensity = 4.5f;
  // The distribution is kept in the scene file: the IES file is gone.
  ies->m_Luminaire = SideBeam();
  ref_pointer<LightSource_Area> area =
      new LightSource_Area(VERTEX3D(3, 3, 3), VERTEX3D(0, 0, -1), PixelFloat(1, 1, 0.5f, 1), 0, 2.5f, 1.5f, 14, 5.5f);
  area->m_nDivisions = 5;
  area->m_Shape = SUBDIV_HORIZONTAL;
  area->Update(false);
  std::vector<ref_pointer<Local_LightSource>> lights{point.get(), spot.get(), sun.get(), ies.get(), area.get()};
  for (size_t i = 0; i < lights.size(); ++i) SetBase(*lights[i], 0.01f * i);
  // One that does not take part in baking, and one with a path track.
  spot->m_bParticipateInBake = false;
  ANITRACK::CAniTrack* track = point->GetOrCreateTrack(nullptr, nullptr, false);
  track->m_fSpeed = 3;
  track->AddTrackPoint(new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd::translate(1, 1, 1), VERTEX3D(), -1));
  track->AddTrackPoint(new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd::translate(2, 2, 2), VERTEX3D(), -1));
  return lights;
}

void ExpectSameBase(Local_LightSource& a, Local_LightSource& b) {
  EXPECT_EQ(a.m_fRoll, b.m_fRoll);
  EXPECT_EQ(a.m_fYaw, b.m_fYaw);
  EXPECT_EQ(a.m_fPitch, b.m_fPitch);
  EXPECT_EQ(a.m_fDstToModel, b.m_fDstToModel);
  EXPECT_EQ(a.m_bParticipateInBake, b.m_bParticipateInBake);
  EXPECT_EQ(a.GetTrack() != nullptr, b.GetTrack() != nullptr);
  if (a.GetTrack() && b.GetTrack()) {
    EXPECT_EQ(a.GetTrack()->m_fSpeed, b.GetTrack()->m_fSpeed);
    ASSERT_EQ(a.GetTrack()->m_Points.size(), b.GetTrack()->m_Points.size());
    EXPECT_EQ(a.GetTrack()->m_Points[1]->m_Matrix, b.GetTrack()->m_Points[1]->m_Matrix);
  }
}

void ExpectSameSpot(LightSource_Spot& a, LightSource_Spot& b) {
  EXPECT_EQ(a.m_Position, b.m_Position);
  EXPECT_EQ(a.m_Direction, b.m_Direction);
  EXPECT_EQ(a.m_Color, b.m_Color);
  EXPECT_EQ(a.m_fRange, b.m_fRange);
  EXPECT_EQ(a.m_fOuterCone, b.m_fOuterCone);
  EXPECT_EQ(a.m_fInnerCone, b.m_fInnerCone);
  EXPECT_EQ(a.m_fFalloff, b.m_fFalloff);
  EXPECT_EQ(a.m_fAttenuation, b.m_fAttenuation);
  EXPECT_EQ(a.m_fIntensity, b.m_fIntensity);
}

// Every field of two lights of one kind.
void ExpectSameLight(Local_LightSource& a, Local_LightSource& b) {
  ASSERT_EQ(typeid(a), typeid(b));
  ExpectSameBase(a, b);
  if (auto* p = dynamic_cast<LightSource_Point*>(&a)) {
    auto& q = static_cast<LightSource_Point&>(b);
    EXPECT_EQ(p->m_Position, q.m_Position);
    EXPECT_EQ(p->m_Color, q.m_Color);
    EXPECT_EQ(p->m_fRange, q.m_fRange);
    EXPECT_EQ(p->m_fAttenuation, q.m_fAttenuation);
    EXPECT_EQ(p->m_fIntensity, q.m_fIntensity);
  } else if (auto* d = dynamic_cast<LightSource_Directional*>(&a)) {
    auto& e = static_cast<LightSource_Directional&>(b);
    EXPECT_EQ(d->m_Direction, e.m_Direction);
    EXPECT_EQ(d->m_Color, e.m_Color);
    EXPECT_EQ(d->m_fIntensity, e.m_fIntensity);
    EXPECT_EQ(d->m_Position, e.m_Position);
  } else if (auto* s = dynamic_cast<LightSource_Spot*>(&a)) {
    ExpectSameSpot(*s, static_cast<LightSource_Spot&>(b));
    if (auto* i = dynamic_cast<LightSource_IES*>(&a)) {
      IesLuminaire* x = i->GetLuminaire();
      IesLuminaire* y = static_cast<LightSource_IES&>(b).GetLuminaire();
      ASSERT_TRUE(x && y);
      EXPECT_EQ(x->GetPath(), y->GetPath());
      EXPECT_EQ(x->GetVerticalAngles(), y->GetVerticalAngles());
      EXPECT_EQ(x->GetSlotAngles(), y->GetSlotAngles());
      EXPECT_EQ(x->GetPeakCandela(), y->GetPeakCandela());
      EXPECT_EQ(x->GetRows(), y->GetRows());
    }
  } else if (auto* r = dynamic_cast<LightSource_Area*>(&a)) {
    auto& t = static_cast<LightSource_Area&>(b);
    EXPECT_EQ(r->m_Position, t.m_Position);
    EXPECT_EQ(r->m_Direction, t.m_Direction);
    EXPECT_EQ(r->m_Color, t.m_Color);
    EXPECT_EQ(r->m_fIntensity, t.m_fIntensity);
    EXPECT_EQ(r->m_fWidth, t.m_fWidth);
    EXPECT_EQ(r->m_fHeight, t.m_fHeight);
    EXPECT_EQ(r->m_nDivisions, t.m_nDivisions);
    EXPECT_EQ(r->m_fRange, t.m_fRange);
    EXPECT_EQ(r->m_Shape, t.m_Shape);
    EXPECT_TRUE(t.m_Samples.empty());  // made again by Update
  }
}

class LightFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing_support::MakeTempSubdir("light-scenes"); }

  // root -> "room" (translated), and a reference node showing the room: the
  // lights on the room stand in the world twice.
  ref_pointer<SceneData> SceneWith(const std::vector<ref_pointer<Local_LightSource>>& lights) {
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    ref_pointer<SGNode> room = new SGNode();
    room->m_Name = "room";
    room->GetOrCreateTransform().makeTranslate(5, 0, 0);
    room->AddChild(Box(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 1)).get());
    scene->GetRoot()->AddChild(room);
    ref_pointer<SGNode> shown = room->CreateRefNode();
    shown->GetOrCreateTransform().makeTranslate(-5, 0, 0);
    scene->GetRoot()->AddChild(shown);
    for (const auto& l : lights) room->Attatch(l.get(), scene.get());
    return scene;
  }

  ref_pointer<SceneData> Reopen(SceneData& saved, const std::string& name) {
    EXPECT_EQ(saved.SaveFile(dir + name, nullptr), 0);
    ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
    // Lights the opened scene had before are dropped by the load.
    opened->GetLightSourceMan()->Add(new LightSource_Point());
    EXPECT_EQ(opened->LoadFile(dir + name, nullptr), 0);
    return opened;
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  std::string dir;
};

TEST_F(LightFileTest, OneLightOfEachKindOnANodeShownTwiceComesBackWhole) {
  std::vector<ref_pointer<Local_LightSource>> lights = OneOfEachKind();
  ref_pointer<SceneData> saved = SceneWith(lights);
  ref_pointer<SceneData> opened = Reopen(*saved, "lights.kqv");

  TirvaneEngineAPI::ILightSourceMan* loaded = opened->GetLightSourceMan();
  ASSERT_EQ(loaded->GetLightCount(), 5);
  // Grouped by block id: point 9, spot 10, directional 11, IES 58, area 59.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Local_LightSource* light = loaded->GetLight(i);
    ASSERT_NE(light, nullptr);
    ExpectSameLight(*lights[i], *light);
    ASSERT_EQ(light->Parents().size(), 1u);
    EXPECT_EQ(light->Parents().front()->m_Name, "room");
  }
  EXPECT_EQ(loaded->GetEnabledLightCount(), 4u);
  // Each light stands in the world once per path.
  EXPECT_EQ(opened->CollectAttachmentIncs(ATT_LIGHT).size(), 10u);
  // The loaded track moves its light and plays with the scene's tracks.
  EXPECT_EQ(loaded->GetLight(0)->GetTrack()->GetOwner(), static_cast<ANITRACK::CAnimatable*>(loaded->GetLight(0)));
  EXPECT_EQ(opened->GetAniTrackMan()->GetTrackCount(), 1);
  // A second save and load changes nothing.
  ref_pointer<SceneData> again = Reopen(*opened, "again.kqv");
  ASSERT_EQ(again->GetLightSourceMan()->GetLightCount(), 5);
  for (int i = 0; i < 5; ++i) ExpectSameLight(*lights[i], *again->GetLightSourceMan()->GetLight(i));
}

TEST_F(LightFileTest, LightsPlacedButNeverListedAreSavedToo) {
  ref_pointer<SceneData> saved = SceneWith({});
  ref_pointer<LightSource_Point> light = new LightSource_Point();
  saved->GetRoot()->Attatch(light.get(), saved.get());
  EXPECT_EQ(saved->GetLightSourceMan()->GetLightCount(), 0);
  ref_pointer<SceneData> opened = Reopen(*saved, "unlisted.kqv");
  EXPECT_EQ(opened->GetLightSourceMan()->GetLightCount(), 1);
  EXPECT_EQ(opened->GetRoot()->GetAttatchs(ATT_LIGHT).size(), 1u);
}

TEST_F(LightFileTest, ALightOnAGroupWithoutGeometryComesBackOnItsGroup) {
  ref_pointer<SceneData> saved = SceneWith({});
  ref_pointer<SGNode> lamp = new SGNode();
  lamp->m_Name = "lamp";
  saved->GetRoot()->AddChild(lamp);
  lamp->Attatch(new LightSource_Point(VERTEX3D(), PixelFloat(1, 1, 1, 1), 5, 0, 1, 1), saved.get());
  ref_pointer<SceneData> opened = Reopen(*saved, "lamp.kqv");
  ASSERT_EQ(opened->GetLightSourceMan()->GetLightCount(), 1);
  Local_LightSource* light = opened->GetLightSourceMan()->GetLight(0);
  ASSERT_EQ(light->Parents().size(), 1u);
  EXPECT_EQ(light->Parents().front()->m_Name, "lamp");
  EXPECT_EQ(light->Parents().front()->Parent(), opened->GetRoot());
  EXPECT_EQ(opened->CollectAttachmentIncs(ATT_LIGHT).size(), 1u);
}

TEST_F(LightFileTest, AFileWithoutTheLightGroupLoadsWithNoLights) {
  ref_pointer<SceneData> saved = SceneWith(OneOfEachKind());
  UnregisterLightSourceGroup();
  ref_pointer<SceneData> opened = Reopen(*saved, "no-lights.kqv");
  RegisterLightSourceGroup();
  EXPECT_EQ(opened->GetLightSourceMan()->GetLightCount(), 0);
  EXPECT_TRUE(opened->CollectAttachmentIncs(ATT_LIGHT).empty());
  ASSERT_EQ(opened->GetRoot()->Children().size(), 2u);
  EXPECT_EQ(opened->GetRoot()->Children().front()->m_Name, "room");
}

// A point-light block as a reader knows it that has no extras group: the
// parents and the block's own leaves.
class OlderPointBlock : public CSerializeBlockAttatchment {
 public:
  explicit OlderPointBlock(LightSource_Point& light) : CSerializeBlockAttatchment(9, light), m_Light(&light) {}
  void InitSubBlocks(bool saving) override {
    CSerializeBlockAttatchment::InitSubBlocks(saving);
    LightSource_Point& l = *m_Light;
    AddBlock(l.m_Position, 1315);
    AddBlock(l.m_Color, 1316);
    AddBlock(l.m_fRange, 1317);
    AddBlock(m_fScratch, 1318);
    AddBlock(l.m_fAttenuation, 1319);
    AddBlock(m_fScratch, 1320);
    AddBlock(l.m_fIntensity, 1321);
    AddBlock(l.m_bParticipateInBake, 1334);
  }

 private:
  LightSource_Point* m_Light;
  float m_fScratch = 0;
};

class OlderLightGroup : public CSerializeBlockGroup {
 public:
  explicit OlderLightGroup(std::vector<ref_pointer<LightSource_Point>>& out) : CSerializeBlockGroup(8), m_Out(&out) {}
  void InitSubBlocks(bool) override {}
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    if (id != 9) return nullptr;
    m_Out->push_back(new LightSource_Point());
    return new OlderPointBlock(*m_Out->back());
  }

 private:
  std::vector<ref_pointer<LightSource_Point>>* m_Out;
};

TEST_F(LightFileTest, ReadersWithoutTheExtrasSkipThemAndReadTheRest) {
  ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(1, 2, 3), PixelFloat(), 7, 0, 0, 1);
  SetBase(*light, 0);
  ref_pointer<SceneData> saved = SceneWith({light.get()});
  saved->SaveFile(dir + "older.kqv", nullptr);

  std::vector<ref_pointer<LightSource_Point>> read;
  CSerializeBlockSceneData::RegisterSubGroup(
      CSerializeBlockSceneData::kLightSourceControlId,
      [&read](const SceneDataBinding&) -> CSerializeBlock* { return new OlderLightGroup(read); });
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  EXPECT_EQ(opened->LoadFile(dir + "older.kqv", nullptr), 0);
  RegisterLightSourceGroup();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->m_Position, VERTEX3D(1, 2, 3));
  EXPECT_EQ(read[0]->m_fRange, 7.0f);
  ASSERT_EQ(read[0]->ParentGUIDs().size(), 1u);  // the 1621 after the skipped group
  EXPECT_EQ(read[0]->ParentGUIDs()[0], light->Parents().front()->m_GUID);
  EXPECT_EQ(read[0]->m_fDstToModel, 1.0f);  // the extras were passed over
}

// Every cut of a light group and random damage to its bytes: each load ends
// in the reader's error or gives lights that are made, sampled and lit
// without a crash and without NaN light.
TEST(LightBlocks, DamagedLightGroupsEndInAReadErrorOrInUsableLights) {
  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  std::vector<ref_pointer<Local_LightSource>> lights = OneOfEachKind();
  for (const auto& l : lights) scene->GetRoot()->Attatch(l.get(), scene.get());
  MemoryDataFile out;
  {
    ref_pointer<CSerializeBlockLightSourceControl> group =
        new CSerializeBlockLightSourceControl(*dynamic_cast<CLightSourceControl*>(scene->GetLightSourceMan()));
    group->Save(&out);
  }
  const std::vector<uint8_t> good = out.Bytes();
  ASSERT_GT(good.size(), 100u);
  SeedRand(16);
  int read = 0;
  const size_t trials = good.size() + 1000;
  testing::internal::CaptureStdout();  // the reader's messages
  for (size_t trial = 0; trial < trials; ++trial) {
    std::vector<uint8_t> bytes = good;
    if (trial < good.size()) {
      bytes.resize(trial);
    } else {
      for (int k = 0; k <= int(trial % 4); ++k) bytes[size_t(NextRand()) * 33 % bytes.size()] = uint8_t(NextRand());
    }
    ref_pointer<SceneData> target = new SceneData(nullptr, nullptr);
    auto* loaded = dynamic_cast<CLightSourceControl*>(target->GetLightSourceMan());
    MemoryDataFile in(std::move(bytes));
    try {
      ReadValue<int16_t>(&in);  // the group's id
      ref_pointer<CSerializeBlockLightSourceControl> group = new CSerializeBlockLightSourceControl(*loaded);
      group->Load(&in);
      ++read;
    } catch (const char*) {
      continue;
    }
    for (int i = 0; i < loaded->GetLightCount(); ++i) {
      Local_LightSource* light = loaded->GetLight(i);
      light->Update(true);
      const PixelFloat c = light->CalculateLight(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, 1), 0.5f, nullptr);
      ASSERT_FALSE(std::isnan(c.r + c.g + c.b + c.a)) << "trial " << trial << ", light " << i;
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_GT(read, 0);
  EXPECT_LT(read, int(trials));
}

TEST(LightBlocks, DamagedLuminaireDataGivesADarkLightNotAnInconsistentOne) {
  ref_pointer<IesLuminaire> l = SideBeam();
  // A row shorter than the vertical angles, counts that disagree, angles
  // that descend: each is refused whole.
  EXPECT_FALSE(l->SetStoredDistribution("x.ies", {0, 90, 180}, 3, {0}, 1, 1, {{1, 1}}));
  EXPECT_TRUE(l->GetVerticalAngles().empty());
  EXPECT_EQ(l->GetIntensity(VERTEX3D(0, 0, -1), 0, 0), 0.0f);
  EXPECT_FALSE(l->SetStoredDistribution("x.ies", {0, 90, 180}, 4, {0}, 1, 1, {{1, 1, 1}}));
  EXPECT_FALSE(l->SetStoredDistribution("x.ies", {90, 0}, 2, {0}, 1, 1, {{1, 1}}));
  EXPECT_FALSE(l->SetStoredDistribution("x.ies", {0, 90}, 2, {0, 400}, 2, 1, {{1, 1}, {1, 1}}));
  EXPECT_FALSE(l->GetLastError().empty());
  EXPECT_TRUE(l->SetStoredDistribution("x.ies", {0, 90}, 2, {0, 180}, 2, 1, {{1, 1}, {0, 0}}));
  EXPECT_EQ(l->GetPath(), "x.ies");
}

}  // namespace
