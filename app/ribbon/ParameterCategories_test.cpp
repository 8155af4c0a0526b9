// The parameter categories of the ribbon without windows: the linked
// slider's mapping, and for each category a table of its controls, each of
// which must change exactly its field of the scene's rendering parameters,
// and the scene file saved afterwards must hold the values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/ribbon/AdvancedEnvironmentCategory.h"
#include "app/ribbon/EffectsCategories.h"
#include "app/ribbon/EnvironmentCategory.h"
#include "app/ribbon/StageSetCategory.h"
#include "app/ribbon/SunSystemCategory.h"
#include "app/ribbon/WaterSettings.h"
#include "document/ObjectPainter.h"
#include "scenegraph/FakeScene.h"
#include "api/IXCommand.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/OperaEngineStub.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/Observer.h"
#include "foundation/math/MathHelpers.h"
#include "foundation/params/RenderingParam.h"
#include "testing/TestSupport.h"

namespace {

// ---- the link ------------------------------------------------------------------------------

struct LinkFixture {
  CRibbonSlider slider{1, 70};
  CRibbonLabel label{"Sunset"};
  ref_pointer<CCategoryLinkSlider> link;
  LinkFixture() {
    slider.SetRange(0, 10000);
    link = new CCategoryLinkSlider(&slider, &label);
  }
};

TEST(CategoryLinkSlider, TheEndsGiveTheLimitsAndTheMiddleTheMean) {
  LinkFixture f;
  float value = 3.5f;
  f.link->BindFloat(&value, 0.0f, 20.0f, kLinkFormat);
  EXPECT_EQ(f.label.GetText(), "Sunset\xEF\xBC\x9A" "3.50");
  for (const auto& [pos, expected] : {std::pair{0, 0.0f}, std::pair{10000, 20.0f}, std::pair{5000, 10.0f}}) {
    f.slider.SetPos(pos);
    f.link->ApplySliderPos();
    EXPECT_FLOAT_EQ(value, expected) << pos;
  }
  EXPECT_EQ(f.label.GetText(), "Sunset\xEF\xBC\x9A" "10.00");
}

TEST(CategoryLinkSlider, IntBindingsTruncateAndMeasureFromTheirMinimum) {
  LinkFixture f;
  int value = 0;
  f.link->BindInt(&value, 0, 9, kLinkFormatInt);
  f.slider.SetPos(5000);
  f.link->ApplySliderPos();
  EXPECT_EQ(value, 4);  // 4.5 truncated
  f.link->SyncSlider();
  EXPECT_EQ(f.slider.GetPos(), 4444);
  EXPECT_EQ(f.label.GetText(), "Sunset\xEF\xBC\x9A" "4");
  value = 55;
  f.link->BindInt(&value, 10, 100, kLinkFormatInt);
  EXPECT_EQ(f.slider.GetPos(), 5000);
}

TEST(CategoryLinkSlider, RebindingReplacesTargetLimitsAndFormat) {
  LinkFixture f;
  int whole = 3;
  float part = 0.5f;
  f.link->BindInt(&whole, 0, 10, kLinkFormatInt);
  f.link->BindFloat(&part, 0.0f, 1.0f, kLinkFormatFine);
  EXPECT_EQ(f.link->GetIntTarget(), nullptr);
  EXPECT_EQ(f.link->GetIntMax(), 0);
  EXPECT_EQ(f.slider.GetPos(), 5000);
  EXPECT_EQ(f.label.GetText(), "Sunset\xEF\xBC\x9A" "0.500000");
  f.slider.SetPos(10000);
  f.link->ApplySliderPos();
  EXPECT_EQ(whole, 3);
  EXPECT_FLOAT_EQ(part, 1.0f);
}

TEST(CategoryLinkSlider, ValuesOutsideTheRangeShowTheSliderAtAnEnd) {
  LinkFixture f;
  const struct {
    float value, minimum, maximum;
    int pos;
  } cases[] = {{50.0f, 0.0f, 20.0f, 10000}, {-3.0f, 0.0f, 20.0f, 0}, {std::nanf(""), 0.0f, 1.0f, 0},
               {INFINITY, 0.0f, 1.0f, 10000}, {7.0f, 2.0f, 2.0f, 0}, {1e30f, 0.0f, 1e-6f, 10000}};
  for (const auto& c : cases) {
    float value = c.value;
    f.link->BindFloat(&value, c.minimum, c.maximum, kLinkFormat);
    EXPECT_EQ(f.slider.GetPos(), c.pos) << c.value << " in " << c.minimum << ".." << c.maximum;
    EXPECT_TRUE(std::isnan(c.value) ? std::isnan(value) : value == c.value) << "the field is only shown";
  }
}

// ---- the categories on the sample scene ----------------------------------------------------

// A field of the rendering parameters, by its bytes.
struct Field {
  const char* name;
  size_t offset;
  size_t size;
};
#define FIELD(member) Field{#member, offsetof(RenderingParamData, member), sizeof(RenderingParamData::member)}

using Bytes = std::vector<unsigned char>;
Bytes BytesOf(const RenderingParam& rp) {
  const auto* data = reinterpret_cast<const unsigned char*>(static_cast<const RenderingParamData*>(&rp));
  return Bytes(data, data + sizeof(RenderingParamData));
}
Bytes FieldBytes(const RenderingParam& rp, const Field& field) {
  const Bytes all = BytesOf(rp);
  return Bytes(all.begin() + static_cast<long>(field.offset), all.begin() + static_cast<long>(field.offset + field.size));
}
template <typename T>
T FieldValue(const RenderingParam& rp, const Field& field) {
  T value;
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(static_cast<const RenderingParamData*>(&rp)) + field.offset,
              sizeof value);
  return value;
}

class CountingObserver : public CObserver {
 public:
  void OnChange(DWORD flags) override { notices.push_back(flags); }
  std::vector<DWORD> notices;
};

class CategoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = InitGlobalEngineObject(nullptr);
    scene = root->CreateScene(nullptr);
    bool noView = false;
    ASSERT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
    scene->AddObserver(&observer);
    host.scene = [this] { return scene.get(); };
    host.getFullScreen = [this](int* w, int* h) {
      *w = fullScreen.first;
      *h = fullScreen.second;
    };
    host.setFullScreen = [this](int w, int h) { fullScreen = {w, h}; };
    host.displayModes = [] {
      return std::vector<DisplayModeInfo>{{800, 600, 24, 60}, {1920, 1080, 24, 60}, {1920, 1080, 24, 75},
                                          {1280, 1024, 16, 60}, {1280, 720, 24, 60}};
    };
    host.currentMode = [](DisplayModeInfo* mode) {
      *mode = {1920, 1080, 24, 60};
      return true;
    };
    host.inputValue = [this](float minimum, float maximum, float value, const std::string& prompt) {
      asked.push_back({minimum, maximum, value});
      askedPrompt = prompt;
      return typed;
    };
    host.chooseFile = [this](const std::string&, const std::string&, const std::string& folder) {
      chosenFolder = folder;
      return chosenFile;
    };
    host.message = [this](const std::string& text, const std::string& caption) { messages.push_back(caption + ": " + text); };
  }
  void TearDown() override {
    if (scene) scene->RemoveObserver(&observer);
  }
  RenderingParam& Rp() { return scene->GetRenderingParam(); }

  // What a user does with one control.
  enum class Act { kSlide, kClick, kColor, kChoose };
  struct Case {
    UINT id;
    Act act;
    int pos = 0;               // kSlide
    COLORREF color = 0;        // kColor
    std::string item;          // kChoose
    Field field;
    std::function<bool(const RenderingParam&)> holds;  // the known answer
    DWORD notice = 0;          // the change notice expected (0: none)
  };

  void Do(CRibbonCategoryCtrl& category, const Case& c) {
    CRibbonElement* element = category.FindElement(c.id);
    ASSERT_NE(element, nullptr) << c.id;
    switch (c.act) {
      case Act::kSlide:
        static_cast<CRibbonSlider*>(element)->SetPos(c.pos);
        break;
      case Act::kColor:
        static_cast<CRibbonColorButton*>(element)->SetColor(c.color);
        break;
      case Act::kChoose:
        ASSERT_TRUE(static_cast<CRibbonComboBox*>(element)->SelectItem(c.item)) << c.item;
        break;
      case Act::kClick:
        break;
    }
    category.OnCommand(c.id, 0);
  }

  // Each control changes exactly its field, to the known answer; the scene
  // saved afterwards and opened again holds every one.
  void RunTable(CRibbonCategoryCtrl& category, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field.name) + " by " + std::to_string(c.id));
      const Bytes before = BytesOf(Rp());
      observer.notices.clear();
      Do(category, c);
      const Bytes after = BytesOf(Rp());
      bool changed = false;
      for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (i >= c.field.offset && i < c.field.offset + c.field.size) {
          changed = true;
        } else {
          ADD_FAILURE() << "byte " << i << " outside " << c.field.name << " changed";
          break;
        }
      }
      EXPECT_TRUE(changed) << c.field.name << " kept its value";
      EXPECT_TRUE(c.holds(Rp()));
      if (c.notice) {
        EXPECT_EQ(observer.notices, std::vector<DWORD>{c.notice});
      } else {
        EXPECT_TRUE(observer.notices.empty());
      }
    }
    const std::string path = testing_support::MakeTempSubdir("categories") + "saved.kqv";
    ASSERT_EQ(scene->SaveFile(path, nullptr), 0);
    ref_pointer<TirvaneEngineAPI::IScene> opened = root->CreateScene(nullptr);
    bool noView = false;
    ASSERT_GE(opened->LoadFile(path, &noView), 0);
    for (const Case& c : cases) {
      EXPECT_EQ(FieldBytes(opened->GetRenderingParam(), c.field), FieldBytes(Rp(), c.field))
          << c.field.name << " is not what the file holds";
    }
  }

  // The update pass of an element.
  CCmdUI Update(CRibbonCategoryCtrl& category, UINT id) {
    CCmdUI ui(id);
    EXPECT_TRUE(category.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    return ui;
  }

  // Disabled elements change nothing, even when their command arrives.
  void ExpectDisabled(CRibbonCategoryCtrl& category, const std::vector<UINT>& ids) {
    for (UINT id : ids) {
      EXPECT_EQ(Update(category, id).enabled, 0) << id;
      const Bytes before = BytesOf(Rp());
      if (auto* slider = dynamic_cast<CRibbonSlider*>(category.FindElement(id))) slider->SetPos(7777);
      category.OnCommand(id, 0);
      EXPECT_EQ(BytesOf(Rp()), before) << id;
    }
  }

  static bool Near(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); }
  static bool Is(const PixelFloat& p, float r, float g, float b, float a) {
    return Near(p.r, r) && Near(p.g, g) && Near(p.b, b) && Near(p.a, a);
  }

  TirvaneEngineAPI::iTirvaneEngine* root = nullptr;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  CountingObserver observer;
  CategoryHost host;
  std::pair<int, int> fullScreen{1024, 768};
  std::vector<std::vector<float>> asked;
  std::string askedPrompt;
  std::optional<float> typed;
  std::string chosenFolder, chosenFile;
  std::vector<std::string> messages;
};

using C = CategoryTableTest;

TEST_F(CategoryTableTest, SunAndSystemControlsEachSetTheirField) {
  CEnv2CategoryCtrl category(host);
  category.CreateCategory(nullptr);
  Rp().UnbakedColor = PixelFloat(0.2f, 0.4f, 0.6f, 1.0f);
  const std::vector<Case> cases = {
      {61001, Act::kSlide, 2500, 0, "", FIELD(DuskIntensity), [](auto& r) { return Near(r.DuskIntensity, 5.0f); }},
      {61002, Act::kSlide, 5000, 0, "", FIELD(SunGlow1), [](auto& r) { return Near(r.SunGlow1, 2048.0f); }},
      {61003, Act::kSlide, 1000, 0, "", FIELD(SunAttenuation), [](auto& r) { return Near(r.SunAttenuation, 409.6f); }},
      {61004, Act::kSlide, 7500, 0, "", FIELD(SunPow1), [](auto& r) { return Near(r.SunPow1, 1.5f); }},
      {61005, Act::kSlide, 10000, 0, "", FIELD(SunBrightness), [](auto& r) { return Near(r.SunBrightness, 2.0f); }},
      {61006, Act::kSlide, 300, 0, "", FIELD(AnimationSpeed), [](auto& r) { return Near(r.AnimationSpeed, 3.0f); }},
      {61007, Act::kSlide, 4000, 0, "", FIELD(NearFarRatio), [](auto& r) { return Near(r.NearFarRatio, 0.004f); }},
      {61008, Act::kSlide, 2500, 0, "", FIELD(TextureDetail), [](auto& r) { return Near(r.TextureDetail, 2.5f); },
       SceneChange::kTextureDetail},
      {61013, Act::kClick, 0, 0, "", FIELD(FSAA), [](auto& r) { return r.FSAA == 1; }},
      {61010, Act::kColor, 0, MakeColorRef(255, 0, 51), "", FIELD(UnbakedColor),
       [](auto& r) { return Is(r.UnbakedColor, 1.0f, 0.0f, 0.2f, 1.0f); }, SceneChange::kRenderingParam},
      {61011, Act::kClick, 0, 0, "", FIELD(UnbakedColor), [](auto& r) { return Is(r.UnbakedColor, -1.0f, 0.0f, -0.2f, 1.0f); },
       SceneChange::kRenderingParam},
  };
  RunTable(category, cases);
  EXPECT_EQ(Update(category, 61013).checked, 1);
  EXPECT_EQ(Update(category, 61008).enabled, 1);
}

TEST_F(CategoryTableTest, InvertingTheUnbakedColourTwiceRestoresIt) {
  CEnv2CategoryCtrl category(host);
  category.CreateCategory(nullptr);
  Rp().UnbakedColor = PixelFloat(0.2f, 0.4f, 0.6f, 1.0f);
  category.OnCommand(61011, 0);
  EXPECT_TRUE(Is(Rp().UnbakedColor, -0.2f, -0.4f, -0.6f, 1.0f));
  category.OnCommand(61011, 0);
  EXPECT_TRUE(Is(Rp().UnbakedColor, 0.2f, 0.4f, 0.6f, 1.0f));
}

