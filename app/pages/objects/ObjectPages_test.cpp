// What the Objects tab's pages do to the scene, without windows, in a small
// scene with a scripted top-down view: new lights with their defaults and
// their placement, every page field written and undone, a light whose
// creation is undone no longer counted as selected, sounds, probes and clip
// planes, and the models' depth offset.

#include <gtest/gtest.h>

#include <cmath>

#include "api/ILightSourceMan.h"
#include "app/core/AppStrings.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "objects/clipplane/IClipPlane.h"
#include "objects/lights/LightSources.h"
#include "objects/probe/IRefProbe.h"
#include "objects/sound/Audio.h"
#include "foundation/core/MemManager.h"
#include "platform/Messages.h"
#include "render/GroundSkyDom.h"
#include "testing/TestSupport.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;
using namespace ObjectPages;

LPARAM Point(int x, int y) {
  return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF));
}

class RecordingHost : public IObjectPageHost {
 public:
  void ShowTips(const std::vector<unsigned>& t) override { tips = t; }
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  bool ChooseIesFile(std::string& path) override {
    path = iesPath;
    return !iesPath.empty();
  }
  void ImportComponent() override {}
  void ImportScene() override {}
  std::vector<unsigned> tips;
  std::vector<std::string> messages;
  std::string iesPath;
};

class ObjectPagesTest : public ::testing::Test {
 protected:
  ObjectPagesTest() { s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true); }
  ObjectPageContext Context() {
    return {s.scene.get(), &s.Engine(), s.viewer.get(), &library};
  }
  int LightCount() { return s.scene->GetLightSourceMan()->GetLightCount(); }
  // The placement ends with a press over box A.
  void Place() {
    s.Engine().HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(50, 50));
    s.Engine().HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 50));
    s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(50, 50));
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};  // the sound buffers page through it
  // Boxes 0..1 and 2..3 along x, 0..1 in y and z.
  EditingScene s{{"A", "B"}, new ScriptedViewer(TopDownRay)};
  std::vector<std::string> library;
  RecordingHost host;
};

TEST_F(ObjectPagesTest, NewLightsHaveTheirDefaultsAndArePlacedAsOneUndoStep) {
  // A group 3.3 across gives the smallest range and distance.
  ASSERT_TRUE(CreatePointLight(Context()));
  EXPECT_TRUE(s.Engine().IsAdding());
  EXPECT_EQ(s.scene->GetRenderingParam().EditMode, 1);
  auto* point = SelectedPointLight(Context());
  ASSERT_TRUE(point);
  EXPECT_FLOAT_EQ(point->m_fRange, 1.0f);
  EXPECT_FLOAT_EQ(point->m_fDstToModel, 1.0f);
  EXPECT_FLOAT_EQ(point->m_fIntensity, 1.0f);
  EXPECT_FLOAT_EQ(point->m_Color.r, 0.5f);
  EXPECT_FALSE(point->m_bParticipateInBake) << "a new light takes no part in the bake until ticked";
  EXPECT_EQ(ClassifySelection(Context()), kPointLight);
  Place();
  EXPECT_FALSE(s.Engine().IsAdding());
  EXPECT_EQ(s.DescribeHistory(), "1/1");
  EXPECT_EQ(ClassifySelection(Context()), kPointLight);

  // Undoing the creation takes the light out: the pages see no light any more.
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(LightCount(), 0);
  EXPECT_EQ(SelectedLight(Context()), nullptr);
  EXPECT_EQ(ClassifySelection(Context()), kNothing);
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(LightCount(), 1);

  // A spot light while a light is still being placed: that placement goes.
  ASSERT_TRUE(CreatePointLight(Context()));
  EXPECT_EQ(LightCount(), 2);
  ASSERT_TRUE(CreateSpotLight(Context()));
  EXPECT_EQ(LightCount(), 2) << "the unplaced point light was taken out";
  auto* spot = SelectedSpotLight(Context());
  ASSERT_TRUE(spot);
  EXPECT_FLOAT_EQ(spot->m_fOuterCone, 1.5707964f);
  EXPECT_FLOAT_EQ(spot->m_fInnerCone, 0.6f);
  EXPECT_FLOAT_EQ(spot->m_fFalloff, 2.0f);
  EXPECT_FLOAT_EQ(spot->m_fIntensity, 1.0f);
  EXPECT_EQ(ClassifySelection(Context()), kSpotLight);

  // The IES light: nothing when the file choice is cancelled; power 4 and full cones otherwise.
  const int before = LightCount();
  EXPECT_FALSE(CreateIesLight(Context(), host));
  EXPECT_EQ(LightCount(), before);
  EXPECT_TRUE(s.Engine().IsAdding()) << "the spot light's placement goes on";
  host.iesPath = "/nowhere/lamp.ies";
  ASSERT_TRUE(CreateIesLight(Context(), host));
  auto* ies = dynamic_cast<LightSource_IES*>(SelectedSpotLight(Context()));
  ASSERT_TRUE(ies);
  EXPECT_FLOAT_EQ(ies->m_fIntensity, 4.0f);
  EXPECT_NEAR(ies->m_fOuterCone, 2 * M_PI, 1e-5);
  EXPECT_EQ(kAngle.Position(ies->m_fOuterCone), 628);
  EXPECT_EQ(ClassifySelection(Context()), kSpotLight);

  // The area light: white, power 1, no size until it is dragged.
  ASSERT_TRUE(CreateAreaLight(Context()));
  auto* area = SelectedAreaLight(Context());
  ASSERT_TRUE(area);
  EXPECT_EQ(area->m_fWidth, 0.0f);
  EXPECT_EQ(area->m_fHeight, 0.0f);
  EXPECT_EQ(area->m_nDivisions, 2);
  EXPECT_EQ(area->m_Shape, SUBDIV_SQUARE);
  EXPECT_FLOAT_EQ(area->m_Color.g, 1.0f);
  EXPECT_EQ(ClassifySelection(Context()), kAreaLight);
}

