// The sound pages in the program under a private X server. Driven through
// the X server (xdotool): "3D Sound" on the add-objects page starts a sound
// whose parameter and play-mode pages follow the add-objects page, a click
// in the view puts it down, a drag of the volume's trackbar changes the
// volume as one undo step, and Ctrl+Z in the view gives the volume back.
// Driven through the pages' own handlers: every control of each page
// writes its field and undo restores it (and the page shows it again), the
// range page comes and goes with the play mode, the sound list's files
// become the sound's (an unreadable one is named in a message and changes
// nothing), and the pages go with a sound whose placement is cancelled.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/pages/objects/SoundTestSupport.h"
#include "app/ProgramTestFixture.h"
#include "app/TirSoftApp.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftView.h"
#include "app/frame/MainFrame.h"
#include "app/pages/FunctionView.h"
#include "app/pages/ObjectPages.h"
#include "app/pages/objects/ObjectPages.h"
#include "app/pages/objects/SoundPages.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/sound/Audio.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "viewer/editing/OperationEngine.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

class SoundPagesInputTest : public ProgramTestFixture {
 protected:
  SoundPagesInputTest() : ProgramTestFixture("sound-pages", std::chrono::seconds(90)) {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input";
    hum = dir + "hum.wav";
    rain = dir + "rain.wav";
    ASSERT_TRUE(testing_support::WriteFileBytes(hum, HumWav()));
    ASSERT_TRUE(testing_support::WriteFileBytes(rain, HumWav()));
    app->SoundLibraryFiles = {hum, rain};
    // The frame is laid out and drawn before the first click.
    Pump([this] {
      wxWindow* button = Find(Objects().AddObjects(), "3D Sound");
      return button && button->IsShownOnScreen() && button->GetScreenRect().height > 0;
    });
  }
  CTabAdd& Tab() { return *frame->GetFunctionView()->ObjectsTab(); }
  CObjectRollouts& Objects() { return Tab().Objects(); }
  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  // The undo steps done so far.
  size_t Done() {
    auto* engine = dynamic_cast<OperaStateMachine::COperationEngine*>(Opera());
    return engine ? engine->GetDoneCount() : 0;
  }
  CAudio* Selected() { return ObjectPages::SelectedSound(CurrentObjectContext()); }
  size_t Placed() { return app->GetScene()->CollectAttachmentIncs(ATT_SOUND).size(); }
  static wxWindow* Find(CDlgExten& page, const char* name) {
    return page.GetWindow() ? wxWindow::FindWindowByName(name, page.GetWindow()) : nullptr;
  }
  // The roll-outs after the tab's head pages (the add-objects page and the
  // characters page).
  std::vector<CDlgExten*> AfterHead() {
    const auto& shown = Tab().Rollouts();
    return shown.size() > 2 ? std::vector<CDlgExten*>(shown.begin() + 2, shown.end()) : std::vector<CDlgExten*>();
  }
  std::vector<CDlgExten*> SoundPages(bool range) {
    std::vector<CDlgExten*> pages{&Objects().SoundPage(), &Objects().PlayPage()};
    if (range) pages.push_back(&Objects().PlayPage().RangePage());
    return pages;
  }
  // The wheel over the tab until the window stands wholly inside the tab's
  // visible part: as many notches as the distance needs (a notch scrolls
  // the tab by 30 pixels), turned in one go, and again while it is not.
  bool ScrollIntoSight(wxWindow* window) {
    if (!window) return false;
    for (int round = 0; round < 4; ++round) {
      const wxRect shown = Tab().GetScreenRect();
      const wxRect rect = window->GetScreenRect();
      if (rect.height > 0 && shown.Contains(rect)) return true;
      const int below = rect.GetBottom() - shown.GetBottom(), above = shown.y - rect.y;
      const int pixels = below > 0 ? below : above;
      const int notches = std::clamp((pixels + 29) / 30 + round, 1, 60);
      // Not the point of the round before: the pointer moves each time.
      const wxPoint over(shown.x + shown.width - 12 - 3 * round, shown.y + shown.height / 2);
      Drive({"mousemove", "--sync", std::to_string(over.x), std::to_string(over.y), "sleep", "0.2", "click",
             "--repeat", std::to_string(notches), "--delay", "60", below > 0 ? "5" : "4"},
            [] { return true; });
    }
    const wxRect rect = window->GetScreenRect();
    return rect.height > 0 && Tab().GetScreenRect().Contains(rect);
  }
  std::string Shot(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(1));
    testing_support::WindowColours(display, DefaultRootWindow(display), dir + name);
    return dir + name;
  }

  std::string hum, rain;
};

