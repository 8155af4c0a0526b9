// The parameter categories in the program, with input sent through the X
// server (xdotool): the sample is shown, the "Time" slider of "Basic
// Environment" is moved with the mouse to an hour before sunrise, and the
// view's picture afterwards shows the night: the sky and the sunlit walls
// dark, where the late morning before showed them bright.
//
// The water: the ground the view shows most of is made water, the "Power"
// slider of "Shadow Water Lightness" is dragged down to calm water, the
// light on the water changes (the lamp's highlight gathers on the flat
// surface), and one Ctrl+Z gives the whole drag back: the power, its label
// and the view's picture; Ctrl+Y takes it again.
//
// The camera's near/far ratio of "Other Params" dragged to the start of its
// slider still shows the house (a ratio of 0 would put the near plane on the
// eye, and the view would show nothing).
//
// The grey level: the "Gray" slider dragged to its start turns the view
// grey, and one Ctrl+Z gives the colours back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/IRenderableInstance.h"
#include "api/IWaterSurfaceMan.h"
#include "api/IScene.h"
#include "app/TirSoftApp.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftView.h"
#include "app/frame/MainFrame.h"
#include "app/core/TirSoftDoc.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/SGTypes.h"
#include "foundation/params/RenderingParam.h"
#include "foundation/params/WaterGenParam.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/MessageBox.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/nodes/SGNode.h"
#include "app/ProgramTestFixture.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using testing_support::WindowPicture;

class CategoriesProgramTest : public ProgramTestFixture {
 protected:
  CategoriesProgramTest() : ProgramTestFixture("categories-program") {}
  RenderingParam& Rp() { return app->GetScene()->GetRenderingParam(); }
  // The view's picture after some frames.
  WindowPicture ViewPicture(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(2));
    const unsigned long window = frame->GetView()->GetEngineWindow()->window;
    testing_support::WindowColours(display, window, dir + name);
    return testing_support::ReadWindowPicture(display, window);
  }
  // The number of distinct colours of a picture (a blank one has one).
  static size_t Colours(const WindowPicture& p) {
    std::vector<uint32_t> sorted = p.pixels;
    std::sort(sorted.begin(), sorted.end());
    return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  }
  // The share of pixels whose colour changed by more than a few levels.
  static double ChangedShare(const WindowPicture& a, const WindowPicture& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      int most = 0;
      for (int shift : {0, 8, 16}) {
        most = std::max(most, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
      }
      changed += most > 8 ? 1 : 0;
    }
    return static_cast<double>(changed) / static_cast<double>(a.pixels.size());
  }

};

TEST_F(CategoriesProgramTest, MovingTheSunsTimeSliderRedrawsTheViewUnderTheNewSun) {
  wxRibbonBar* bar = frame->GetRibbonBar();
  wxRibbonPage* environment = Category("Basic Environment");
  ASSERT_NE(environment, nullptr) << "no \"Basic Environment\" category";
  EXPECT_NE(Category("Shadow Water Lightness"), nullptr);
  EXPECT_NE(Category("Other Params"), nullptr);
  bar->SetActivePage(environment);
  Pump([] { return false; }, std::chrono::seconds(1));
  auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider60801", environment));
  ASSERT_NE(slider, nullptr);
  Pump([slider] { return slider->IsShownOnScreen(); }, std::chrono::seconds(5));
  ASSERT_TRUE(slider->IsShownOnScreen()) << "the slider is hidden";
  Rp().SunTime = 10.0f;
  app->GetScene()->Notify(0x80);
  const WindowPicture before = ViewPicture("0-ten.ppm");
  ASSERT_GT(Colours(before), 50u) << "the view is blank";

  // A click near the slider's start puts the thumb there: before sunrise;
  // the view is drawn anew.
  const wxRect rect = slider->GetScreenRect();
  const wxPoint at{rect.x + rect.width / 5, rect.y + rect.height / 2};
  std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "sleep", "0.3",
                                    "click", "1"};
  ASSERT_TRUE(Drive(chain, [this] { return Rp().SunTime < 9.0f; })) << "the time is still " << Rp().SunTime;
  // The label shows the time the slider set.
  const auto* label = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByLabel(
      wxString::FromUTF8("Time\xEF\xBC\x9A") + wxString::Format("%1.2f", Rp().SunTime), environment));
  EXPECT_NE(label, nullptr) << "the label does not show " << Rp().SunTime;
  const WindowPicture after = ViewPicture("1-night.ppm");
  testing_support::WindowColours(display, DefaultRootWindow(display), dir + "2-screen.ppm");
  ASSERT_GT(Colours(after), 50u) << "the view is blank";
  EXPECT_GT(ChangedShare(before, after), 0.05) << "the view did not follow the sun";
  // The sky (the top rows) goes dark without the sun.
  const auto skyBrightness = [](const WindowPicture& p) {
    double sum = 0;
    const int rows = std::max(1, p.height / 10);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint32_t c = p.pixels[static_cast<size_t>(y) * p.width + x];
        sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
      }
    return sum / (3.0 * rows * p.width);
  };
  EXPECT_LT(Rp().SunTime, 5.0f);
  EXPECT_LT(skyBrightness(after), 0.5 * skyBrightness(before)) << "the sky stayed bright";
}

