// The material pane under a private X server, on a small scene: a selection
// makes its material current and shows the pages; every control of the
// editor writes the field it stands for as one undoable change (undo gives
// the value back); the texture picker fills a slot and shows a damaged
// picture as a placeholder with its reason; a preset applies its template
// and undo takes it back.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cmath>
#include <fstream>

#include "app/materials/MaterialActions.h"
#include "app/materials/MaterialEditor.h"
#include "app/materials/MaterialPane.h"
#include "app/materials/MaterialPresets.h"
#include "app/materials/ResourceBrowser.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/MemManager.h"
#include "foundation/core/SGTypes.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"
#include "viewer/editing/EditingTestSupport.h"

#ifdef TIRVANE_SANITIZED
#include "app/ToolkitLeaks.h"
#endif

namespace {

using namespace editing_test;
namespace Id = MaterialEditIds;

EditingScene* g_Scene = nullptr;
MaterialContext TestContext() {
  return g_Scene ? MaterialContext{g_Scene->scene.get(), g_Scene->viewer.get(), &g_Scene->Engine()} : MaterialContext{};
}

class MaterialPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK starts once per process; CTest runs every test in a process of
    // its own.
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    testing_support::XvfbServer& server = testing_support::WxTestSession::Server();
#ifdef TIRVANE_SANITIZED
    KeepGLDriverLoaded();
#endif
    setenv("DISPLAY", server.DisplayName().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    static char name[] = "tirvane";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv));
    entered = true;
    loop = new wxEventLoop();
    activator = new wxEventLoopActivator(loop);
    scene = std::make_unique<EditingScene>(std::vector<std::string>{"A", "B", "C"}, new ScriptedViewer(TopDownRay));
    g_Scene = scene.get();
    MaterialActions::SetAsk([this](const std::string& text) {
      asked.push_back(text);
      return false;
    });
    frame = new wxFrame(nullptr, wxID_ANY, "materials", wxDefaultPosition, wxSize(320, 760));
    pane = new CMaterial(frame, TestContext);
    frame->Show();
    Pump();
  }
  void TearDown() override {
    MaterialActions::SetAsk(nullptr);
    CurrentMaterial() = nullptr;
    if (frame) frame->Destroy();
    if (loop) Pump();
    g_Scene = nullptr;
    scene.reset();
    delete activator;
    delete loop;
    if (entered) wxEntryCleanup();
  }
  void Pump(int turns = 10) {
    for (int i = 0; i < turns; ++i) {
      loop->YieldFor(wxEVT_CATEGORY_ALL);
      wxTheApp->ProcessPendingEvents();
    }
  }
  // The scene's notification as the program hands it to the pane.
  void Notify(unsigned long flags) { pane->OnChange(flags); }
  wxWindow* Control(int id) { return pane->Editor().FindWindow(id); }
  void Release(int id, int position) {
    auto* slider = dynamic_cast<wxSlider*>(Control(id));
    ASSERT_NE(slider, nullptr) << id;
    slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, id, position, slider->GetWindowStyle() & wxSL_VERTICAL ? wxVERTICAL : wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }
  void Press(int id) {
    wxWindow* window = Control(id);
    ASSERT_NE(window, nullptr) << id;
    wxEventType type = wxEVT_BUTTON;
    if (dynamic_cast<wxCheckBox*>(window)) type = wxEVT_CHECKBOX;
    if (auto* radio = dynamic_cast<wxRadioButton*>(window)) {
      type = wxEVT_RADIOBUTTON;
      radio->SetValue(true);
    }
    wxCommandEvent event(type, id);
    event.SetEventObject(window);
    if (type == wxEVT_CHECKBOX) event.SetInt(1);
    window->GetEventHandler()->ProcessEvent(event);
  }
  bool entered = false;
  wxEventLoop* loop = nullptr;
  wxEventLoopActivator* activator = nullptr;
  wxFrame* frame = nullptr;
  CMaterial* pane = nullptr;
  // The textures' pixel stores page through it.
  CMemManager memory{testing_support::MakeTempSubdir("materialpane")};
  std::unique_ptr<EditingScene> scene;
  std::vector<std::string> asked;
};

float Bright(const float* c) { return (c[0] + c[1] + c[2]) / 3.0f; }

}  // namespace