TEST_F(CategoryTableTest, TheResolutionListStartsWithTheCurrentModeAndStoresTheChoice) {
  CEnv2CategoryCtrl category(host);
  category.CreateCategory(nullptr);
  CRibbonComboBox* combo = category.ResolutionCombo();
  // The current mode first, then the true-colour modes at its rate.
  ASSERT_EQ(combo->GetCount(), 4);
  EXPECT_EQ(combo->GetItem(0), "1920*1080@60(Current)");
  EXPECT_EQ(combo->GetItem(1), "800*600@60");
  EXPECT_EQ(combo->GetItem(2), "1920*1080@60");
  EXPECT_EQ(combo->GetItem(3), "1280*720@60");
  // The stored 1024 x 768 is not listed: the selection stays.
  EXPECT_EQ(combo->GetCurSel(), -1);
  combo->SelectItem(0);
  category.OnCommand(61009, 0);
  EXPECT_EQ(fullScreen, (std::pair{1920, 1080}));
  combo->SelectItem(3);
  category.OnCommand(61009, 0);
  EXPECT_EQ(fullScreen, (std::pair{1280, 720}));
  fullScreen = {800, 600};
  category.Refresh();
  EXPECT_EQ(combo->GetCurSel(), 1);
  fullScreen = {640, 480};
  category.Refresh();
  EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(CategoryTableTest, AdvancedEnvironmentControlsEachSetTheirField) {
  CEnvAdvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  const std::vector<Case> cases = {
      {60901, Act::kSlide, 2000, 0, "", FIELD(ShadowRange), [](auto& r) { return Near(r.ShadowRange, 0.2f); }},
      {60902, Act::kSlide, 1250, 0, "", FIELD(ShadowOffset), [](auto& r) { return Near(r.ShadowOffset, -0.5f); }},
      {60903, Act::kSlide, 9000, 0, "", FIELD(ShadowPriority), [](auto& r) { return Near(r.ShadowPriority, 0.9f); }},
      {60904, Act::kSlide, 2500, 0, "", FIELD(ShadowDark), [](auto& r) { return Near(r.ShadowDark, 0.5f); }},
      {60905, Act::kSlide, 0, 0, "", FIELD(SkyLightBright), [](auto& r) { return Near(r.SkyLightBright, 0.001f); }},
      {60906, Act::kSlide, 10000, 0, "", FIELD(SunLightBright), [](auto& r) { return Near(r.SunLightBright, 3.0f); }},
      {60907, Act::kSlide, 5000, 0, "", FIELD(OverallBright), [](auto& r) { return Near(r.OverallBright, 1.5005f); }},
      {60911, Act::kSlide, 3000, 0, "", FIELD(ColorH), [](auto& r) { return Near(r.ColorH, 0.3f); }},
      {60912, Act::kSlide, 6000, 0, "", FIELD(ColorS), [](auto& r) { return Near(r.ColorS, 0.6f); }},
      {60913, Act::kSlide, 8000, 0, "", FIELD(ColorL), [](auto& r) { return Near(r.ColorL, 0.8f); }},
      {60908, Act::kColor, 0, MakeColorRef(255, 128, 0), "", FIELD(SunLightColor),
       [](auto& r) { return Is(r.SunLightColor, 1.0f, 128.0f / 255, 0.0f, 1.0f); }},
      {60909, Act::kColor, 0, MakeColorRef(0, 0, 255), "", FIELD(SkyColor),
       [](auto& r) { return Is(r.SkyColor, 0.0f, 0.0f, 1.0f, 1.0f); }},
      {60910, Act::kColor, 0, MakeColorRef(51, 102, 153), "", FIELD(AmbientColor),
       [](auto& r) { return Is(r.AmbientColor, 0.2f, 0.4f, 0.6f, 1.0f); }},
  };
  RunTable(category, cases);
  // The label shows the signed value with two decimals.
  EXPECT_EQ(category.FindLink(60902)->GetLabel()->GetText(), "Offset\xEF\xBC\x9A-0.50");
  // The colour commands go on along the frame's road.
  EXPECT_FALSE(category.OnCommand(60910, 0));
}

// An operation engine that keeps the history of the commands pushed to it.
class HistoryStub : public testing_support::OperaEngineStub {
 public:
  void PushCommand(TirvaneEngineAPI::IXCommand* command) override {
    if (command) history.push_back(command);
  }
  bool Undo() override {
    if (history.empty()) return false;
    ref_pointer<TirvaneEngineAPI::IXCommand> command = history.back();
    history.pop_back();
    command->ReverseCommand();
    return true;
  }
  std::vector<ref_pointer<TirvaneEngineAPI::IXCommand>> history;
};

// Each water control sets exactly its field of the scene's water record to
// the known answer, without a change notice, as one command; the file saved
// afterwards holds the values; undoing the commands one by one gives back
// each record before, the ribbon following.
TEST_F(CategoryTableTest, WaterControlsEachSetTheirFieldAndUndoGivesItBack) {
  HistoryStub opera;
  host.opera = [&opera]() -> TirvaneEngineAPI::IOperaEngine* { return &opera; };
  CEnvAdvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  WaterGenParam* water = SceneWaterParam(scene.get());
  ASSERT_NE(water, nullptr);
  ASSERT_EQ(*water, WaterGenParam()) << "the sample has the default water";
  struct WaterCase {
    UINT id;
    Act act;
    int pos;
    std::string item;
    std::function<void(WaterGenParam&)> expect;  // the known answer
    bool handled;                                  // what OnCommand answers
  };
  const std::vector<WaterCase> cases = {
      // 5000 x (90 / 10000) is just below 45 in single precision: 54.
      {60914, Act::kSlide, 5000, "", [](WaterGenParam& p) { p.m_Frequency = 54; }, true},
      {60915, Act::kSlide, 10000, "", [](WaterGenParam& p) { p.m_Octaves = 20; }, true},
      {60920, Act::kSlide, 5000, "", [](WaterGenParam& p) { p.m_Amplitude = 0.01f + 5000 * (3.99f / 10000); }, true},
      {60916, Act::kSlide, 2500, "", [](WaterGenParam& p) { p.m_Persistence = 0.5f; }, true},
      // Detail 3 (3.9996 truncated): a height map of 16 x 16.
      {60917, Act::kSlide, 4444, "", [](WaterGenParam& p) { p.m_Size = 16; }, true},
      {60918, Act::kChoose, 0, "Flowing", [](WaterGenParam& p) { p.m_HeightMode = WATER_HEIGHT_FFT; }, false},
      {60919, Act::kChoose, 0, "Water Surface 2", [](WaterGenParam& p) { p.m_NormalMode = WATER_NORMAL_FORWARD; }, false},
  };
  std::vector<WaterGenParam> records{*water};
  for (const WaterCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Update(category, c.id).enabled, 1);
    WaterGenParam expected = *water;
    c.expect(expected);
    observer.notices.clear();
    CRibbonElement* element = category.FindElement(c.id);
    ASSERT_NE(element, nullptr);
    if (c.act == Act::kSlide) static_cast<CRibbonSlider*>(element)->SetPos(c.pos);
    if (c.act == Act::kChoose) {
      ASSERT_TRUE(static_cast<CRibbonComboBox*>(element)->SelectItem(c.item));
    }
    EXPECT_EQ(category.OnCommand(c.id, 0), c.handled);
    EXPECT_FALSE(*water != expected) << "the control set another field or another value";
    EXPECT_TRUE(observer.notices.empty()) << "the water notices its record itself";
    EXPECT_EQ(opera.history.size(), records.size()) << "one command for the edit";
    // The same value again is no edit.
    EXPECT_EQ(category.OnCommand(c.id, 0), c.handled);
    EXPECT_EQ(opera.history.size(), records.size());
    records.push_back(*water);
  }
  EXPECT_EQ(category.FindLink(60914)->GetLabel()->GetText(), "Range\xEF\xBC\x9A" "54");
  EXPECT_EQ(category.FindLink(60917)->GetLabel()->GetText(), "Water Detail\xEF\xBC\x9A" "3");

  const std::string path = testing_support::MakeTempSubdir("categories-water") + "saved.kqv";
  ASSERT_EQ(scene->SaveFile(path, nullptr), 0);
  {
    ref_pointer<TirvaneEngineAPI::IScene> opened = root->CreateScene(nullptr);
    bool noView = false;
    ASSERT_GE(opened->LoadFile(path, &noView), 0);
    ASSERT_NE(SceneWaterParam(opened.get()), nullptr);
    EXPECT_FALSE(*SceneWaterParam(opened.get()) != *water) << "the file does not hold the water settings";
  }

  // Undo, newest first: each gives back the record before its edit, and the
  // scene is told, so that the ribbon shows the value again.
  for (size_t i = cases.size(); i-- > 0;) {
    SCOPED_TRACE(cases[i].id);
    observer.notices.clear();
    ASSERT_TRUE(opera.Undo());
    EXPECT_FALSE(*water != records[i]);
    EXPECT_EQ(observer.notices, std::vector<DWORD>{SceneChange::kRenderingParam});
    category.Refresh();
  }
  EXPECT_FALSE(*water != WaterGenParam());
  EXPECT_EQ(category.FindLink(60914)->GetLabel()->GetText(), "Range\xEF\xBC\x9A" "14");
  EXPECT_EQ(category.FindLink(60914)->GetSlider()->GetPos(), 444);
  EXPECT_EQ(category.FindLink(60917)->GetLabel()->GetText(), "Water Detail\xEF\xBC\x9A" "5");
  EXPECT_EQ(category.WaterModeCombo()->GetItem(category.WaterModeCombo()->GetCurSel()), "Still Water");
  EXPECT_EQ(category.SurfaceStyleCombo()->GetItem(category.SurfaceStyleCombo()->GetCurSel()), "Water Surface 1");
}