TEST_F(SoundPagesInputTest, ASoundAddedFromThePageShowsItsPagesAndCtrlZTakesBackAVolumeDrag) {
  wxWindow* button = Find(Objects().AddObjects(), "3D Sound");
  ASSERT_TRUE(ScrollIntoSight(button));
  const wxRect at3D = SettledScreenRect(button);
  ASSERT_FALSE(at3D.IsEmpty());
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(at3D)), [this] { return Opera()->IsAdding(); }))
      << "the click on \"3D Sound\" started no placing; see " << Shot("add.ppm");
  Pump([this] { return AfterHead() == SoundPages(false); }, std::chrono::seconds(10));
  ASSERT_EQ(AfterHead(), SoundPages(false)) << "the sound's pages do not follow the head; see " << Shot("pages.ppm");

  // Put down in the view; the pages stay with the placed sound.
  std::vector<std::string> place{"mousemove", "--sync", std::to_string(At(0.5, 0.5).x - 20),
                                 std::to_string(At(0.5, 0.5).y), "sleep", "0.5"};
  const std::vector<std::string> click = Click(At(0.5, 0.5));
  place.insert(place.end(), click.begin(), click.end());
  ASSERT_TRUE(Drive(place, [this] { return !Opera()->IsAdding() && Placed() == 1; }))
      << "the click did not put the sound down; see " << Shot("place.ppm");
  ref_pointer<CAudio> sound = Selected();
  ASSERT_TRUE(sound) << "the placed sound is not the selection";
  Pump([this] { return AfterHead() == SoundPages(false); }, std::chrono::seconds(10));
  ASSERT_EQ(AfterHead(), SoundPages(false));
  ASSERT_FLOAT_EQ(sound->m_fGain, 0.7f);

  // The volume's trackbar dragged from 70 % of its length to 30 %.
  auto* volume = dynamic_cast<wxSlider*>(Find(Objects().SoundPage(), "Volumn"));
  auto* edit = dynamic_cast<wxTextCtrl*>(Find(Objects().SoundPage(), "Volumn value"));
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(volume->GetValue(), 70) << "the page shows the new sound's volume";
  ASSERT_TRUE(ScrollIntoSight(volume)) << "the volume's trackbar cannot be brought into sight; see " << Shot("scroll.ppm");
  const wxRect bar = SettledScreenRect(volume);
  ASSERT_FALSE(bar.IsEmpty());
  const int y = bar.y + bar.height / 2;
  const int from = bar.x + bar.width * 7 / 10, to = bar.x + bar.width * 3 / 10;
  const size_t done = Done();
  std::vector<std::string> drag{"mousemove", "--sync", std::to_string(from), std::to_string(y), "sleep", "0.4",
                                "mousedown", "1", "sleep", "0.3"};
  for (int step = 1; step <= 8; ++step) {
    const int x = from + (to - from) * step / 8;
    drag.insert(drag.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.1"});
  }
  drag.insert(drag.end(), {"sleep", "0.3", "mouseup", "1"});
  ASSERT_TRUE(Drive(drag, [&] { return sound->m_fGain < 0.5f && Done() > done; }))
      << "the drag left the volume at " << sound->m_fGain << " with " << Done() - done
      << " new undo steps; see " << Shot("drag.ppm");
  EXPECT_EQ(Done(), done + 1) << "the drag is one undo step";
  EXPECT_FLOAT_EQ(sound->m_fGain, volume->GetValue() / 100.0f);
  EXPECT_FLOAT_EQ(std::stof(edit->GetValue().ToStdString()), sound->m_fGain) << "the edit shows the volume";
  const float dragged = sound->m_fGain;
  Shot("dragged.ppm");

  // Ctrl+Z in the view: the volume before the drag, shown on the page.
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] { return sound->m_fGain == 0.7f; }))
      << "undo left the volume at " << sound->m_fGain;
  Pump([&] { return volume->GetValue() == 70; }, std::chrono::seconds(10));
  EXPECT_EQ(volume->GetValue(), 70) << "the page shows the volume undone";
  EXPECT_EQ(Placed(), 1u) << "the undo took only the drag back";
  ASSERT_TRUE(KeysInView({"ctrl+y"}, [&] { return sound->m_fGain == dragged; }));
}