TEST_F(MaterialPaneTest, EachControlSetsItsFieldAndUndoGivesItBack) {
  // A full reset leaves only the list; a selection makes its material
  // current and shows the pages.
  Notify(SceneChange::kAll);
  EXPECT_FALSE(pane->Tabs()->IsShown());
  EXPECT_FALSE(pane->Editor().IsEnabled());
  SGAdvanceMaterial* m = scene->material.get();
  m->m_Name = "house.kmz:walls:plaster";
  scene->Select({"A"});
  Notify(SceneChange::kSelection);
  Notify(SceneChange::kMaterialDetail);
  ASSERT_EQ(CurrentMaterial().get(), m);
  ASSERT_EQ(pane->Selection().ItemCount(), 1);
  EXPECT_EQ(pane->Selection().ToolTipOf(0), ":plaster");
  EXPECT_TRUE(pane->Tabs()->IsShown());
  EXPECT_TRUE(pane->Editor().IsEnabled());

  m->m_Color[0] = 0.8f, m->m_Color[1] = 0.6f, m->m_Color[2] = 0.4f, m->m_Color[3] = 1.0f;
  m->m_SpecularColor = PixelFloat(0.6f, 0.6f, 0.6f, 1.0f);
  m->m_SelfIllumColor[0] = m->m_SelfIllumColor[1] = m->m_SelfIllumColor[2] = 0.5f;
  m->m_SelfIllumIntensity = 1.0f;
  // A diffuse picture, from which the bump template makes its normal map.
  ref_pointer<SGTextureImage> picture = new SGTextureImage(true);
  picture->GetTextureMap()->AllocByInternalFormat(0x8058 /* GL_RGBA8 */, 16, 16);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) picture->GetTextureMap()->SetFloatData(r, c, PixelFloat((r + c) % 3 * 0.4f, 0.5f, 0.2f, 1));
  picture->SetName("house.kmz:brick.png");
  m->SetComponentTex(picture.get(), MaterialFeature::kDiffuseTexture);
  Notify(SceneChange::kMaterialChanged);

  pane->Editor().SetColourChooser([](wxWindow*, const PixelFloat&) { return PixelFloat(1.0f, 0.0f, 0.0f, 1.0f); });
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<float()> field;
    float expected;
  };
  const std::vector<Case> cases = {
      {"shininess 1234", [&] { Release(Id::kShininess, 120); }, [m] { return m->m_Shininess; }, 120.0f},
      {"power 1241", [&] { Release(Id::kPower, 2500); }, [m] { return m->m_SelfIllumIntensity; }, 2.5f},
      {"opacity 1245", [&] { Release(Id::kOpacity, 40); }, [m] { return m->m_Color[3]; }, 0.4f},
      {"transparent bit with 1245", [&] { Release(Id::kOpacity, 40); },
       [m] { return float(m->m_FeatureMask & MaterialFeature::kTransparent); }, float(MaterialFeature::kTransparent)},
      {"Fresnel Ns 1235", [&] { Release(Id::kFresnelNs, 150); }, [m] { return m->m_Fresnel.x; }, 1.5f},
      {"Fresnel Pow 1236", [&] { Release(Id::kFresnelPow, 300); }, [m] { return m->m_Fresnel.y; }, 3.0f},
      {"Fresnel limit 1239", [&] { Release(Id::kFresnelLimit, 999); }, [m] { return m->m_Fresnel.z; }, 0.999f},
      {"diffuse brightness 1302", [&] { Release(Id::kDiffuseBrightness, 500); }, [m] { return Bright(m->m_Color); }, 0.5f},
      {"specular brightness 1300", [&] { Release(Id::kSpecularBrightness, 800); },
       [m] { return m->m_SpecularColor.r; }, 0.2f},
      {"self-illumination brightness 1301", [&] { Release(Id::kSelfIllumBrightness, 900); },
       [m] { return Bright(m->m_SelfIllumColor); }, 0.1f},
      {"bump strength 1246", [&] { Release(Id::kBump, 500); }, [m] { return m->m_BumpStrength; }, 0.5f},
      {"diffuse colour 1211", [&] { Press(Id::kDiffuseColour); }, [m] { return m->m_Color[1] + m->m_Color[2]; }, 0.0f},
      {"specular colour 1233", [&] { Press(Id::kSpecularColour); }, [m] { return m->m_SpecularColor.r; }, 1.0f},
      {"self-illumination colour 1212", [&] { Press(Id::kSelfIllumColour); }, [m] { return m->m_SelfIllumColor[0]; }, 1.0f},
      {"water 1238", [&] { Press(Id::kWater); }, [m] { return float(m->m_FeatureMask & MaterialFeature::kWater); },
       float(MaterialFeature::kWater)},
      {"box probe 1267", [&] { Press(Id::kBoxProbe); },
       [m] { return float(m->m_FeatureMask & MaterialFeature::kEnvReflection); }, float(MaterialFeature::kEnvReflection)},
      {"plane probe 1268", [&] { Press(Id::kPlaneProbe); },
       [m] { return float(m->m_FeatureMask & MaterialFeature::kPlaneReflection); }, float(MaterialFeature::kPlaneReflection)},
      {"bump mode 1242",
       [&] {
         auto* choice = dynamic_cast<wxChoice*>(Control(Id::kBumpMode));
         choice->SetSelection(2);
         wxCommandEvent event(wxEVT_CHOICE, Id::kBumpMode);
         event.SetInt(2);
         event.SetEventObject(choice);
         choice->GetEventHandler()->ProcessEvent(event);
       },
       [m] { return float(m->m_BumpMode); }, 2.0f},
      {"power text 1240", [&] { dynamic_cast<wxTextCtrl*>(Control(Id::kPowerText))->SetValue("3.5"); },
       [m] { return m->m_SelfIllumIntensity; }, 3.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notify(SceneChange::kMaterialChanged);  // the controls show the material
    const float before = c.field();
    const int done = scene->Engine().GetDoneCount();
    c.act();
    EXPECT_NEAR(c.field(), c.expected, 1e-5);
    EXPECT_EQ(scene->Engine().GetDoneCount(), done + 1) << "one command";
    ASSERT_TRUE(scene->Engine().Undo());
    EXPECT_NEAR(c.field(), before, 1e-5) << "undo";
  }
  // The diffuse colour from the chooser sets the opacity back to 100.
  m->m_Color[3] = 0.4f;
  Press(Id::kDiffuseColour);
  EXPECT_EQ(m->m_Color[3], 1.0f);
  EXPECT_FALSE(m->m_FeatureMask & MaterialFeature::kTransparent);
  // "No Probe" on a water material also clears the water bit.
  m->m_FeatureMask |= MaterialFeature::kWater | MaterialFeature::kPlaneReflection;
  Press(Id::kNoProbe);
  EXPECT_FALSE(m->m_FeatureMask & (MaterialFeature::kWater | MaterialFeature::kPlaneReflection));
  // Declined probes asked once each.
  EXPECT_GE(asked.size(), 2u);
  // A selection without objects clears the current material and the pages go.
  scene->Select({});
  Notify(SceneChange::kSelection);
  Notify(SceneChange::kMaterialDetail);
  EXPECT_EQ(CurrentMaterial().get(), nullptr);
  EXPECT_FALSE(pane->Tabs()->IsShown());
}