// The combo boxes and the detail level follow the scene's record (a mode
// without a text leaves the selection); an edit after an undo is undone by
// itself.
TEST_F(CategoryTableTest, TheWaterCombosAndDetailFollowTheSceneAndAnEditAfterAnUndoIsItsOwn) {
  HistoryStub opera;
  host.opera = [&opera]() -> TirvaneEngineAPI::IOperaEngine* { return &opera; };
  CEnvAdvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  WaterGenParam* water = SceneWaterParam(scene.get());
  ASSERT_NE(water, nullptr);
  water->m_HeightMode = WATER_HEIGHT_FFT;
  category.Refresh();
  EXPECT_EQ(category.WaterModeCombo()->GetItem(category.WaterModeCombo()->GetCurSel()), "Flowing");
  ASSERT_TRUE(category.WaterModeCombo()->SelectItem("Still Water"));
  EXPECT_FALSE(category.OnCommand(60918, 0));
  EXPECT_EQ(water->m_HeightMode, WATER_HEIGHT_VALUE_NOISE);
  water->m_HeightMode = static_cast<WaterHeightGenMode>(7);
  category.Refresh();
  EXPECT_EQ(category.WaterModeCombo()->GetItem(category.WaterModeCombo()->GetCurSel()), "Still Water");

  // A detail level from a size that is no power of two: the level that
  // holds it; sizes past the slider's end show at its end.
  for (const auto& [size, level] : {std::pair{64, 5}, std::pair{100, 6}, std::pair{1, 0}, std::pair{4096, 9}}) {
    water->m_Size = size;
    category.Refresh();
    EXPECT_EQ(category.FindLink(60917)->GetIntTarget() ? *category.FindLink(60917)->GetIntTarget() : -1, level) << size;
    EXPECT_EQ(water->m_Size, size) << "showing the size changes nothing";
  }

  opera.history.clear();
  static_cast<CRibbonSlider*>(category.FindElement(60920))->SetPos(0);
  category.OnCommand(60920, 0);
  ASSERT_EQ(opera.history.size(), 1u);
  ASSERT_TRUE(opera.Undo());
  static_cast<CRibbonSlider*>(category.FindElement(60920))->SetPos(10000);
  category.OnCommand(60920, 0);
  EXPECT_EQ(opera.history.size(), 1u);
  EXPECT_FLOAT_EQ(water->m_Amplitude, 4.0f);
  ASSERT_TRUE(opera.Undo());
  EXPECT_FLOAT_EQ(water->m_Amplitude, 1.9f) << "the second edit kept the first one's undo";
}

// A scene without a water manager: the water controls show disabled and
// set nothing.
TEST_F(CategoryTableTest, WithoutWaterTheWaterControlsAreDisabled) {
  ref_pointer<FakeScene> dry = new FakeScene();
  host.scene = [&dry]() -> TirvaneEngineAPI::IScene* { return dry.get(); };
  CEnvAdvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  for (UINT id : {60914u, 60915u, 60916u, 60917u, 60918u, 60919u, 60920u}) {
    EXPECT_EQ(Update(category, id).enabled, 0) << id;
    EXPECT_FALSE(category.OnCommand(id, 0)) << id;
  }
  EXPECT_EQ(Update(category, 60901).enabled, 1);
}

TEST_F(CategoryTableTest, EnvironmentControlsEachSetTheirField) {
  CEnvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  const float radius = scene->GetRadius();
  const auto [low, high] = CEnvCategoryCtrl::GroundHeightRange(*scene);
  typed = (low + high) * 0.5f;
  const float middle = *typed;
  const std::vector<Case> cases = {
      {60801, Act::kSlide, 7500, 0, "", FIELD(SunTime), [](auto& r) { return Near(r.SunTime, 18.0f); }},
      {60802, Act::kSlide, 2500, 0, "", FIELD(SunAngleH), [](auto& r) { return Near(r.SunAngleH, 90.0f); }},
      {60803, Act::kSlide, 2500, 0, "", FIELD(GrayLevel), [](auto& r) { return Near(r.GrayLevel, 0.5f); }},
      {60807, Act::kSlide, 10000, 0, "", FIELD(GroundHeight), [high](auto& r) { return Near(r.GroundHeight, high); }},
      {60808, Act::kClick, 0, 0, "", FIELD(GroundHeight), [middle](auto& r) { return r.GroundHeight == middle; },
       SceneChange::kRenderingParam},
      {60811, Act::kSlide, 5000, 0, "", FIELD(WindSpeed), [radius](auto& r) { return Near(r.WindSpeed, radius * 0.05f); }},
      {60816, Act::kSlide, 5000, 0, "", FIELD(WindAngleH), [](auto& r) { return Near(r.WindAngleH, 180.0f); }},
      {60817, Act::kSlide, 1000, 0, "", FIELD(WindAngleV), [](auto& r) { return Near(r.WindAngleV, 18.0f); }},
      {60812, Act::kSlide, 5000, 0, "", FIELD(CloudSpeed), [](auto& r) { return Near(r.CloudSpeed, 0.05f); }},
      {60813, Act::kSlide, 2000, 0, "", FIELD(CloudDensity), [](auto& r) { return Near(r.CloudDensity, 0.2f); }},
      {60814, Act::kSlide, 10000, 0, "", FIELD(FogDensity), [radius](auto& r) { return Near(r.FogDensity, 2.0f / radius); }},
      {60815, Act::kColor, 0, MakeColorRef(255, 0, 0), "", FIELD(FogColor),
       [](auto& r) { return Is(r.FogColor, 1.0f, 0.0f, 0.0f, 1.0f); }},
  };
  RunTable(category, cases);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0][0], low);
  EXPECT_EQ(asked[0][1], high);
  EXPECT_TRUE(Near(asked[0][2], high)) << "the dialog starts from the value the slider set";
  EXPECT_EQ(askedPrompt, "Please Input Ground Level");
  EXPECT_EQ(Update(category, 60803).enabled, 1);
}

