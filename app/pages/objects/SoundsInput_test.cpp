// Sounds in the program under a private X server, with input sent through
// the X server (xdotool): "3D Sound" on the add-objects page starts a sound
// that follows the pointer, a click in the view puts it down, Ctrl+Z takes
// it out and Ctrl+Y gives it back; Ctrl+S saves it, and the scene opened
// again holds it with its sound data (the sound file is gone by then). A
// scene whose sound file is missing, and one whose stored sound data the
// sound device refuses, open with a box that names the scene, the sound's
// file and the reason; saved with Ctrl+S, the sound keeps its file's name
// and the data.

#include <gtest/gtest.h>
#include <wx/button.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/pages/objects/SoundTestSupport.h"
#include "app/MessageBoxTestSupport.h"
#include "app/ProgramTestFixture.h"
#include "api/iTirvaneEngine.h"
#include "app/TirSoftApp.h"
#include "app/WxMessageBoxes.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftDoc.h"
#include "app/core/TirSoftView.h"
#include "app/frame/MainFrame.h"
#include "app/pages/FunctionView.h"
#include "app/pages/objects/ObjectPages.h"
#include "objects/sound/Audio.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

class SoundsInputTest : public ProgramTestFixture {
 protected:
  SoundsInputTest() : ProgramTestFixture("sounds-input", std::chrono::seconds(60)) {}
  wxButton* PageButton(const char* name) {
    CDlgExten& page = frame->GetFunctionView()->ObjectsTab()->Objects().AddObjects();
    return page.GetWindow() ? dynamic_cast<wxButton*>(wxWindow::FindWindowByName(name, page.GetWindow())) : nullptr;
  }
  // Keys into the view (undo and redo) or the main window (its menu's
  // shortcuts), which takes the keyboard first.
  bool KeysInView(const std::vector<std::string>& keys, const std::function<bool()>& done) {
    return KeysInto(frame->GetView()->GetEngineWindow()->window, keys, done);
  }
  bool KeysInFrame(const std::vector<std::string>& keys, const std::function<bool()>& done) {
    return KeysInto(frame->GetEngineWindow()->window, keys, done);
  }
  bool KeysInto(unsigned long window, const std::vector<std::string>& keys, const std::function<bool()>& done) {
    std::vector<std::string> chain{"windowfocus", "--sync", std::to_string(window), "sleep", "0.3", "key", "--delay",
                                   "120"};
    chain.insert(chain.end(), keys.begin(), keys.end());
    return Drive(chain, done);
  }
  CSoundManager* Sounds() { return dynamic_cast<CSoundManager*>(app->GetSoundManager()); }
  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  size_t Placed() { return app->GetScene()->CollectAttachmentIncs(ATT_SOUND).size(); }
  std::string Shot(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(1));
    testing_support::WindowColours(display, DefaultRootWindow(display), dir + name);
    return dir + name;
  }
};

TEST_F(SoundsInputTest, ASoundAddedFromThePageIsPlacedUndoneRedoneAndKeptThroughSaveAndReopen) {
  const std::string hum = dir + "hum.wav";
  ASSERT_TRUE(testing_support::WriteFileBytes(hum, HumWav()));
  app->SoundLibraryFiles = {hum};
  ASSERT_NE(Sounds(), nullptr);
  ASSERT_TRUE(Sounds()->GetAttachments().empty());

  // The button and the view where they stand once the frame is laid out.
  wxButton* button = PageButton("3D Sound");
  ASSERT_NE(button, nullptr);
  const wxRect at3D = SettledScreenRect(button);
  ASSERT_FALSE(at3D.IsEmpty()) << "the add-objects page does not show \"3D Sound\" in one place";
  const wxRect view = SettledScreenRect(frame->GetView());
  ASSERT_FALSE(view.IsEmpty());
  const bool adding = Drive(Click(xdotool_input::Centre(at3D)), [this] { return Opera()->IsAdding(); });
  ASSERT_TRUE(adding) << "the click on \"3D Sound\" started no placing (the page's sound file: "
                      << Sounds()->m_CurrentFileName << "); see " << Shot("sound-button.ppm");
  std::vector<std::string> place{"mousemove", "--sync", std::to_string(view.x + view.width / 2 - 20),
                                 std::to_string(view.y + view.height / 2), "sleep", "0.5"};
  const std::vector<std::string> click = Click(xdotool_input::Centre(view));
  place.insert(place.end(), click.begin(), click.end());
  ASSERT_TRUE(Drive(place, [this] { return !Opera()->IsAdding() && Placed() == 1; }))
      << "the click did not put the sound down; see " << Shot("sound-place.ppm");
  ASSERT_EQ(Sounds()->GetAttachments().size(), 1u);
  ref_pointer<CAudio> sound = dynamic_cast<CAudio*>(Sounds()->GetAttachments()[0].get());
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->m_bFollowListener, 0);
  ASSERT_TRUE(sound->m_Buffer);
  EXPECT_EQ(sound->m_Buffer->m_Path, hum);
  const VERTEX3D at = sound->m_Position;
  Shot("sound-placed.ppm");

  ASSERT_TRUE(KeysInView({"ctrl+z"}, [this] { return Placed() == 0; })) << "undo left the sound";
  ASSERT_TRUE(KeysInView({"ctrl+y"}, [this] { return Placed() == 1; })) << "redo did not give the sound back";
  CTirSoftDoc* doc = app->GetDocument();
  const std::string scene = doc->GetPathName();
  ASSERT_TRUE(KeysInFrame({"ctrl+s"}, [doc] { return !doc->IsModified(); }));
  std::filesystem::remove(hum);  // the scene file carries the sound data

  ASSERT_TRUE(doc->OpenFile(scene));
  Pump([this] { return app->GetScene()->HasRenderables(); });
  ASSERT_NE(Sounds(), nullptr);
  ASSERT_EQ(Sounds()->GetAttachments().size(), 1u);
  EXPECT_EQ(Placed(), 1u) << "the reopened sound hangs on its node";
  auto* reopened = dynamic_cast<CAudio*>(Sounds()->GetAttachments()[0].get());
  ASSERT_NE(reopened, nullptr);
  EXPECT_NE(reopened, sound.get());
  EXPECT_EQ(reopened->m_Position, at);
  ASSERT_TRUE(reopened->m_Buffer);
  EXPECT_EQ(reopened->m_Buffer->m_Path, hum);
  EXPECT_EQ(reopened->m_Buffer->m_nSize, 800);
}