TEST_F(CategoriesProgramTest, TickingGreyModeDrawsTheHouseInGrey) {
  wxRibbonBar* bar = frame->GetRibbonBar();
  // The second "Special Effects" category holds the grey mode.
  wxRibbonPage* effects = nullptr;
  wxCheckBox* grey = nullptr;
  for (size_t i = 0; i < bar->GetPageCount() && !grey; ++i) {
    grey = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("check60331", bar->GetPage(i)));
    if (grey) effects = bar->GetPage(i);
  }
  ASSERT_NE(grey, nullptr) << "no grey mode switch";
  EXPECT_EQ(effects->GetLabel(), "Special Effects");
  bar->SetActivePage(effects);
  Pump([grey] { return grey->IsShownOnScreen(); }, std::chrono::seconds(5));
  ASSERT_TRUE(grey->IsShownOnScreen());
  Rp().SetGreyEnable(false);
  app->GetScene()->Notify(0x80);
  const WindowPicture before = ViewPicture("0-colour.ppm");
  ASSERT_GT(Colours(before), 50u) << "the view is blank";

  const wxRect rect = grey->GetScreenRect();
  const wxPoint at{rect.x + 8, rect.y + rect.height / 2};
  std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "sleep", "0.3",
                                    "click", "1"};
  ASSERT_TRUE(Drive(chain, [this] { return Rp().IsGreyEnable(); })) << "grey mode stayed off";
  EXPECT_TRUE(grey->GetValue()) << "the box shows no tick";
  const WindowPicture after = ViewPicture("1-grey.ppm");
  ASSERT_GT(Colours(after), 20u) << "the view is blank";
  EXPECT_GT(ChangedShare(before, after), 0.05) << "the view did not change";
  // The coloured surfaces (the red roof and walls) lose their colour; the
  // share of strongly coloured pixels falls.
  const auto coloured = [](const WindowPicture& p) {
    size_t n = 0;
    for (uint32_t c : p.pixels) {
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      n += std::max({r, g, b}) - std::min({r, g, b}) > 60 ? 1 : 0;
    }
    return static_cast<double>(n) / static_cast<double>(std::max<size_t>(1, p.pixels.size()));
  };
  EXPECT_LT(coloured(after), 0.5 * coloured(before)) << "the house kept its colours";
}