TEST_F(ObjectPagesTest, ANewLightsRangeFollowsTheEditingGroup) {
  // 500 units across: range 50 and distance 2.5.
  ref_pointer<SGNode> big = NamedBox("Big", VERTEX3D(0, 0, 0), VERTEX3D(500 / std::sqrt(3.0f), 500 / std::sqrt(3.0f),
                                                                        500 / std::sqrt(3.0f)));
  s.scene->AddChildNode(s.scene->GetRoot(), big.get());
  float range = 0, distance = 0;
  NewLightRange(Context(), range, distance);
  EXPECT_NEAR(range, 0.1f * s.scene->GetRoot()->GetBoundingBox().GetDiagonalLength(), 1e-3f);
  EXPECT_NEAR(distance, 0.05f * range, 1e-4f);
  EXPECT_GT(range, 49.0f);
}

// Each control's field is written, recorded once and restored by undo.
TEST_F(ObjectPagesTest, EveryPageFieldIsWrittenAndUndoRestoresIt) {
  struct Case {
    const char* name;
    bool (*create)(const ObjectPageContext&);
    std::function<void(LightFields&)> edit;
    std::function<float(Local_LightSource&)> read;
    float expected;
  };
  auto point = [](auto f) { return [f](Local_LightSource& l) { return f(static_cast<LightSource_Point&>(l)); }; };
  auto spot = [](auto f) { return [f](Local_LightSource& l) { return f(static_cast<LightSource_Spot&>(l)); }; };
  auto area = [](auto f) { return [f](Local_LightSource& l) { return f(static_cast<LightSource_Area&>(l)); }; };
  const Case cases[] = {
      {"point attenuation", CreatePointLight, [](LightFields& f) { f.attenuation = kAttenuation.Value(500); },
       point([](LightSource_Point& l) { return l.m_fAttenuation; }), 0.05f},
      {"point range", CreatePointLight, [](LightFields& f) { f.range = 12.7f; },
       point([](LightSource_Point& l) { return l.m_fRange; }), 12.7f},
      {"point power", CreatePointLight, [](LightFields& f) { f.power = kPower.Value(350); },
       point([](LightSource_Point& l) { return l.m_fIntensity; }), 3.5f},
      {"point colour", CreatePointLight, [](LightFields& f) { f.colour = PixelFloat(1, 0.25f, 0, 1); },
       point([](LightSource_Point& l) { return l.m_Color.g; }), 0.25f},
      {"point bake", CreatePointLight, [](LightFields& f) { f.bake = !f.bake; },
       point([](LightSource_Point& l) { return float(l.m_bParticipateInBake); }), 1.0f},
      {"spot falloff", CreateSpotLight, [](LightFields& f) { f.falloff = kFalloff.Value(5000); },
       spot([](LightSource_Spot& l) { return l.m_fFalloff; }), 0.5f},
      {"spot inner", CreateSpotLight, [](LightFields& f) { f.inner = kAngle.Value(100); },
       spot([](LightSource_Spot& l) { return l.m_fInnerCone; }), 1.0f},
      {"spot outer", CreateSpotLight, [](LightFields& f) { f.outer = kAngle.Value(300); },
       spot([](LightSource_Spot& l) { return l.m_fOuterCone; }), 3.0f},
      {"spot power", CreateSpotLight, [](LightFields& f) { f.power = 7.0f; },
       spot([](LightSource_Spot& l) { return l.m_fIntensity; }), 7.0f},
      {"area power", CreateAreaLight, [](LightFields& f) { f.power = 2.5f; },
       area([](LightSource_Area& l) { return l.m_fIntensity; }), 2.5f},
      {"area width", CreateAreaLight, [](LightFields& f) { f.width = 2.0f * 1.1f; },
       area([](LightSource_Area& l) { return l.m_fWidth; }), 2.2f},
      {"area height", CreateAreaLight, [](LightFields& f) { f.height = 0.9f; },
       area([](LightSource_Area& l) { return l.m_fHeight; }), 0.9f},
      {"area divisions", CreateAreaLight, [](LightFields& f) { StepDivisions(f, 1); },
       area([](LightSource_Area& l) { return float(l.m_nDivisions); }), 3.0f},
      {"area layout", CreateAreaLight, [](LightFields& f) { f.layout = 2; },
       area([](LightSource_Area& l) { return float(l.m_Shape); }), 2.0f},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.create(Context())) << c.name;
    s.Engine().CancelAdd();
    ASSERT_TRUE(c.create(Context())) << c.name;
    Local_LightSource* light = SelectedLight(Context());
    ASSERT_TRUE(light) << c.name;
    const float before = c.read(*light);
    const LightFields all = ReadLightFields(*light);
    ASSERT_TRUE(EditLight(Context(), c.edit)) << c.name;
    EXPECT_FLOAT_EQ(c.read(*light), c.expected) << c.name;
    ASSERT_TRUE(s.Engine().Undo()) << c.name;
    EXPECT_FLOAT_EQ(c.read(*light), before) << c.name;
    EXPECT_TRUE(ReadLightFields(*light) == all) << c.name << ": undo restores every field";
    ASSERT_TRUE(s.Engine().Redo()) << c.name;
    EXPECT_FLOAT_EQ(c.read(*light), c.expected) << c.name;
  }
  // Nothing changed records nothing; nothing selected writes nothing.
  const std::string history = s.DescribeHistory();
  EXPECT_TRUE(EditLight(Context(), [](LightFields&) {}));
  EXPECT_EQ(s.DescribeHistory(), history);
  s.Engine().CancelAdd();
  s.Engine().SetSelection(nullptr);
  EXPECT_FALSE(EditLight(Context(), [](LightFields& f) { f.power = 3; }));
}