// "Gray" and "Texture Detail": each change is one command; the same value
// again is none; undo gives the value back with its change notice (the
// texture detail's too, so that the textures follow) and redo takes it
// again; an edit after an undo is undone by itself.
TEST_F(CategoryTableTest, TheGreyLevelAndTextureDetailEditsAreUndone) {
  HistoryStub opera;
  host.opera = [&opera]() -> TirvaneEngineAPI::IOperaEngine* { return &opera; };
  CEnvCategoryCtrl environment(host);
  environment.CreateCategory(nullptr);
  CEnv2CategoryCtrl system(host);
  system.CreateCategory(nullptr);
  const struct {
    CRibbonCategoryCtrl* category;
    UINT id;
    float RenderingParam::*field;
    int pos;
    float value, second;
    DWORD notice;
  } cases[] = {
      {&environment, 60803, &RenderingParam::GrayLevel, 0, 0.0f, 2.0f, SceneChange::kRenderingParam},
      {&system, 61008, &RenderingParam::TextureDetail, 10000, 10.0f, 0.0f,
       SceneChange::kTextureDetail | SceneChange::kRenderingParam},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    opera.history.clear();
    const float start = Rp().*c.field;
    auto* slider = static_cast<CRibbonSlider*>(c.category->FindElement(c.id));
    ASSERT_NE(slider, nullptr);
    slider->SetPos(c.pos);
    ASSERT_TRUE(c.category->OnCommand(c.id, 0));
    EXPECT_FLOAT_EQ(Rp().*c.field, c.value);
    ASSERT_EQ(opera.history.size(), 1u);
    c.category->OnCommand(c.id, 0);
    EXPECT_EQ(opera.history.size(), 1u) << "the same value again is no edit";
    ref_pointer<TirvaneEngineAPI::IXCommand> command = opera.history.back();
    observer.notices.clear();
    ASSERT_TRUE(opera.Undo());
    EXPECT_FLOAT_EQ(Rp().*c.field, start);
    EXPECT_EQ(observer.notices, std::vector<DWORD>{c.notice});
    command->ReverseCommand();  // redo
    EXPECT_FLOAT_EQ(Rp().*c.field, c.value);
    command->ReverseCommand();
    EXPECT_FLOAT_EQ(Rp().*c.field, start);
    slider->SetPos(c.pos == 0 ? 10000 : 0);
    c.category->OnCommand(c.id, 0);
    EXPECT_FLOAT_EQ(Rp().*c.field, c.second);
    ASSERT_TRUE(opera.Undo());
    EXPECT_FLOAT_EQ(Rp().*c.field, start) << "the second edit kept the first one's undo";
  }
}

TEST_F(CategoryTableTest, EnvironmentMenuItemsEachSetTheirField) {
  std::vector<CategoryMenuRow> rows = EnvironmentMenuRows([this] { return scene.get(); });
  const auto run = [&](UINT id) {
    for (CategoryMenuRow& row : rows) {
      if (row.id == id) row.run();
    }
  };
  const auto check = [&](UINT id) {
    CCmdUI ui(id);
    for (CategoryMenuRow& row : rows) {
      if (row.id == id) row.update(ui);
    }
    return ui.checked;
  };
  Rp().ShadowsOn = 1;
  Rp().ShadowSmooth = 0;
  Rp().CloudShadowOn = 0;
  Rp().WindOn = 0;
  Rp().EnvironmentEnabled = 1;
  const struct {
    UINT id;
    Field field;
    int32_t value;
  } cases[] = {{32882, FIELD(ShadowsOn), 0},          {32888, FIELD(ShadowSmooth), 1}, {32884, FIELD(CloudShadowOn), 1},
               {32886, FIELD(WindOn), 1},             {32950, FIELD(EnvironmentEnabled), 0},
               {32810, FIELD(ShadowRes), 1},          {32817, FIELD(ShadowRes), 8},    {32813, FIELD(ShadowRes), 4},
               {32825, FIELD(ShadowLevel), 1},        {32831, FIELD(ShadowLevel), 4},  {32829, FIELD(ShadowLevel), 3}};
  for (const auto& c : cases) {
    const Bytes before = BytesOf(Rp());
    observer.notices.clear();
    run(c.id);
    EXPECT_EQ(FieldValue<int32_t>(Rp(), c.field), c.value) << c.id;
    Bytes expected = before;
    std::memcpy(expected.data() + c.field.offset, &c.value, sizeof c.value);
    EXPECT_EQ(BytesOf(Rp()), expected) << c.id << " changed more than " << c.field.name;
    EXPECT_EQ(observer.notices, std::vector<DWORD>{SceneChange::kRenderingParam}) << c.id;
  }
  EXPECT_EQ(check(32882), 0);
  EXPECT_EQ(check(32888), 1);
  EXPECT_EQ(check(32950), 1);  // checked while the environment is off
  EXPECT_EQ(check(32813), 1);
  EXPECT_EQ(check(32817), 0);
  EXPECT_EQ(check(32829), 1);
  const std::string path = testing_support::MakeTempSubdir("menus") + "saved.kqv";
  ASSERT_EQ(scene->SaveFile(path, nullptr), 0);
  ref_pointer<TirvaneEngineAPI::IScene> opened = root->CreateScene(nullptr);
  bool noView = false;
  ASSERT_GE(opened->LoadFile(path, &noView), 0);
  const RenderingParam& back = opened->GetRenderingParam();
  EXPECT_EQ(back.ShadowsOn, 0);
  EXPECT_EQ(back.ShadowSmooth, 1);
  EXPECT_EQ(back.CloudShadowOn, 1);
  EXPECT_EQ(back.WindOn, 1);
  EXPECT_EQ(back.EnvironmentEnabled, 0);
  EXPECT_EQ(back.ShadowRes, 4);
  EXPECT_EQ(back.ShadowLevel, 3);
}

TEST_F(CategoryTableTest, TheDefaultTimeReadsTenAndStandsAtPosition4166) {
  CEnvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  Rp().SunTime = 10.0f;
  category.Refresh();
  CCategoryLinkSlider* time = category.FindLink(60801);
  EXPECT_EQ(time->GetLabel()->GetText(), "Time\xEF\xBC\x9A" "10.00");
  EXPECT_EQ(time->GetSlider()->GetPos(), 4166);
  // The fog's range shrinks as the scene grows.
  EXPECT_FLOAT_EQ(category.FindLink(60814)->GetFloatMax(), ComputeFogScale(scene->GetRadius()));
  EXPECT_FLOAT_EQ(ComputeFogScale(100.0f), 0.02f);
}