TEST_F(CategoriesProgramTest, TheEnvironmentMenuSwitchesTheSunShadowAndTicksIt) {
  wxRibbonPage* environment = Category("Basic Environment");
  ASSERT_NE(environment, nullptr);
  frame->GetRibbonBar()->SetActivePage(environment);
  auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("button60804", environment));
  ASSERT_NE(button, nullptr) << "no \"Environment\" menu button";
  Pump([button] { return button->IsShownOnScreen(); }, std::chrono::seconds(5));
  Rp().ShadowsOn = 1;
  app->GetScene()->Notify(0x80);
  const WindowPicture before = ViewPicture("0-shadow.ppm");

  // The button opens its menu; its first item is "Sun Shadow".
  const wxRect rect = button->GetScreenRect();
  std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(rect.x + rect.width / 2),
                                    std::to_string(rect.y + rect.height / 2), "sleep", "0.3", "click", "1", "sleep",
                                    "1.5", "key", "--delay", "150", "Down", "Return"};
  ASSERT_TRUE(Drive(chain, [this] { return Rp().ShadowsOn == 0; })) << "the sun shadow stayed on";
  EXPECT_EQ(frame->UpdateCommand(32882).checked, 0);
  const WindowPicture after = ViewPicture("1-no-shadow.ppm");
  EXPECT_GT(ChangedShare(before, after), 0.01) << "the house's shadow stayed";
  // The menu shows the tick of the field when it opens again.
  Rp().ShadowsOn = 1;
  EXPECT_EQ(frame->UpdateCommand(32882).checked, 1);
}

