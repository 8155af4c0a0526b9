// What the sound pages do to the selected sound, without windows, in a small
// scene with a scripted top-down view: every page field written as one undo
// step and restored by undo, a trackbar drag recorded once, the play modes,
// the choice of a library file (an unreadable one changes nothing and is
// named in a message), a sound that left the scene no longer selected, and
// where the sound list opens.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/pages/objects/SoundTestSupport.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "app/pages/objects/SoundPageLogic.h"
#include "foundation/core/MemManager.h"
#include "objects/sound/Audio.h"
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
  void ShowTips(const std::vector<unsigned>&) override {}
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  bool ChooseIesFile(std::string&) override { return false; }
  void ImportComponent() override {}
  void ImportScene() override {}
  std::vector<std::string> messages;
};

class SoundPageLogicTest : public ::testing::Test {
 protected:
  SoundPageLogicTest() { s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true); }
  ObjectPageContext Context() { return {s.scene.get(), &s.Engine(), s.viewer.get(), &library}; }
  CSoundManager* Sounds() { return dynamic_cast<CSoundManager*>(s.scene->GetSoundManager()); }
  // A new 3D sound of the library's first file, put down over box A.
  CAudio* PlacedSound() {
    if (!AddSound(Context(), host, 0)) return nullptr;
    s.Engine().HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(50, 50));
    s.Engine().HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 50));
    s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(50, 50));
    return s.Engine().IsAdding() ? nullptr : SelectedSound(Context());
  }

  CMemManager memory{testing_support::MakeTempSubdir("sound-pages")};  // the sound buffers page through it
  std::string dir = testing_support::MakeTempSubdir("sound-pages-files");
  EditingScene s{{"A", "B"}, new ScriptedViewer(TopDownRay)};
  std::vector<std::string> library;
  RecordingHost host;
};

TEST_F(SoundPageLogicTest, EveryPageFieldIsWrittenAsOneUndoStepAndUndoRestoresIt) {
  library = {dir + "gone.wav"};
  CAudio* sound = PlacedSound();
  ASSERT_NE(sound, nullptr);
  const struct {
    const char* name;
    std::function<void(SoundFields&)> edit;
    std::function<float(const CAudio&)> read;
    float before, after;
  } cases[] = {
      {"volume", [](SoundFields& f) { f.volume = kSoundHundredths.Value(35); },
       [](const CAudio& a) { return a.m_fGain; }, 0.7f, 0.35f},
      {"attenuation", [](SoundFields& f) { f.attenuation = 0.5f; },
       [](const CAudio& a) { return a.m_fConeOuterGain; }, 0.2f, 0.5f},
      {"outer angle", [](SoundFields& f) { f.outer = kSoundAngle.Value(120); },
       [](const CAudio& a) { return a.m_fConeOuterAngle; }, 80.0f, 120.0f},
      {"inner angle", [](SoundFields& f) { f.inner = 10.0f; },
       [](const CAudio& a) { return a.m_fConeInnerAngle; }, 30.0f, 10.0f},
      {"range", [](SoundFields& f) { f.range = 0.25f; }, [](const CAudio& a) { return a.m_fRange; }, 0.0f, 0.25f},
      {"loop", [](SoundFields& f) { f.loop = 0; }, [](const CAudio& a) { return float(a.m_bLooping); }, 1.0f, 0.0f},
      {"disabled", [](SoundFields& f) { SetPlayMode(f, kPlayDisabled); },
       [](const CAudio& a) { return float(a.m_bPlay); }, 1.0f, 0.0f},
      {"in range", [](SoundFields& f) { SetPlayMode(f, kPlayInRange); },
       [](const CAudio& a) { return float(a.m_bRangeTest); }, 0.0f, 1.0f},
  };
  for (const auto& c : cases) {
    const SoundFields all = ReadSoundFields(*sound);
    EXPECT_FLOAT_EQ(c.read(*sound), c.before) << c.name << ": the new sound's value";
    const std::string history = s.DescribeHistory();
    ASSERT_TRUE(EditSound(Context(), c.edit)) << c.name;
    EXPECT_FLOAT_EQ(c.read(*sound), c.after) << c.name;
    EXPECT_NE(s.DescribeHistory(), history) << c.name << ": one command";
    ASSERT_TRUE(s.Engine().Undo()) << c.name;
    EXPECT_FLOAT_EQ(c.read(*sound), c.before) << c.name;
    EXPECT_TRUE(ReadSoundFields(*sound) == all) << c.name << ": undo restores every field";
    ASSERT_TRUE(s.Engine().Redo()) << c.name;
    EXPECT_FLOAT_EQ(c.read(*sound), c.after) << c.name;
    ASSERT_TRUE(s.Engine().Undo()) << c.name;
  }
  // Nothing changed records nothing.
  const std::string history = s.DescribeHistory();
  EXPECT_TRUE(EditSound(Context(), [](SoundFields&) {}));
  EXPECT_EQ(s.DescribeHistory(), history);
}