TEST_F(CategoryTableTest, AGroundHeightOutsideTheRangeIsRefusedAndACancelKeepsTheValue) {
  CEnvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  const auto [low, high] = CEnvCategoryCtrl::GroundHeightRange(*scene);
  Rp().GroundHeight = low;
  for (const std::optional<float> answer :
       {std::optional<float>(high + 1.0f), std::optional<float>(low - 0.5f), std::optional<float>(std::nanf("")),
        std::optional<float>()}) {
    typed = answer;
    messages.clear();
    observer.notices.clear();
    EXPECT_TRUE(category.OnCommand(60808, 0));
    EXPECT_EQ(Rp().GroundHeight, low);
    EXPECT_TRUE(observer.notices.empty());
    EXPECT_EQ(messages.size(), answer ? 1u : 0u);
  }
}

TEST_F(CategoryTableTest, ASkyImageThatDoesNotLoadIsReportedAndChangesNothing) {
  CEnvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  chosenFile = testing_support::MakeTempSubdir("sky") + "missing.jpg";
  const Bytes before = BytesOf(Rp());
  EXPECT_TRUE(category.OnCommand(60809, 0));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "File Error: Image Loading Fails");
  EXPECT_EQ(chosenFolder.substr(chosenFolder.size() - 4), "sky/");
  EXPECT_EQ(BytesOf(Rp()), before);
  // Cancel asks nothing further.
  chosenFile.clear();
  messages.clear();
  EXPECT_TRUE(category.OnCommand(60809, 0));
  EXPECT_TRUE(messages.empty());
}

TEST_F(CategoryTableTest, TheCategoriesFollowTheSceneThatIsOpenedNext) {
  CEnvCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  Rp().SunTime = 6.0f;
  category.Refresh();
  ref_pointer<TirvaneEngineAPI::IScene> first = scene;
  // Another scene is opened: the frame refreshes every category.
  scene = root->CreateScene(nullptr);
  bool noView = false;
  ASSERT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
  Rp().SunTime = 12.0f;
  category.Refresh();
  CCategoryLinkSlider* time = category.FindLink(60801);
  EXPECT_EQ(time->GetSlider()->GetPos(), 5000);
  EXPECT_EQ(time->GetLabel()->GetText(), "Time\xEF\xBC\x9A" "12.00");
  time->GetSlider()->SetPos(2500);
  category.OnCommand(60801, 0);
  EXPECT_FLOAT_EQ(Rp().SunTime, 6.0f);
  EXPECT_FLOAT_EQ(first->GetRenderingParam().SunTime, 6.0f);
  first->RemoveObserver(&observer);
}

TEST_F(CategoryTableTest, ColourButtonsAndPainterSlidersShowTheSceneNotTheLastChoice) {
  CEnvCategoryCtrl env(host);
  CEnvAdvCategoryCtrl adv(host);
  CEnv2CategoryCtrl sys(host);
  CFXCategoryCtrl2 fx2(host);
  CPaintCategoryCtrl paint(host);
  std::vector<CRibbonCategoryCtrl*> all{&env, &adv, &sys, &fx2, &paint};
  for (CRibbonCategoryCtrl* category : all) category->CreateCategory(nullptr);
  // The user picks red fog and moves the painter's count.
  static_cast<CRibbonColorButton*>(env.FindElement(60815))->SetColor(MakeColorRef(255, 0, 0));
  env.OnCommand(60815, 0);
  paint.FindSlider(paint.AdvancedPanel(), 60111)->SetPos(300);
  paint.OnCommand(60111, 0);
  ASSERT_EQ(scene->GetObjectPainter()->Params().count, 300);

  // Another scene, with its own colours and a painter of its own.
  scene = root->CreateScene(nullptr);
  bool noView = false;
  ASSERT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
  Rp().FogColor = PixelFloat(0.0f, 0.0f, 1.0f, 1.0f);
  Rp().AmbientColor = PixelFloat(0.2f, 0.4f, 0.6f, 1.0f);
  Rp().UnbakedColor = PixelFloat(-0.2f, 0.5f, 2.0f, 1.0f);
  Rp().StereoRightColor = PixelFloat(1.0f, 1.0f, 0.0f, 1.0f);
  for (CRibbonCategoryCtrl* category : all) category->Refresh();
  const auto color = [](CRibbonCategoryCtrl& category, UINT id) {
    return static_cast<CRibbonColorButton*>(category.FindElement(id))->GetColor();
  };
  EXPECT_EQ(color(env, 60815), MakeColorRef(0, 0, 255));
  EXPECT_EQ(color(adv, 60910), MakeColorRef(51, 102, 153));
  EXPECT_EQ(color(sys, 61010), MakeColorRef(0, 128, 255)) << "channels outside 0..1 show clamped";
  EXPECT_EQ(color(fx2, 60329), MakeColorRef(255, 255, 0));
  EXPECT_EQ(paint.FindSlider(paint.AdvancedPanel(), 60111)->GetPos(), 100);
  EXPECT_EQ(paint.FindSlider(paint.AdvancedPanel(), 60112)->GetPos(), 80);
  EXPECT_EQ(paint.AdvancedPanel()->FindByID(60122)->GetText(), "Number Objects:100");
}

TEST_F(CategoryTableTest, HdrGlareAndAmbientOcclusionControlsEachSetTheirField) {
  CFXCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  Rp().RenderFlags = RenderingParam::kFlagSSAO | RenderingParam::kFlagEnhanceEdge;
  const std::vector<Case> cases = {
      {60301, Act::kClick, 0, 0, "", FIELD(RenderFlags), [](auto& r) { return r.RenderFlags == 0x43u; },
       SceneChange::kRenderingParam},
      // "On" of ambient occlusion turns its bit off and keeps the edge bit.
      {60303, Act::kClick, 0, 0, "", FIELD(RenderFlags), [](auto& r) { return r.RenderFlags == 0x41u; },
       SceneChange::kRenderingParam},
      {60304, Act::kClick, 0, 0, "", FIELD(RenderFlags), [](auto& r) { return r.RenderFlags == 0x01u; },
       SceneChange::kRenderingParam},
      {60306, Act::kClick, 0, 0, "", FIELD(RenderFlags), [](auto& r) { return r.RenderFlags == 0x09u; },
       SceneChange::kRenderingParam},
      {60309, Act::kSlide, 2500, 0, "", FIELD(HDRBrightMiddle), [](auto& r) { return Near(r.HDRBrightMiddle, 0.5f); }},
      {60310, Act::kSlide, 10000, 0, "", FIELD(HDRBrightLimit), [](auto& r) { return Near(r.HDRBrightLimit, 2.0f); }},
      {60311, Act::kSlide, 0, 0, "", FIELD(HDRBrightOffset), [](auto& r) { return Near(r.HDRBrightOffset, 0.01f); }},
      {60313, Act::kSlide, 5000, 0, "", FIELD(HDRBloom1), [](auto& r) { return Near(r.HDRBloom1, 0.505f); }},
      {60314, Act::kSlide, 10000, 0, "", FIELD(HDRBloom2), [](auto& r) { return Near(r.HDRBloom2, 1.0f); }},
      {60312, Act::kSlide, 5000, 0, "", FIELD(HDRBlur), [](auto& r) { return Near(r.HDRBlur, 2.75f); }},
      {60315, Act::kSlide, 1, 0, "", FIELD(GlareIntensity), [](auto& r) { return Near(r.GlareIntensity, 0.00012999f); }},
      {60307, Act::kChoose, 0, 0, "Vertical Halos", FIELD(GlareType), [](auto& r) { return r.GlareType == 10; }},
      {60316, Act::kSlide, 10000, 0, "", FIELD(GlareFilter), [](auto& r) { return Near(r.GlareFilter, 3.0f); }},
      {60320, Act::kSlide, 3000, 0, "", FIELD(SSAOPower), [](auto& r) { return Near(r.SSAOPower, 0.3f); }},
      {60324, Act::kSlide, 5000, 0, "", FIELD(SSAORange), [](auto& r) { return Near(r.SSAORange, 2.0f); }},
      {60323, Act::kSlide, 9000, 0, "", FIELD(SSAOLimit), [](auto& r) { return Near(r.SSAOLimit, 0.9f); }},
  };
  RunTable(category, cases);
  // Small intensities read 0.00 with two decimals.
  EXPECT_EQ(category.FindLink(60315)->GetLabel()->GetText(), "Intensity\xEF\xBC\x9A" "0.00");
  EXPECT_EQ(Update(category, 60301).checked, 1);
  EXPECT_EQ(Update(category, 60303).checked, 0);
  EXPECT_EQ(Update(category, 60306).checked, 1);
}