TEST_F(ObjectPagesTest, SliderScalesTruncateAndStayInRange) {
  const struct {
    SliderScale scale;
    float value;
    int position;
  } cases[] = {{kPower, 12.0f, 1000}, {kPower, 1.239f, 123}, {kAttenuation, 0.05f, 500}, {kFalloff, 0.0f, 10},
               {kAngle, 6.2831853f, 628}, {kAngle, -1.0f, 0}, {kPower, NAN, 0}, {kPower, INFINITY, 1000}};
  for (const auto& c : cases) EXPECT_EQ(c.scale.Position(c.value), c.position) << c.value;
  EXPECT_EQ(RangeScale(s.scene.get()).high, int(4 * s.scene->GetRadius()));
  LightFields f;
  const struct {
    int from, step, to;
  } steps[] = {{32, 1, 32}, {1, -1, 1}, {2, -1, 1}, {5, 1, 6}};
  for (const auto& c : steps) {
    f.divisions = c.from;
    StepDivisions(f, c.step);
    EXPECT_EQ(f.divisions, c.to) << c.from << " " << c.step;
  }
}

TEST_F(ObjectPagesTest, SoundsProbesAndClipPlanes) {
  // No sound file anywhere: the message, and nothing is placed.
  EXPECT_FALSE(AddSound(Context(), host, 0));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], AppString(57351));
  EXPECT_FALSE(s.Engine().IsAdding());
  // The library's first file becomes the default and the sound is placed;
  // the file is not there, so the sound is silent and the user told why.
  library = {"/sounds/rain.wav", "/sounds/wind.wav"};
  ASSERT_TRUE(AddSound(Context(), host, 1));
  auto* sounds = dynamic_cast<CSoundManager*>(s.scene->GetSoundManager());
  EXPECT_EQ(sounds->m_CurrentFileName, "/sounds/rain.wav");
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_NE(host.messages[1].find("\"/sounds/rain.wav\": the file is missing"), std::string::npos) << host.messages[1];
  EXPECT_TRUE(s.Engine().IsAdding());
  EXPECT_EQ(ClassifySelection(Context()), kBackgroundSound);
  s.Engine().CancelAdd();
  sounds->m_CurrentFileName = "/sounds/wind.wav";  // chosen in the sound list
  ASSERT_TRUE(AddSound(Context(), host, 0));
  EXPECT_EQ(ClassifySelection(Context()), k3DSound);
  s.Engine().CancelAdd();

  // A clip plane is refused while a tool runs.
  ASSERT_TRUE(CreatePointLight(Context()));
  host.messages.clear();
  EXPECT_FALSE(AddClipPlane(Context(), host));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], AppString(57352));
  // A probe ends the running placement (the light's, then the box
  // probe's: the object being placed goes) and is placed instead.
  ASSERT_EQ(s.scene->GetRefProbeManager()->CountProbes(), 0);
  for (int kind : {2, 1}) {
    ASSERT_TRUE(AddProbe(Context(), kind)) << kind;
    EXPECT_EQ(s.scene->GetRefProbeManager()->CountProbes(), 1) << kind;
    EXPECT_EQ(LightCount(), 0) << kind;
    EXPECT_TRUE(s.Engine().IsAdding()) << kind;
  }
  s.Engine().CancelAdd();
  s.Engine().ResetState();
  // With no tool running a clip plane is added and its placement starts.
  ASSERT_TRUE(AddClipPlane(Context(), host));
  EXPECT_TRUE(s.Engine().IsAdding());
  s.Engine().CancelAdd();
  ShowAddTips(host);
  EXPECT_EQ(host.tips, (std::vector<unsigned>{126, 150}));
}

TEST_F(ObjectPagesTest, TheDepthOffsetIsTheSelectionsMeanAndIsSetOnAllOfItUndoably) {
  s.Find("A")->m_fDepthOffset = 0.2f;
  s.Find("B")->m_fDepthOffset = 0.4f;
  EXPECT_EQ(SelectionDepth(Context()), -1.0f);
  EXPECT_FALSE(SetSelectionDepth(Context(), 0.5f)) << "nothing selected writes nothing";
  s.Select({"A", "B"});
  EXPECT_NEAR(SelectionDepth(Context()), 0.3f, 1e-6f);
  ASSERT_TRUE(SetSelectionDepth(Context(), 0.5f));
  EXPECT_FLOAT_EQ(s.Find("A")->m_fDepthOffset, 0.5f);
  EXPECT_FLOAT_EQ(s.Find("B")->m_fDepthOffset, 0.5f);
  EXPECT_EQ(ClassifySelection(Context()), kModels);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_FLOAT_EQ(s.Find("A")->m_fDepthOffset, 0.2f);
  EXPECT_FLOAT_EQ(s.Find("B")->m_fDepthOffset, 0.4f);
}

}  // namespace