// The "Source" button with the pointer: the list opens at the pointer, a
// click on a file makes it the sound's (the button shows its title), a click
// elsewhere closes the list; Delete in the view takes the sound and its
// pages away.
TEST_F(SoundPagesInputTest, TheSourceListPicksTheSoundsFileAndDeletingTheSoundTakesItsPages) {
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(SettledScreenRect(Find(Objects().AddObjects(), "3D Sound")))),
                    [this] { return Opera()->IsAdding(); }));
  ASSERT_TRUE(Drive(Click(At(0.5, 0.5)), [this] { return !Opera()->IsAdding() && Placed() == 1; }))
      << "the click did not put the sound down; see " << Shot("source-place.ppm");
  ref_pointer<CAudio> sound = Selected();
  ASSERT_TRUE(sound);
  ASSERT_TRUE(sound->m_Buffer);
  EXPECT_EQ(sound->m_Buffer->m_Path, hum);
  CSoundParam& param = Objects().SoundPage();
  wxButton* source = param.SourceButton();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetLabel(), "hum");

  ASSERT_TRUE(ScrollIntoSight(source));
  const wxRect button = SettledScreenRect(source);
  ASSERT_FALSE(button.IsEmpty());
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(button)), [&] {
    return param.SoundList() && param.SoundList()->IsShownOnScreen();
  })) << "the click on \"Source\" opened no list; see " << Shot("source-list.ppm");
  CSoundResource* list = param.SoundList();
  ASSERT_EQ(list->ItemCount(), 2);
  const wxRect popup = SettledScreenRect(list);
  ASSERT_FALSE(popup.IsEmpty());
  EXPECT_LE(std::abs(popup.x - xdotool_input::Centre(button).x), 1) << "the list opens at the pointer";
  const wxRect item = SettledScreenRect(list->Item(1));
  ASSERT_FALSE(item.IsEmpty());
  Shot("source-open.ppm");
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(item)), [&] { return sound->m_Buffer && sound->m_Buffer->m_Path == rain; }))
      << "the click on \"rain\" did not choose it; see " << Shot("source-pick.ppm");
  EXPECT_EQ(source->GetLabel(), "rain");
  EXPECT_NE(param.SoundList(), nullptr) << "the list stays open after a choice";
  // A click into the sky closes the list (and frees it).
  ASSERT_TRUE(Drive(Click(At(0.3, 0.06)), [&] { return param.SoundList() == nullptr; }))
      << "the list stays open after a click elsewhere; see " << Shot("source-close.ppm");
  EXPECT_EQ(Selected(), sound.get()) << "the click that closed the list changed the selection";

  // Delete in the view: the sound leaves the scene and its pages go.
  Pump([this] { return AfterHead() == SoundPages(false); }, std::chrono::seconds(5));
  ASSERT_EQ(AfterHead(), SoundPages(false));
  ASSERT_TRUE(KeysInView({"Delete"}, [this] { return Placed() == 0; })) << "Delete left the sound";
  Pump([this] { return AfterHead().empty(); }, std::chrono::seconds(10));
  EXPECT_TRUE(AfterHead().empty()) << "the deleted sound's pages stay";
  EXPECT_EQ(Selected(), nullptr);
  // Ctrl+Z gives the sound back, with the file chosen in the list.
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [this] { return Placed() == 1; }));
  EXPECT_EQ(sound->m_Buffer->m_Path, rain);
}