TEST_F(CategoryTableTest, TheGlareComboShowsTheScenesTypeAndKeepsItsItemForOneNotOffered) {
  CFXCategoryCtrl category(host);
  Rp().GlareType = 6;
  category.CreateCategory(nullptr);
  CRibbonComboBox* combo = category.GlareCombo();
  EXPECT_EQ(combo->GetItem(combo->GetCurSel()), "Snow Cross");
  EXPECT_EQ(combo->GetItem(0), "Cheap Lens");
  EXPECT_EQ(combo->GetCount(), 7);
  Rp().GlareType = 0;
  Rp().RenderFlags = RenderingParam::kFlagSTAR;
  category.Refresh();
  EXPECT_EQ(combo->GetItem(combo->GetCurSel()), "Snow Cross");
  EXPECT_EQ(Update(category, 60306).checked, 1);
}

TEST_F(CategoryTableTest, DepthOfFieldGreyAndStereoControlsEachSetTheirField) {
  CFXCategoryCtrl2 category(host);
  category.CreateCategory(nullptr);
  Rp().RenderFlags = 0;
  Rp().StereoEyeDist = 0.25f;
  const std::vector<Case> cases = {
      {60305, Act::kClick, 0, 0, "", FIELD(RenderFlags), [](auto& r) { return r.RenderFlags == 0x04u; },
       SceneChange::kRenderingParam},
      {60318, Act::kSlide, 10000, 0, "", FIELD(DOFFocalDist), [](auto& r) { return Near(r.DOFFocalDist, 1.0f); }},
      {60319, Act::kSlide, 0, 0, "", FIELD(DOFFocalRange), [](auto& r) { return Near(r.DOFFocalRange, 0.00001f); }},
      {60317, Act::kSlide, 5000, 0, "", FIELD(DOFBlur), [](auto& r) { return Near(r.DOFBlur, 10.05f); }},
      {60331, Act::kClick, 0, 0, "", FIELD(RenderFlags), [](auto& r) { return r.RenderFlags == 0x84u; },
       SceneChange::kRenderingParam},
      {60332, Act::kColor, 0, MakeColorRef(0, 255, 0), "", FIELD(GreyColor),
       [](auto& r) { return Is(r.GreyColor, 0.0f, 1.0f, 0.0f, 1.0f); }},
      {60327, Act::kClick, 0, 0, "", FIELD(RenderFlags), [](auto& r) { return r.RenderFlags == 0xA4u; },
       SceneChange::kRenderingParam},
      {60325, Act::kSlide, 7500, 0, "", FIELD(StereoEyeDist), [](auto& r) { return Near(r.StereoEyeDist, 0.75f); }},
      {60328, Act::kColor, 0, MakeColorRef(0, 0, 255), "", FIELD(StereoLeftColor),
       [](auto& r) { return Is(r.StereoLeftColor, 0.0f, 0.0f, 1.0f, 1.0f); }},
      {60329, Act::kColor, 0, MakeColorRef(255, 255, 0), "", FIELD(StereoRightColor),
       [](auto& r) { return Is(r.StereoRightColor, 1.0f, 1.0f, 0.0f, 1.0f); }},
  };
  RunTable(category, cases);
  EXPECT_EQ(Update(category, 60305).checked, 1);
  EXPECT_EQ(Update(category, 60327).checked, 1);
  EXPECT_EQ(Update(category, 60331).checked, 1);
}