TEST_F(MaterialPaneTest, ThePickerFillsASlotAndShowsADamagedPictureAsAPlaceholder) {
  const std::string dir = testing_support::MakeTempSubdir("picker");
  const std::string damaged = dir + "cracked.png";
  {
    std::ofstream out(damaged, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n no pixels follow";
  }
  // A texture read from a damaged file (no pixels) and one with pixels.
  ref_pointer<SGTextureImage> broken = new SGTextureImage(true);
  broken->SetName(damaged);
  ref_pointer<SGTextureImage> good = new SGTextureImage(true);
  good->GetTextureMap()->AllocByInternalFormat(0x8058 /* GL_RGBA8 */, 8, 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) good->GetTextureMap()->SetFloatData(r, c, PixelFloat(1, 0, 0, 1));
  good->SetName("zz:good");
  ref_pointer<SGAdvanceMaterial> holder = new SGAdvanceMaterial();
  holder->m_DiffuseTex = broken;
  holder->m_SelfIllumTex = good;
  scene->scene->GetMaterialLib()["holder"] = holder;
  CurrentMaterial() = scene->material;
  Notify(SceneChange::kMaterialDetail);

  pane->OpenPicker(pane->Editor().FindWindow(Id::kDiffuseMap), MaterialFeature::kDiffuseTexture);
  ASSERT_NE(pane->Picker(), nullptr);
  CDlgBitmap* picker = nullptr;
  for (wxWindow* child : pane->Picker()->GetChildren()) picker = picker ? picker : dynamic_cast<CDlgBitmap*>(child);
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->ItemCount(), 2);
  // The thumbnails come from the worker; the damaged one as a placeholder.
  for (int i = 0; i < 400 && (picker->ItemPending(0) || picker->ItemPending(1)); ++i) {
    Pump(1);
    wxMilliSleep(5);
    picker->PollThumbnails();
  }
  const int brokenIndex = picker->Textures()[0].get() == broken.get() ? 0 : 1;
  EXPECT_TRUE(picker->ItemDamaged(brokenIndex));
  EXPECT_FALSE(picker->ItemDamaged(1 - brokenIndex));
  EXPECT_NE(picker->StatusText().find("cracked.png"), std::string::npos) << picker->StatusText();

  // A click on the good one fills the slot; undo empties it again.
  ASSERT_TRUE(picker->HandleItemCommand(CDlgResources::kFirstItemId + 1 - brokenIndex));
  EXPECT_EQ(scene->material->m_DiffuseTex.get(), good.get());
  EXPECT_TRUE(scene->material->m_FeatureMask & MaterialFeature::kDiffuseTexture);
  EXPECT_FALSE(picker->HandleItemCommand(CDlgResources::kFirstItemId + 2)) << "one past the last item";
  ASSERT_TRUE(scene->Engine().Undo());
  EXPECT_EQ(scene->material->m_DiffuseTex.get(), nullptr);
  picker->OnSetToNull();
  EXPECT_EQ(scene->material->m_DiffuseTex.get(), nullptr);

  // A preset: the template changes the material, undo takes it back.
  const float shininess = scene->material->m_Shininess;
  ASSERT_TRUE(pane->Presets().ApplyPreset(8));
  EXPECT_FLOAT_EQ(scene->material->m_Shininess, 5.0f);
  ASSERT_TRUE(scene->Engine().Undo());
  EXPECT_FLOAT_EQ(scene->material->m_Shininess, shininess);
  EXPECT_EQ(pane->Presets().ItemCount(), 25);
  CurrentMaterial() = nullptr;
  testing_support::MessageBoxRecorder recorder(IDOK);
  EXPECT_FALSE(pane->Presets().ApplyPreset(0)) << "no current material";
}