// The pages while their sound leaves, with no reference of the test's own
// keeping a sound alive: Ctrl+Z of its adding takes the pages; a second
// sound placed after it (which drops the first from the redo steps) gets
// pages of its own that write it; Delete takes those, and Ctrl+Z brings the
// sound back with what its pages gave it.
TEST_F(SoundPagesInputTest, PagesWhoseSoundIsUndoneOrDeletedGoAndComeBackWithIt) {
  const auto place = [this](const char* what) {
    wxWindow* button = Find(Objects().AddObjects(), "3D Sound");
    ASSERT_TRUE(ScrollIntoSight(button)) << what;
    ASSERT_TRUE(Drive(Click(xdotool_input::Centre(SettledScreenRect(button))), [this] { return Opera()->IsAdding(); }))
        << what << ": the click on \"3D Sound\" started no placing; see " << Shot("gone-add.ppm");
    ASSERT_TRUE(Drive(Click(At(0.5, 0.5)), [this] { return !Opera()->IsAdding() && Placed() == 1; }))
        << what << ": the click did not put the sound down; see " << Shot("gone-place.ppm");
    Pump([this] { return AfterHead() == SoundPages(false); }, std::chrono::seconds(10));
    ASSERT_EQ(AfterHead(), SoundPages(false)) << what;
    ASSERT_NE(Selected(), nullptr) << what;
  };
  const auto pagesGo = [this](const char* what) {
    Pump([this] { return AfterHead().empty(); }, std::chrono::seconds(10));
    EXPECT_TRUE(AfterHead().empty()) << what << ": the pages of a sound no longer there stay";
    EXPECT_EQ(Selected(), nullptr) << what;
  };
  place("the first sound");
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [this] { return Placed() == 0; })) << "Ctrl+Z left the sound";
  pagesGo("undo of the adding");

  place("the second sound");
  CSoundParam& param = Objects().SoundPage();
  ASSERT_NE(param.RowAt(0).slider, nullptr);
  EXPECT_EQ(param.RowAt(0).slider->GetValue(), 70);
  param.RowAt(0).slider->SetValue(40);
  param.OnSliderMoved(0);
  param.OnSliderReleased(0);
  EXPECT_FLOAT_EQ(Selected()->m_fGain, 0.4f) << "the pages write the second sound";

  ASSERT_TRUE(KeysInView({"Delete"}, [this] { return Placed() == 0; })) << "Delete left the sound";
  pagesGo("Delete");
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [this] { return Placed() == 1; })) << "Ctrl+Z did not bring the sound back";
  // The sound given back keeps the volume its pages gave it.
  auto* sounds = dynamic_cast<CSoundManager*>(app->GetSoundManager());
  ASSERT_NE(sounds, nullptr);
  ASSERT_EQ(sounds->GetAttachments().size(), 1u);
  auto* back = dynamic_cast<CAudio*>(sounds->GetAttachments()[0].get());
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->m_fGain, 0.4f);
  Shot("gone-back.ppm");
}