TEST_F(CategoryTableTest, StereoResetPutsTheEyesBackAndMovesTheSlider) {
  CFXCategoryCtrl2 category(host);
  category.CreateCategory(nullptr);
  Rp().StereoEyeDist = 0.25f;
  Rp().StereoLeftColor = PixelFloat(0.0f, 0.0f, 1.0f, 1.0f);
  observer.notices.clear();
  EXPECT_TRUE(category.OnCommand(60330, 0));
  // Any scene smaller than 1e8 gets the top of the range.
  EXPECT_FLOAT_EQ(Rp().StereoEyeDist, 1.0f);
  EXPECT_TRUE(Is(Rp().StereoLeftColor, 1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(Is(Rp().StereoRightColor, 0.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(category.FindLink(60325)->GetSlider()->GetPos(), 10000);
  EXPECT_TRUE(observer.notices.empty());
}

// An operation engine whose selection the test sets and that keeps the
// handles it is given.
class PaintOpera : public testing_support::OperaEngineStub {
 public:
  void AddObject(ref_pointer<OperateableObject> object) override { added.push_back(object); }
  SGNode* GetSelectedNode() override { return selected; }
  SGNode* selected = nullptr;
  std::vector<ref_pointer<OperateableObject>> added;
};

TEST_F(CategoryTableTest, StageSetControlsEachSetTheirPainterSetting) {
  PaintOpera opera;
  host.opera = [&opera]() -> TirvaneEngineAPI::IOperaEngine* { return &opera; };
  CPaintCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  CObjectPainter& painter = *scene->GetObjectPainter();
  CPaintParam& p = painter.Params();
  const struct {
    UINT id;
    int pos;  // -1: a click
    std::function<bool(const CPaintParam&)> holds;
  } cases[] = {
      {60111, 250, [](const CPaintParam& q) { return q.count == 250; }},
      {60112, 50, [](const CPaintParam& q) { return q.fScaleMin == 0.5f; }},
      {60113, 150, [](const CPaintParam& q) { return q.fScaleMax == 1.5f; }},
      {60123, -1, [](const CPaintParam& q) { return !q.bRandomScale; }},
      {60124, -1, [](const CPaintParam& q) { return !q.bRandomAlongLine; }},
      {60125, -1, [](const CPaintParam& q) { return q.bRandomRotation == 0; }},
      {60126, -1, [](const CPaintParam& q) { return !q.bDropToSurface; }},
  };
  const Bytes rendering = BytesOf(Rp());
  for (const auto& c : cases) {
    const CPaintParam before = p;
    if (c.pos >= 0) category.FindSlider(category.AdvancedPanel(), c.id)->SetPos(c.pos);
    EXPECT_TRUE(category.OnCommand(c.id, 0)) << c.id;
    EXPECT_TRUE(c.holds(p)) << c.id;
    // Everything else of the painter stays.
    CPaintParam expected = p;
    const int changes = (expected.count != before.count) + (expected.fScaleMin != before.fScaleMin) +
                        (expected.fScaleMax != before.fScaleMax) + (expected.bRandomScale != before.bRandomScale) +
                        (expected.bRandomAlongLine != before.bRandomAlongLine) +
                        (expected.bRandomRotation != before.bRandomRotation) +
                        (expected.bDropToSurface != before.bDropToSurface);
    EXPECT_EQ(changes, 1) << c.id;
    if (c.pos < 0) {
      EXPECT_EQ(Update(category, c.id).checked, 0) << c.id;
    }
  }
  EXPECT_EQ(BytesOf(Rp()), rendering) << "the stage set changes no rendering parameter";
  // The labels follow their sliders.
  EXPECT_EQ(category.AdvancedPanel()->FindByID(60122)->GetText(), "Number Objects:250");
  EXPECT_EQ(category.AdvancedPanel()->FindByID(60120)->GetText(), "Max Size:1.500000");
}

TEST_F(CategoryTableTest, TheTwoScaleSlidersKeepTheMinimumBelowTheMaximum) {
  CPaintCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  CPaintParam& p = scene->GetObjectPainter()->Params();
  CRibbonPanel* panel = category.AdvancedPanel();
  const auto slide = [&](UINT id, int pos) {
    category.FindSlider(panel, id)->SetPos(pos);
    category.OnCommand(id, 0);
  };
  p.fScaleMin = 0.8f;
  p.fScaleMax = 0.8f;
  slide(60112, 90);
  EXPECT_FLOAT_EQ(p.fScaleMin, 0.9f);
  EXPECT_FLOAT_EQ(p.fScaleMax, 0.9f);
  EXPECT_EQ(category.FindSlider(panel, 60113)->GetPos(), 90);
  EXPECT_EQ(panel->FindByID(60121)->GetText(), "Min Size:0.900000");
  EXPECT_EQ(panel->FindByID(60120)->GetText(), "Max Size:0.900000");
  // The position written to the other slider is truncated.
  slide(60113, 80);
  EXPECT_EQ(p.fScaleMin, p.fScaleMax);
  EXPECT_FLOAT_EQ(p.fScaleMin, 0.8f);
  EXPECT_EQ(category.FindSlider(panel, 60112)->GetPos(), 79);
  p.fScaleMin = 0.8f;
  p.fScaleMax = 1.0f;
  slide(60113, 50);
  EXPECT_FLOAT_EQ(p.fScaleMin, 0.5f);
  EXPECT_EQ(category.FindSlider(panel, 60112)->GetPos(), 50);
  EXPECT_EQ(panel->FindByID(60121)->GetText(), "Min Size:0.500000");
}

TEST_F(CategoryTableTest, MarksArePlacedClearedAndObjectsNeedASelection) {
  PaintOpera opera;
  host.opera = [&opera]() -> TirvaneEngineAPI::IOperaEngine* { return &opera; };
  CPaintCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  CObjectPainter& painter = *scene->GetObjectPainter();
  for (int i = 0; i < 3; ++i) category.OnCommand(60103, 0);
  EXPECT_EQ(painter.PathPoints().size(), 3u);
  EXPECT_EQ(painter.GetMode(), PaintLine);
  EXPECT_EQ(opera.added.size(), 3u) << "each point is placed in the view";
  category.OnCommand(60105, 0);
  EXPECT_TRUE(painter.PathPoints().empty());
  EXPECT_EQ(painter.GetMode(), PaintNone);
  // No selection, or the ground: a notice, and nothing is made.
  SGNode* ground = nullptr;
  for (SGNode* node : scene->GetAllNodes()) {
    if (scene->IsGround(node)) ground = node;
  }
  std::vector<SGNode*> selections{nullptr};
  if (ground) selections.push_back(ground);
  for (SGNode* selected : selections) {
    opera.selected = selected;
    messages.clear();
    const size_t children = scene->GetRoot()->Children().size();
    EXPECT_TRUE(category.OnCommand(60104, 0));
    EXPECT_TRUE(category.OnCommand(60106, 0));
    EXPECT_EQ(messages, (std::vector<std::string>{"Notice: Please select an object", "Notice: Please select an object"}));
    EXPECT_EQ(scene->GetRoot()->Children().size(), children);
  }
  // The model information commands are the frame's.
  EXPECT_FALSE(category.OnCommand(33015, 0));
  EXPECT_FALSE(category.OnCommand(33016, 0));
}

// "Aujust Object Center" on a group whose content lies off its pivot: the
// pivot goes to the content's bottom centre as one command, which undoes it.
TEST_F(CategoryTableTest, AujustObjectCenterIsOneStepThatUndoes) {
  class RecordingOpera : public PaintOpera {
   public:
    void PushCommand(TirvaneEngineAPI::IXCommand* command) override { pushed.push_back(command); }
    std::vector<ref_pointer<TirvaneEngineAPI::IXCommand>> pushed;
  } opera;
  host.opera = [&opera]() -> TirvaneEngineAPI::IOperaEngine* { return &opera; };
  CPaintCategoryCtrl category(host);
  category.CreateCategory(nullptr);
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (VERTEX3D v : {VERTEX3D(4, 4, 1), VERTEX3D(6, 4, 1), VERTEX3D(6, 6, 1)}) g->Vertices().push_back(v);
  for (int i = 0; i < 3; ++i) g->Normals().push_back(VERTEX3D(0, 0, 1));
  g->Indices() = {0, 1, 2};
  g->ReBuildBoundBox();
  ref_pointer<SGNode> group = new SGNode();
  group->AddChild(new SGRenderable(g.get(), nullptr));
  scene->GetRoot()->AddChild(group);
  opera.selected = group.get();
  EXPECT_TRUE(category.OnCommand(60106, 0));
  ASSERT_EQ(opera.pushed.size(), 1u);
  EXPECT_EQ(group->GetCompondMatrix().getTrans(), VERTEX3D(5, 5, 1));
  opera.pushed[0]->ReverseCommand();
  EXPECT_EQ(group->GetCompondMatrix().getTrans(), VERTEX3D(0, 0, 0));
  EXPECT_EQ(group->GetBoundingBox().Min(), VERTEX3D(4, 4, 1));
}

TEST_F(CategoryTableTest, WithoutASceneNothingIsClaimedOrChanged) {
  host.scene = [] { return static_cast<TirvaneEngineAPI::IScene*>(nullptr); };
  CEnvCategoryCtrl env(host);
  CEnvAdvCategoryCtrl adv(host);
  CEnv2CategoryCtrl sys(host);
  CFXCategoryCtrl fx(host);
  CFXCategoryCtrl2 fx2(host);
  CPaintCategoryCtrl paint(host);
  for (CRibbonCategoryCtrl* category : std::initializer_list<CRibbonCategoryCtrl*>{&env, &adv, &sys, &fx, &fx2, &paint}) {
    category->CreateCategory(nullptr);
    for (UINT id : category->CommandIds()) {
      EXPECT_FALSE(category->OnCommand(id, 0)) << id;
      CCmdUI ui(id);
      EXPECT_FALSE(category->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    }
    // The links stay unbound: the labels show their names alone.
    for (const auto& link : category->Links()) EXPECT_EQ(link->GetLabel()->GetText(), link->GetName());
  }
}

}  // namespace