TEST_F(SoundPageLogicTest, PlayModesAndTrackbarScales) {
  SoundFields f;
  const struct {
    int mode, play, inRange;
  } modes[] = {{kPlayAlways, 1, 0}, {kPlayDisabled, 0, 0}, {kPlayInRange, 1, 1}};
  for (const auto& m : modes) {
    SetPlayMode(f, m.mode);
    EXPECT_EQ(f.play, m.play) << m.mode;
    EXPECT_EQ(f.inRange, m.inRange) << m.mode;
    EXPECT_EQ(PlayModeOf(f), m.mode);
  }
  // The range test wins over a clear play flag.
  f.play = 0, f.inRange = 1;
  EXPECT_EQ(PlayModeOf(f), kPlayInRange);
  // A new sound's values on the trackbars; out of range is clamped.
  const struct {
    SliderScale scale;
    float value;
    int position;
  } cases[] = {{kSoundHundredths, 0.7f, 70},  {kSoundHundredths, 0.2f, 20}, {kSoundHundredths, 0.35f, 35},
               {kSoundHundredths, 0.705f, 70}, {kSoundHundredths, 3.0f, 100}, {kSoundAngle, 80.0f, 80},
               {kSoundAngle, 400.0f, 360},     {kSoundAngle, -5.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.scale.Position(c.value), c.position) << c.value;
}

TEST_F(SoundPageLogicTest, ADragIsWrittenAtOnceAndRecordedAsOneUndoStep) {
  library = {dir + "gone.wav"};
  CAudio* sound = PlacedSound();
  ASSERT_NE(sound, nullptr);
  const std::string before = s.DescribeHistory();
  CSoundEditSession drag;
  for (int position : {60, 50, 40, 35}) {
    ASSERT_TRUE(drag.Change(Context(), [position](SoundFields& f) { f.volume = kSoundHundredths.Value(position); }));
    EXPECT_FLOAT_EQ(sound->m_fGain, position / 100.0f) << "written while the thumb moves";
  }
  EXPECT_EQ(s.DescribeHistory(), before) << "nothing recorded before the thumb is let go";
  drag.Commit(Context());
  EXPECT_FALSE(drag.Active());
  EXPECT_NE(s.DescribeHistory(), before);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_FLOAT_EQ(sound->m_fGain, 0.7f) << "one undo takes the whole drag back";
  // A drag that ends where it began records nothing; a move to the same
  // value starts no drag.
  const std::string undone = s.DescribeHistory();
  ASSERT_TRUE(drag.Change(Context(), [](SoundFields& f) { f.volume = 0.7f; }));
  EXPECT_FALSE(drag.Active());
  ASSERT_TRUE(drag.Change(Context(), [](SoundFields& f) { f.volume = 0.5f; }));
  ASSERT_TRUE(drag.Change(Context(), [](SoundFields& f) { f.volume = 0.7f; }));
  drag.Commit(Context());
  EXPECT_EQ(s.DescribeHistory(), undone);
  // Without a selected sound nothing is written.
  s.Engine().SetSelection(nullptr);
  EXPECT_FALSE(drag.Change(Context(), [](SoundFields& f) { f.volume = 0.1f; }));
  EXPECT_FLOAT_EQ(sound->m_fGain, 0.7f);
}

TEST_F(SoundPageLogicTest, ASoundThatLeftTheSceneIsNotSelected) {
  library = {dir + "gone.wav"};
  // Being placed: selected (the pages adjust it while it follows the mouse).
  ASSERT_TRUE(AddSound(Context(), host, 0));
  ASSERT_TRUE(s.Engine().IsAdding());
  ASSERT_NE(SelectedSound(Context()), nullptr);
  EXPECT_EQ(ClassifySelection(Context()), k3DSound);
  // The placement cancelled: gone.
  s.Engine().CancelAdd();
  EXPECT_EQ(SelectedSound(Context()), nullptr);
  EXPECT_EQ(ClassifySelection(Context()), kNothing);
  EXPECT_FALSE(EditSound(Context(), [](SoundFields& f) { f.volume = 0.1f; }));
  // Placed, then its creation undone: gone, and the pages write nothing.
  CAudio* sound = PlacedSound();
  ASSERT_NE(sound, nullptr);
  ref_pointer<CAudio> held = sound;
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(SelectedSound(Context()), nullptr);
  EXPECT_EQ(ClassifySelection(Context()), kNothing);
  EXPECT_FALSE(EditSound(Context(), [](SoundFields& f) { f.volume = 0.1f; }));
  EXPECT_FLOAT_EQ(held->m_fGain, 0.7f);
}

TEST_F(SoundPageLogicTest, ALibraryFileBecomesTheSoundsAndAnUnreadableOneChangesNothing) {
  const std::string hum = dir + "hum.wav", gone = dir + "gone.wav", folder = dir + "folder.wav";
  ASSERT_TRUE(testing_support::WriteFileBytes(hum, HumWav()));
  std::filesystem::create_directories(folder);
  library = {gone, hum, folder};
  CAudio* sound = PlacedSound();
  ASSERT_NE(sound, nullptr);
  ref_pointer<CAudioBuf> first = sound->m_Buffer;
  ASSERT_TRUE(first);
  EXPECT_EQ(SoundSourceTitle(*sound), "gone");
  host.messages.clear();

  // A readable file: the sound's buffer, the default for the next sound,
  // one undo step.
  ASSERT_TRUE(ChooseSoundFile(Context(), host, 1));
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
  ASSERT_TRUE(sound->m_Buffer);
  EXPECT_EQ(sound->m_Buffer->m_Path, hum);
  EXPECT_EQ(SoundSourceTitle(*sound), "hum");
  EXPECT_EQ(Sounds()->m_CurrentFileName, hum);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(sound->m_Buffer.get(), first.get());
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(sound->m_Buffer->m_Path, hum);

  // A missing file and a folder: a message that names the file and the
  // reason; nothing changes, not even the buffers kept.
  const struct {
    size_t index;
    std::string path, reason;
  } refused[] = {{0, gone, "the file is missing"}, {2, folder, "it is no regular file"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    Sounds()->GetBuffers().erase(r.path);
    const std::string history = s.DescribeHistory();
    host.messages.clear();
    EXPECT_FALSE(ChooseSoundFile(Context(), host, r.index));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("\"" + r.path + "\""), std::string::npos) << host.messages[0];
    EXPECT_NE(host.messages[0].find(r.reason), std::string::npos) << host.messages[0];
    EXPECT_EQ(sound->m_Buffer->m_Path, hum);
    EXPECT_EQ(Sounds()->m_CurrentFileName, hum);
    EXPECT_EQ(Sounds()->GetBuffers().count(r.path), 0u);
    EXPECT_EQ(s.DescribeHistory(), history);
  }
  // Past the library's end, or without a selected sound: nothing.
  EXPECT_FALSE(ChooseSoundFile(Context(), host, 3));
  s.Engine().SetSelection(nullptr);
  EXPECT_FALSE(ChooseSoundFile(Context(), host, 1));
}

TEST_F(SoundPageLogicTest, TheSoundListOpensAwayFromTheDesktopsEdges) {
  const struct {
    int x, y, ex, ey;
  } cases[] = {{100, 100, 100, 100}, {1000, 100, 700, 100}, {100, 700, 100, 550}, {1000, 700, 700, 550},
               {700, 618, 700, 618}};
  for (const auto& c : cases) {
    int x = 0, y = 0;
    PopupOrigin(c.x, c.y, 300, 150, 1024, 768, x, y);
    EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
    EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
  }
}

}  // namespace