TEST_F(CategoriesProgramTest, DraggingTheWaterPowerDownCalmsTheWaterAndCtrlZGivesItBack) {
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  // The material the view shows most of becomes water (opaque, so that the
  // waves show in its shading); the clock stands, so that the water holds
  // still between two pictures.
  const wxSize size = frame->GetView()->GetClientSize();
  std::vector<std::pair<SGAdvanceMaterial*, int>> seen;
  for (int gy = 1; gy < 16; ++gy)
    for (int gx = 1; gx < 16; ++gx) {
      SGHit hit;
      if (!scene->PickAtScreen(size.x * gx / 16, size.y * gy / 16, &hit, app->GetViewer(), true, -1.0f) ||
          !hit.m_pInstance || !hit.m_pInstance->GetRenderable())
        continue;
      SGAdvanceMaterial* m = hit.m_pInstance->GetRenderable()->Material().get();
      if (!m || (m->m_FeatureMask & MaterialFeature::kTransparent)) continue;
      auto it = std::find_if(seen.begin(), seen.end(), [m](const auto& e) { return e.first == m; });
      if (it == seen.end()) {
        seen.push_back({m, 1});
      } else {
        ++it->second;
      }
    }
  ASSERT_FALSE(seen.empty()) << "the view shows nothing";
  SGAdvanceMaterial* pool =
      std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  pool->m_FeatureMask = (pool->m_FeatureMask & ~MaterialFeature::kDiffuseTexture) | MaterialFeature::kWater | MaterialFeature::kSpecular;
  const float blue[4] = {0.1f, 0.3f, 0.45f, 1.0f};
  std::copy(blue, blue + 4, pool->m_Color);
  pool->m_SpecularColor = PixelFloat(1, 1, 1, 1);
  pool->m_Shininess = 16.0f;
  scene->Notify(SceneChange::kMaterialChanged);
  Rp().AnimationSpeed = 0.0f;
  scene->Notify(SceneChange::kRenderingParam);
  WaterGenParam& water = scene->GetWaterSurfaceMan()->GetGenParam();
  ASSERT_FLOAT_EQ(water.m_Amplitude, 1.9f);
  // The ground's texture repeats only every 40 m: waves of the highest base
  // frequency show on it.
  water.m_Frequency = 100;

  wxRibbonPage* page = Category("Shadow Water Lightness");
  ASSERT_NE(page, nullptr);
  frame->GetRibbonBar()->SetActivePage(page);
  auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider60920", page));
  ASSERT_NE(slider, nullptr) << "no water \"Power\" slider";
  const wxRect rect = SettledScreenRect(slider);
  ASSERT_FALSE(rect.IsEmpty()) << "the slider is not on the screen";
  EXPECT_TRUE(slider->IsEnabled());
  const WindowPicture before = ViewPicture("3-water.ppm");
  ASSERT_GT(Colours(before), 50u) << "the view is blank";

  // Pressed at the middle, dragged to the start and released there: one
  // drag of the thumb to calm water.
  const int y = rect.y + rect.height / 2;
  std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(rect.x + rect.width / 2), std::to_string(y),
                                    "sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
  for (int x : {rect.x + rect.width * 3 / 8, rect.x + rect.width / 4, rect.x + rect.width / 8, rect.x - 10})
    chain.insert(chain.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.3"});
  chain.insert(chain.end(), {"mouseup", "1"});
  ASSERT_TRUE(Drive(chain, [&] { return water.m_Amplitude < 0.05f; })) << "the power is " << water.m_Amplitude;
  const WindowPicture calm = ViewPicture("4-calm.ppm");
  EXPECT_GT(ChangedShare(before, calm), 0.02) << "the water did not calm";

  // One Ctrl+Z undoes the whole drag; the slider's label follows.
  ASSERT_TRUE(Drive({"key", "--delay", "150", "ctrl+z"}, [&] { return water.m_Amplitude == 1.9f; }))
      << "Ctrl+Z left the power at " << water.m_Amplitude;
  const WindowPicture undone = ViewPicture("5-undone.ppm");
  testing_support::WindowColours(display, DefaultRootWindow(display), dir + "6-screen.ppm");
  EXPECT_NE(wxWindow::FindWindowByLabel(wxString::FromUTF8("Power\xEF\xBC\x9A" "1.90"), page), nullptr)
      << "the label does not show the power given back";
  // The clock stands: the water given back looks as it did.
  EXPECT_LT(ChangedShare(before, undone), 0.005) << "the water did not come back";
  // Ctrl+Y takes the drag again.
  EXPECT_TRUE(Drive({"key", "--delay", "150", "ctrl+y"}, [&] { return water.m_Amplitude < 0.05f; }))
      << "Ctrl+Y left the power at " << water.m_Amplitude;
}

TEST_F(CategoriesProgramTest, DraggingTheNearFarRatioToItsStartKeepsTheHouseInView) {
  wxRibbonPage* page = Category("Other Params");
  ASSERT_NE(page, nullptr);
  frame->GetRibbonBar()->SetActivePage(page);
  auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider61007", page));
  ASSERT_NE(slider, nullptr) << "no \"Near Far Ratio\" slider";
  const wxRect rect = SettledScreenRect(slider);
  ASSERT_FALSE(rect.IsEmpty()) << "the slider is not on the screen";
  const WindowPicture before = ViewPicture("7-near-far.ppm");
  ASSERT_GT(Colours(before), 500u) << "the view is blank";

  // Pressed on the thumb, dragged past the slider's start and released.
  const int y = rect.y + rect.height / 2;
  const int thumb = rect.x + std::max(4, rect.width * slider->GetValue() / std::max(1, slider->GetMax()));
  std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(thumb), std::to_string(y),
                                    "sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
  for (int x : {thumb - 5, rect.x + 2, rect.x - 20})
    chain.insert(chain.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.3"});
  chain.insert(chain.end(), {"mouseup", "1"});
  ASSERT_TRUE(Drive(chain, [&] { return slider->GetValue() == 0 && Rp().NearFarRatio < 1e-5f; }))
      << "the slider stands at " << slider->GetValue() << ", the ratio is " << Rp().NearFarRatio;
  EXPECT_GT(Rp().NearFarRatio, 0.0f) << "the near plane sits on the eye";
  const WindowPicture after = ViewPicture("8-nearest.ppm");
  EXPECT_GT(Colours(after), Colours(before) / 2) << "the view lost the house: " << dir << "8-nearest.ppm";
  EXPECT_LT(ChangedShare(before, after), 0.2) << dir << "7-near-far.ppm and 8-nearest.ppm";
}

// The "Gray" slider dragged from its middle (gamma 1, the picture as drawn)
// to its start sets the lowest gamma and darkens the view; one Ctrl+Z gives
// the picture back.
TEST_F(CategoriesProgramTest, DraggingTheGraySliderToItsStartDarkensTheViewAndCtrlZGivesThePictureBack) {
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  // The clock stands, so that two pictures of the same settings agree.
  Rp().AnimationSpeed = 0.0f;
  Rp().GrayLevel = 1.0f;
  scene->Notify(SceneChange::kRenderingParam);
  wxRibbonPage* environment = Category("Basic Environment");
  ASSERT_NE(environment, nullptr);
  frame->GetRibbonBar()->SetActivePage(environment);
  auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider60803", environment));
  ASSERT_NE(slider, nullptr) << "no \"Gray\" slider";
  const wxRect rect = SettledScreenRect(slider);
  ASSERT_FALSE(rect.IsEmpty()) << "the slider is not on the screen";
  EXPECT_TRUE(slider->IsEnabled()) << "the slider is disabled";
  const WindowPicture before = ViewPicture("7-colour.ppm");
  ASSERT_GT(Colours(before), 50u) << "the view is blank";
  // The share of pixels whose channels differ by more than a few levels.
  const auto coloured = [](const WindowPicture& p) {
    size_t n = 0;
    for (uint32_t c : p.pixels) {
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      n += std::max({r, g, b}) - std::min({r, g, b}) > 12 ? 1 : 0;
    }
    return static_cast<double>(n) / static_cast<double>(std::max<size_t>(1, p.pixels.size()));
  };
  ASSERT_GT(coloured(before), 0.1) << "the sample shows no colours";

  const int y = rect.y + rect.height / 2;
  std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(rect.x + rect.width / 2), std::to_string(y),
                                    "sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
  for (int x : {rect.x + rect.width * 3 / 8, rect.x + rect.width / 4, rect.x + rect.width / 8, rect.x - 10})
    chain.insert(chain.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.3"});
  chain.insert(chain.end(), {"mouseup", "1"});
  ASSERT_TRUE(Drive(chain, [this] { return Rp().GrayLevel == 0.0f; })) << "the grey level is " << Rp().GrayLevel;
  EXPECT_NE(wxWindow::FindWindowByLabel(wxString::FromUTF8("Gray\xEF\xBC\x9A" "0.00"), environment), nullptr)
      << "the label does not show the grey level";
  const WindowPicture dark = ViewPicture("8-dark.ppm");
  ASSERT_GT(Colours(dark), 20u) << "the view is blank";
  // Each channel raised to the 10th power: all but the brightest pixels fall
  // to half or less (what is drawn over the scene, the edit mode's markers,
  // keeps its colours).
  EXPECT_GT(testing_support::DarkenedShare(before, dark), 0.6) << "the view was not darkened: " << dir << "8-dark.ppm";

  ASSERT_TRUE(Drive({"key", "--delay", "150", "ctrl+z"}, [this] { return Rp().GrayLevel == 1.0f; }))
      << "Ctrl+Z left the grey level at " << Rp().GrayLevel;
  const WindowPicture undone = ViewPicture("9-undone.ppm");
  testing_support::WindowColours(display, DefaultRootWindow(display), dir + "10-screen.ppm");
  EXPECT_NE(wxWindow::FindWindowByLabel(wxString::FromUTF8("Gray\xEF\xBC\x9A" "1.00"), environment), nullptr)
      << "the label does not show the grey level given back";
  EXPECT_LT(ChangedShare(before, undone), 0.005) << "the picture did not come back";
}

// "Gray" dragged to its start and "Texture Detail" to its end, the scene
// saved; another scene opened shows its own values in both controls; the
// saved scene opened again has both values back, in the controls, in the
// textures' sampling and in the picture (dark, as before the save).
TEST_F(CategoriesProgramTest, TheGreyLevelAndTextureDetailAreSavedAndTheControlsFollowTheOpenScene) {
  Rp().AnimationSpeed = 0.0f;
  app->GetScene()->Notify(SceneChange::kRenderingParam);
  wxRibbonBar* bar = frame->GetRibbonBar();
  wxRibbonPage* environment = Category("Basic Environment");
  wxRibbonPage* system = Category("Other Params");
  ASSERT_NE(environment, nullptr);
  ASSERT_NE(system, nullptr);
  // Pressed in the slider's middle, dragged past one end and released.
  const auto drag = [&](wxRibbonPage* page, const char* name, bool toEnd, const std::function<bool()>& done) {
    bar->SetActivePage(page);
    auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName(name, page));
    if (!slider) return false;
    const wxRect rect = SettledScreenRect(slider);
    if (rect.IsEmpty() || !slider->IsEnabled()) return false;
    const int y = rect.y + rect.height / 2, step = rect.width / 8 * (toEnd ? 1 : -1);
    const int middle = rect.x + rect.width / 2;
    std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(middle), std::to_string(y),
                                      "sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
    for (int x : {middle + step, middle + 2 * step, middle + 3 * step, toEnd ? rect.GetRight() + 10 : rect.x - 10})
      chain.insert(chain.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.3"});
    chain.insert(chain.end(), {"mouseup", "1"});
    return Drive(chain, done);
  };
  const auto label = [](wxRibbonPage* page, const char* text) {
    return wxWindow::FindWindowByLabel(wxString::FromUTF8(text), page) != nullptr;
  };
  const auto lodBias = [this] {
    auto* data = dynamic_cast<SceneData*>(app->GetScene());
    return data ? data->GetTextureManager()->GetSampling().lodBias : -100.0f;
  };
  ASSERT_TRUE(drag(system, "slider61008", true, [this] { return Rp().TextureDetail == 10.0f; }))
      << "the texture detail is " << Rp().TextureDetail;
  EXPECT_FLOAT_EQ(lodBias(), -1.0f) << "the textures do not follow the detail";
  const WindowPicture drawn = ViewPicture("10-gamma-1.ppm");
  ASSERT_TRUE(drag(environment, "slider60803", false, [this] { return Rp().GrayLevel == 0.0f; }))
      << "the grey level is " << Rp().GrayLevel;
  const WindowPicture saved = ViewPicture("11-saved.ppm");
  EXPECT_GT(testing_support::DarkenedShare(drawn, saved), 0.6) << "the view was not darkened: " << dir << "11-saved.ppm";
  const std::string path = dir + "grey.kqv";
  ASSERT_TRUE(app->GetDocument()->OnSaveDocument(path));

  // Another scene: the controls show its values.
  testing_support::MessageBoxRecorder yes(IDYES);  // replace the open scene
  ASSERT_TRUE(app->GetDocument()->OnOpenDocument(TIRVANE_SAMPLE_SCENE));
  Pump([this] { return app->GetScene() && app->GetScene()->HasRenderables(); });
  EXPECT_EQ(Rp().GrayLevel, 1.0f);
  EXPECT_EQ(Rp().TextureDetail, 4.0f);
  EXPECT_TRUE(label(environment, "Gray\xEF\xBC\x9A" "1.00")) << "the grey label stayed with the saved scene";
  EXPECT_TRUE(label(system, "Texture Detail\xEF\xBC\x9A" "4.00")) << "the detail label stayed with the saved scene";
  EXPECT_NEAR(dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider60803", environment))->GetValue(), 5000, 1);
  EXPECT_NEAR(dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider61008", system))->GetValue(), 4000, 1);
  EXPECT_FLOAT_EQ(lodBias(), 0.0f);

  // The saved scene again.
  ASSERT_TRUE(app->GetDocument()->OnOpenDocument(path));
  Pump([this] { return app->GetScene() && app->GetScene()->HasRenderables(); });
  Rp().AnimationSpeed = 0.0f;
  EXPECT_EQ(Rp().GrayLevel, 0.0f);
  EXPECT_EQ(Rp().TextureDetail, 10.0f);
  EXPECT_TRUE(label(environment, "Gray\xEF\xBC\x9A" "0.00"));
  EXPECT_TRUE(label(system, "Texture Detail\xEF\xBC\x9A" "10.00"));
  EXPECT_FLOAT_EQ(lodBias(), -1.0f) << "the reopened scene's textures lost the detail";
  const WindowPicture reopened = ViewPicture("12-reopened.ppm");
  EXPECT_GT(testing_support::DarkenedShare(drawn, reopened), 0.6) << "the reopened scene is not dark";
  EXPECT_LT(ChangedShare(saved, reopened), 0.02) << dir << "11-saved.ppm and 12-reopened.ppm";
}

}  // namespace