// A sound added from the page whose file is gone: the click on "3D Sound"
// shows a box that names the file and why the sound stays silent; answered,
// the silent sound is placed with a click like any other and keeps its
// file's name.
TEST_F(SoundsInputTest, ASoundAddedFromThePageWhoseFileIsGoneSaysSoAndIsPlacedSilent) {
  const std::string gone = dir + "gone.wav";
  app->SoundLibraryFiles = {gone};
  ASSERT_NE(Sounds(), nullptr);
  wxButton* button = PageButton("3D Sound");
  ASSERT_NE(button, nullptr);
  const wxRect at3D = SettledScreenRect(button);
  ASSERT_FALSE(at3D.IsEmpty());
  const wxRect view = SettledScreenRect(frame->GetView());
  ASSERT_FALSE(view.IsEmpty());

  struct BoxesOnScreen {
    BoxesOnScreen() : previous(SetMessageBoxHandler(ShowWxMessageBox)) {}
    ~BoxesOnScreen() { SetMessageBoxHandler(std::move(previous)); }
    MessageBoxHandler previous;
  } shown;
  BoxAnswerer answerer(display);
  answerer.Answer(wxID_OK, dir + "gone.box.ppm");
  const bool adding = Drive(Click(xdotool_input::Centre(at3D)), [&] { return answerer.answered && Opera()->IsAdding(); });
  answerer.Stop();
  answerer.Reap();
  Pump([] { return !InnermostMessageBox(); });
  ASSERT_TRUE(answerer.answered) << "no box told of the silent sound; see " << Shot("gone-button.ppm");
  EXPECT_GT(answerer.colours, 1u) << "the box looks blank: " << dir << "gone.box.ppm";
  EXPECT_NE(answerer.message.find("\"" + gone + "\": the file is missing"), std::string::npos) << answerer.message;
  ASSERT_TRUE(adding) << "the click on \"3D Sound\" started no placing; see " << Shot("gone-adding.ppm");

  std::vector<std::string> place{"mousemove", "--sync", std::to_string(view.x + view.width / 2 - 20),
                                 std::to_string(view.y + view.height / 2), "sleep", "0.5"};
  const std::vector<std::string> click = Click(xdotool_input::Centre(view));
  place.insert(place.end(), click.begin(), click.end());
  ASSERT_TRUE(Drive(place, [this] { return !Opera()->IsAdding() && Placed() == 1; }))
      << "the click did not put the silent sound down; see " << Shot("gone-place.ppm");
  auto* sound = dynamic_cast<CAudio*>(Sounds()->GetAttachments().at(0).get());
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->m_Buffer);
  EXPECT_EQ(sound->m_Buffer->m_Path, gone);
  EXPECT_EQ(sound->m_Buffer->m_Problem, "the file is missing");
}