// Each page's controls through their handlers: the field the control
// stands for is written as one undo step, and undo restores it and the page
// shows it again.
TEST_F(SoundPagesInputTest, EachSoundPageControlWritesItsFieldAndUndoRestoresIt) {
  TirvaneEngineAPI::IOperaEngine* opera = Opera();
  Objects().AddObjects().OnAdd3DSound();
  Pump([] { return false; }, std::chrono::seconds(1));
  ASSERT_TRUE(opera->IsAdding());
  ASSERT_EQ(AfterHead(), SoundPages(false));
  ASSERT_TRUE(Drive(Click(At(0.5, 0.5)), [&] { return !opera->IsAdding() && Placed() == 1; }));
  CAudio* sound = Selected();
  ASSERT_NE(sound, nullptr);
  auto undo = [&](const std::string& what) {
    ASSERT_TRUE(opera->Undo()) << what;
    Pump([] { return false; }, std::chrono::seconds(1));
  };

  // Parameters: each trackbar (moved and let go) and each edit box.
  CSoundParam& param = Objects().SoundPage();
  const struct {
    float CAudio::*field;
    int position;
    float dragged;
    const char* typed;
    float entered;
  } rows[] = {{&CAudio::m_fGain, 35, 0.35f, "0.5", 0.5f},
              {&CAudio::m_fConeOuterGain, 60, 0.6f, "0.25", 0.25f},
              {&CAudio::m_fConeOuterAngle, 200, 200.0f, "400", 360.0f},
              {&CAudio::m_fConeInnerAngle, 45, 45.0f, "12.5", 12.5f}};
  ASSERT_EQ(param.RowCount(), std::size(rows));
  for (size_t i = 0; i < param.RowCount(); ++i) {
    SoundRow& row = param.RowAt(i);
    SCOPED_TRACE(row.label);
    ASSERT_NE(row.slider, nullptr);
    const float before = sound->*rows[i].field;
    const int shown = row.slider->GetValue();
    EXPECT_EQ(shown, row.scale.Position(before)) << "the page shows the sound's value";
    const size_t done = Done();
    row.slider->SetValue(rows[i].position);
    param.OnSliderMoved(i);
    EXPECT_FLOAT_EQ(sound->*rows[i].field, rows[i].dragged);
    EXPECT_EQ(Done(), done) << "recorded only when let go";
    param.OnSliderReleased(i);
    EXPECT_EQ(Done(), done + 1);
    EXPECT_EQ(row.text->GetValue().ToStdString(), wxString::Format("%g", rows[i].dragged).ToStdString());
    undo("trackbar");
    EXPECT_FLOAT_EQ(sound->*rows[i].field, before);
    EXPECT_EQ(row.slider->GetValue(), shown) << "the page shows the value undone";

    row.text->ChangeValue(rows[i].typed);
    param.OnEditEntered(i);
    EXPECT_FLOAT_EQ(sound->*rows[i].field, rows[i].entered);
    EXPECT_EQ(row.slider->GetValue(), row.scale.Position(rows[i].entered));
    undo("edit");
    EXPECT_FLOAT_EQ(sound->*rows[i].field, before);
    EXPECT_EQ(row.text->GetValue().ToStdString(), wxString::Format("%g", before).ToStdString());
  }
  // Not a number: the page shows the sound's value again.
  const size_t done = Done();
  param.RowAt(0).text->ChangeValue("loud");
  param.OnEditEntered(0);
  EXPECT_EQ(param.RowAt(0).text->GetValue(), "0.7");
  EXPECT_EQ(Done(), done);

  // Play mode: the loop box and the three modes; "In Range" brings the
  // range page under the play page, undo takes it away again.
  CSoundPlay& play = Objects().PlayPage();
  ASSERT_NE(play.LoopBox(), nullptr);
  EXPECT_TRUE(play.LoopBox()->GetValue());
  play.LoopBox()->SetValue(false);
  play.OnLoop();
  EXPECT_EQ(sound->m_bLooping, 0);
  undo("loop");
  EXPECT_EQ(sound->m_bLooping, 1);
  EXPECT_TRUE(play.LoopBox()->GetValue());

  EXPECT_EQ(play.Mode(), ObjectPages::kPlayAlways);
  play.OnAlways();
  EXPECT_EQ(Done(), done) << "the mode already chosen changes nothing";
  play.OnDisable();
  EXPECT_EQ(sound->m_bPlay, 0);
  EXPECT_TRUE(play.ModeButton(ObjectPages::kPlayDisabled)->GetValue());
  EXPECT_EQ(AfterHead(), SoundPages(false));
  undo("disable");
  EXPECT_EQ(sound->m_bPlay, 1);
  EXPECT_TRUE(play.ModeButton(ObjectPages::kPlayAlways)->GetValue());
  play.OnInRange();
  EXPECT_EQ(sound->m_bPlay, 1);
  EXPECT_EQ(sound->m_bRangeTest, 1);
  EXPECT_EQ(AfterHead(), SoundPages(true)) << "the range page follows the play page";

  // The range page's trackbar and edit box.
  CSoundRange& range = play.RangePage();
  ASSERT_TRUE(range.HasWindow());
  EXPECT_TRUE(range.GetWindow()->IsEnabled());
  SoundRow& r = range.RowAt(0);
  r.slider->SetValue(25);
  range.OnSliderReleased(0);
  EXPECT_FLOAT_EQ(sound->m_fRange, 0.25f);
  undo("range");
  EXPECT_FLOAT_EQ(sound->m_fRange, 0.0f);
  EXPECT_EQ(r.slider->GetValue(), 0);
  r.text->ChangeValue("0.4");
  range.OnEditEntered(0);
  EXPECT_FLOAT_EQ(sound->m_fRange, 0.4f);
  EXPECT_EQ(r.slider->GetValue(), 40);
  undo("range edit");
  EXPECT_FLOAT_EQ(sound->m_fRange, 0.0f);
  // "Always" takes the range page away; undo gives "In Range" and the page back.
  play.OnAlways();
  EXPECT_EQ(sound->m_bRangeTest, 0);
  EXPECT_EQ(AfterHead(), SoundPages(false));
  undo("always");
  EXPECT_EQ(sound->m_bRangeTest, 1);
  EXPECT_EQ(AfterHead(), SoundPages(true)) << "a 3D sound played in range shows its range page";
  undo("in range");
  EXPECT_EQ(sound->m_bRangeTest, 0);
  EXPECT_EQ(AfterHead(), SoundPages(false));

  // The sound list: a file becomes the sound's and the "Source" button
  // shows its title; undo gives the file before.
  ASSERT_NE(param.SourceButton(), nullptr);
  EXPECT_EQ(param.SourceButton()->GetLabel(), "hum");
  param.OnSource();
  CSoundResource* list = param.SoundList();
  ASSERT_NE(list, nullptr);
  Pump([list] { return list->IsShownOnScreen(); }, std::chrono::seconds(5));
  ASSERT_EQ(list->ItemCount(), 2);
  EXPECT_EQ(list->Item(1)->GetLabel(), "rain");
  list->OnItemClicked(1);
  ASSERT_TRUE(sound->m_Buffer);
  EXPECT_EQ(sound->m_Buffer->m_Path, rain);
  EXPECT_EQ(param.SourceButton()->GetLabel(), "rain");
  EXPECT_EQ(dynamic_cast<CSoundManager*>(app->GetSoundManager())->m_CurrentFileName, rain);
  EXPECT_EQ(param.SoundList(), list) << "the list stays open after a choice";
  list->Close();
  Pump([&] { return param.SoundList() == nullptr; }, std::chrono::seconds(5));
  EXPECT_EQ(param.SoundList(), nullptr) << "the closed list is freed";
  undo("source");
  EXPECT_EQ(sound->m_Buffer->m_Path, hum);
  EXPECT_EQ(param.SourceButton()->GetLabel(), "hum");

  // A file that cannot be read: a message naming it; nothing changes.
  const std::string gone = dir + "gone.wav";
  app->SoundLibraryFiles.push_back(gone);
  param.OnSource();
  list = param.SoundList();
  ASSERT_NE(list, nullptr);
  {
    testing_support::MessageBoxRecorder boxes(IDOK);
    list->OnItemClicked(2);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("\"" + gone + "\""), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_NE(boxes.Boxes()[0].text.find("the file is missing"), std::string::npos) << boxes.Boxes()[0].text;
  }
  EXPECT_EQ(sound->m_Buffer->m_Path, hum);
  Pump([&] { return param.SoundList() == nullptr; }, std::chrono::seconds(5));
  EXPECT_EQ(param.SoundList(), nullptr) << "the list closes before its message";

  // A background sound shows two pages, also when its range test is on;
  // "In Range" on its play page adds the range page.
  Objects().AddObjects().OnAddBackgroundSound();
  Pump([] { return false; }, std::chrono::seconds(1));
  CAudio* background = Selected();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->m_bFollowListener, 1);
  EXPECT_EQ(AfterHead(), SoundPages(false));
  play.OnInRange();
  EXPECT_EQ(AfterHead(), SoundPages(true));
  app->GetScene()->Notify(SceneChange::kSelection);
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(AfterHead(), SoundPages(false)) << "a selected background sound shows no range page";

  // The placement cancelled: the sound is gone and its pages with it.
  opera->CancelAdd();
  app->GetScene()->Notify(SceneChange::kSelection);
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(Selected(), nullptr);
  EXPECT_TRUE(AfterHead().empty()) << "the pages of the cancelled sound stay";
  EXPECT_EQ(Objects().Shown(), nullptr);
}

}  // namespace