TEST_F(SoundsInputTest, ScenesWhoseSoundsCannotPlayOpenWithABoxThatSaysWhyAndSaveTheSoundsAsTheyWere) {
  // Two scenes made from the sample, each with one sound on its root.
  const std::string refused(200, '\x5A');
  const struct {
    const char* scene;
    const char* sound;
    bool stored;  // the scene carries data that no sound device takes
    const char* reason;
  } cases[] = {
      {"missing-sound.kqv", "gone.wav", false, "the file is missing"},
      {"refused-sound.kqv", "odd.wav", true, "the sound device refused its sound data"},
  };
  for (const auto& c : cases) {
    ref_pointer<TirvaneEngineAPI::IScene> made = app->GetEngine()->CreateScene(nullptr);
    bool placeCamera = false;
    ASSERT_GE(made->LoadFile(dir + "house.kqv", &placeCamera), 0);
    auto* sounds = dynamic_cast<CSoundManager*>(made->GetSoundManager());
    ASSERT_NE(sounds, nullptr);
    ref_pointer<CAudio> sound = new CAudio();
    if (c.stored) {
      sound->m_Buffer = new CAudioBuf(sounds->GetEngine());
      sound->m_Buffer->m_Path = dir + c.sound;
      sound->m_Buffer->m_nFormat = 0x1234;
      sound->m_Buffer->m_nFrequency = 8000;
      auto* data = new unsigned char[refused.size()];
      std::memcpy(data, refused.data(), refused.size());
      sound->m_Buffer->AdoptData(data, static_cast<int32_t>(refused.size()));
    } else {
      sound->m_Buffer = sounds->GetOrCreateBuffer(dir + c.sound);
    }
    made->GetRoot()->Attatch(sound.get(), made.get());
    ASSERT_EQ(made->SaveFile(dir + c.scene, nullptr), 0) << c.scene;
  }

  // The boxes as a user sees them (for this test only), answered with a click.
  struct BoxesOnScreen {
    BoxesOnScreen() : previous(SetMessageBoxHandler(ShowWxMessageBox)) {}
    ~BoxesOnScreen() { SetMessageBoxHandler(std::move(previous)); }
    MessageBoxHandler previous;
  } shown;
  BoxAnswerer answerer(display);
  CTirSoftDoc* doc = app->GetDocument();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string scene = dir + c.scene, sound = dir + c.sound;
    ASSERT_TRUE(doc->OnFileClose());
    Pump([this] { return !app->GetScene()->HasRenderables(); });
    answerer.Answer(wxID_OK, dir + c.scene + ".box.ppm");
    const bool opened = doc->OpenFile(scene);
    answerer.Stop();
    answerer.Reap();
    Pump([] { return !InnermostMessageBox(); });
    EXPECT_TRUE(opened);
    ASSERT_TRUE(answerer.answered) << "no box told of the silent sound";
    EXPECT_GT(answerer.colours, 1u) << "the box looks blank: " << dir << c.scene << ".box.ppm";
    EXPECT_EQ(answerer.message.rfind(scene + ":\n", 0), 0u) << answerer.message;
    EXPECT_NE(answerer.message.find("\"" + sound + "\": " + c.reason), std::string::npos) << answerer.message;
    ASSERT_EQ(doc->GetPathName(), scene);
    ASSERT_NE(Sounds(), nullptr);
    ASSERT_EQ(Sounds()->GetAttachments().size(), 1u);
    EXPECT_EQ(Placed(), 1u) << "the silent sound hangs on its node";

    // Ctrl+S writes the scene anew (the opened file moved aside first).
    std::filesystem::rename(scene, scene + ".opened");
    // A click on the sky gives the main window the keyboard again after the
    // box (the private server has no window manager to hand it back).
    const wxRect sky = SettledScreenRect(frame->GetView());
    Drive(Click({sky.x + sky.width / 2, sky.y + 10}), [] { return true; });
    ASSERT_TRUE(KeysInFrame({"ctrl+s"}, [&] { return std::filesystem::exists(scene); }))
        << "Ctrl+S saved nothing (" << OpenMessageBoxCount() << " boxes open); see " << Shot(std::string(c.scene) + ".ppm");
    Pump([] { return false; }, std::chrono::seconds(1));
    ref_pointer<TirvaneEngineAPI::IScene> saved = app->GetEngine()->CreateScene(nullptr);
    {
      testing_support::MessageBoxRecorder quiet;
      bool placeCamera = false;
      ASSERT_GE(saved->LoadFile(scene, &placeCamera), 0);
      EXPECT_EQ(quiet.Count(), 1u) << "the saved scene tells of its silent sound again";
    }
    auto* sounds = dynamic_cast<CSoundManager*>(saved->GetSoundManager());
    ASSERT_EQ(sounds->GetAttachments().size(), 1u);
    auto* kept = dynamic_cast<CAudio*>(sounds->GetAttachments()[0].get());
    EXPECT_EQ(kept->m_FileName, sound) << "the sound keeps its file's name";
    ASSERT_TRUE(kept->m_Buffer);
    if (c.stored) {
      ASSERT_EQ(kept->m_Buffer->m_nSize, static_cast<int32_t>(refused.size()));
      EXPECT_EQ(std::memcmp(kept->m_Buffer->GetData(), refused.data(), refused.size()), 0) << "the data is kept";
    }
  }
}

}  // namespace
