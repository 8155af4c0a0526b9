// The 3D view's right-button menu in the program, with input sent through
// the X server (xdotool): a right click opens the menu, the keyboard picks
// a row as a user would, and the scene shows the row's work: Delete, Hide,
// Lock, Cut, Create Group and Explode act on the clicked object, Copy and
// Paste make a placed copy, and the menu's "UnDo" gives each back. Then
// "Add Character..." opens the file dialog, the character is placed with a
// click, its clip menu heads the right-button menu and switches its clip,
// the Objects tab's characters page follows it, and Ctrl+Z takes the
// character away (and out of the selection and the page). With a light
// selected, "Export Selected" is disabled and "FlipDirection" turns it, as
// one step that Ctrl+Z takes back.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/TirSoftApp.h"
#include "app/WxMessageBoxes.h"
#include "app/ProgramTestFixture.h"
#include "app/ToolkitTestSupport.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftView.h"
#include "app/frame/ContextMenu.h"
#include "app/frame/MainFrame.h"
#include "app/pages/CharacterPage.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "app/pages/FunctionView.h"
#include "exchange/characters/CallodaMesh.h"
#include "exchange/characters/CallodaPlugin.h"
#include "exchange/characters/CharacterTestFixture.h"
#include "objects/lights/LightSources.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

// A photograph of the whole screen a while after it is started, taken
// from the program's own loop (which a menu's loop keeps turning).
class ScreenShooter : public wxTimer {
 public:
  explicit ScreenShooter(Display* display) : m_pDisplay(display) {}
  void ShootAfter(int milliseconds, const std::string& path) {
    m_Path = path;
    colours = 0;
    StartOnce(milliseconds);
  }
  void Notify() override { colours = testing_support::WindowColours(m_pDisplay, DefaultRootWindow(m_pDisplay), m_Path); }
  size_t colours = 0;

 private:
  Display* m_pDisplay;
  std::string m_Path;
};

class ContextMenuInputTest : public ProgramTestFixture {
 protected:
  ContextMenuInputTest() : ProgramTestFixture("contextmenu") {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    shooter = std::make_unique<ScreenShooter>(display);
  }
  void TearDown() override {
    if (shooter) shooter->Stop();
    ProgramTestFixture::TearDown();
  }
  std::vector<std::string> Move(wxPoint p) { return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}; }
  // A left click on the view.
  bool ClickView(wxPoint p, const std::function<bool()>& done) {
    std::vector<std::string> chain = Move(p);
    chain.insert(chain.end(), {"sleep", "0.3", "click", "1"});
    return Drive(chain, done);
  }
  // A right click on the view, the pointer moved off the menu (up and to
  // the left of it), then the keys through the menu.
  std::vector<std::string> MenuKeys(wxPoint p, const std::vector<std::string>& keys) {
    std::vector<std::string> chain = Move(p);
    chain.insert(chain.end(), {"sleep", "0.3", "click", "3", "sleep", "2.0", "mousemove_relative", "--", "-40", "-40",
                               "sleep", "0.5", "key", "--delay", "150"});
    chain.insert(chain.end(), keys.begin(), keys.end());
    return chain;
  }
  bool Menu(wxPoint p, const std::vector<std::string>& keys, const std::function<bool()>& done) {
    return Drive(MenuKeys(p, keys), done);
  }
  static std::vector<std::string> Down(int n, std::vector<std::string> then) {
    std::vector<std::string> keys(static_cast<size_t>(n), "Down");
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
  }
  // The popup of nothing selected: its third enabled row is "UnDo", after
  // "Model Info" and "Add Page".
  bool MenuUndo(const std::function<bool()>& done) { return Menu(At(0.5, 0.04), Down(3, {"Return"}), done); }
  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  SGNode* Selected() { return Opera() ? Opera()->GetSelectedNode() : nullptr; }
  SGNode* Root() { return app->GetScene()->GetRoot(); }
  void Shoot(const std::string& name) {
    testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + name);
  }

  std::unique_ptr<ScreenShooter> shooter;
};

// Rows of popup 0 (an object selected) counted in enabled rows from the
// top, as the keyboard walks them (Export Selection, the tenth, is enabled
// with a selection).
constexpr int kCopy = 1, kCut = 2, kPaste = 3, kDelete = 4, kHideAndLock = 12, kComponents = 13;

TEST_F(ContextMenuInputTest, TheMenusEditingRowsActOnTheClickedObjectAndUndoGivesItBack) {
  const wxPoint centre = At(0.5, 0.5);
  ASSERT_TRUE(ClickView(centre, [this] { return Selected() != nullptr; })) << "the click selected nothing";
  ref_pointer<SGNode> node = Selected();
  ref_pointer<SGNode> parent = node->Parent();
  ASSERT_NE(parent, nullptr);
  Shoot("0-selected.ppm");

  // Delete, then the menu's UnDo.
  shooter->ShootAfter(2000, dir + "1-menu.ppm");
  EXPECT_TRUE(Menu(centre, Down(kDelete, {"Return"}), [&] { return node->Parent() == nullptr; })) << "Delete";
  EXPECT_GT(shooter->colours, 0u);
  Shoot("1-deleted.ppm");
  EXPECT_TRUE(MenuUndo([&] { return node->Parent() == parent.get(); })) << "UnDo after Delete";

  // Hide and Lock, each undone.
  ASSERT_TRUE(ClickView(centre, [&] { return Selected() == node.get(); }));
  EXPECT_TRUE(Menu(centre, Down(kHideAndLock, {"Right", "Return"}), [&] { return node->IsHiding(); })) << "Hide";
  Shoot("2-hidden.ppm");
  EXPECT_TRUE(MenuUndo([&] { return !node->IsHiding(); })) << "UnDo after Hide";
  ASSERT_TRUE(ClickView(centre, [&] { return Selected() == node.get(); }));
  EXPECT_TRUE(Menu(centre, Down(kHideAndLock, {"Right", "Down", "Return"}),
                   [&] { return node->HasFlag(NodeFlag::kLocked); }))
      << "Lock";
  EXPECT_TRUE(MenuUndo([&] { return !node->HasFlag(NodeFlag::kLocked); })) << "UnDo after Lock";

  // Cut, undone.
  ASSERT_TRUE(ClickView(centre, [&] { return Selected() == node.get(); }));
  EXPECT_TRUE(Menu(centre, Down(kCut, {"Return"}), [&] { return node->Parent() == nullptr; })) << "Cut";
  EXPECT_TRUE(MenuUndo([&] { return node->Parent() == parent.get(); })) << "UnDo after Cut";

  // Create Group: the object goes into a new group; Explode puts it back
  // (as a reference of itself); two UnDo give the group and then the
  // object back.
  ASSERT_TRUE(ClickView(centre, [&] { return Selected() == node.get(); }));
  EXPECT_TRUE(Menu(centre, Down(kComponents, {"Right", "Return"}),
                   [&] { return node->Parent() && node->Parent()->m_Name == "New Created Compeont"; }))
      << "Create Group";
  ref_pointer<SGNode> group = node->Parent();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(Menu(centre, Down(kComponents, {"Right", "Down", "Return"}), [&] { return group->Parent() == nullptr; }))
      << "Explode";
  // After the explode its children are selected: popup 0, "UnDo" is row 5.
  EXPECT_TRUE(Menu(centre, Down(5, {"Return"}), [&] { return group->Parent() != nullptr; })) << "UnDo after Explode";
  EXPECT_TRUE(MenuUndo([&] { return node->Parent() == parent.get(); })) << "UnDo after Create Group";

  // Copy and Paste: the copy follows the pointer until a click places it;
  // UnDo takes it away.
  SGNode* group0 = Opera()->GetEdittingNode();
  ASSERT_NE(group0, nullptr);
  const size_t children = group0->Children().size();
  ASSERT_TRUE(ClickView(centre, [&] { return Selected() == node.get(); }));
  EXPECT_TRUE(Menu(centre, Down(kCopy, {"Return"}), [&] { return true; }));
  EXPECT_TRUE(Menu(centre, Down(kPaste, {"Return"}), [&] { return Opera()->IsAdding(); })) << "Paste";
  std::vector<std::string> place = Move(At(0.3, 0.6));
  place.insert(place.end(), {"sleep", "0.5", "click", "1"});
  EXPECT_TRUE(Drive(place, [&] { return !Opera()->IsAdding() && group0->Children().size() == children + 1; }))
      << "the pasted copy was not placed";
  Shoot("3-pasted.ppm");
  EXPECT_TRUE(Menu(At(0.5, 0.04), Down(5, {"Return"}), [&] { return group0->Children().size() == children; }))
      << "UnDo after Paste";
}

// A light selected: the menu of an object that is no model. Its last row,
// "Export Selected", has no geometry to export and is disabled, so the
// keyboard's Up from the top lands on "FlipDirection", which turns the
// light round.
TEST_F(ContextMenuInputTest, WithALightSelectedExportSelectedIsDisabledAndFlipDirectionTurnsIt) {
  ASSERT_TRUE(ObjectPages::CreateSpotLight(CurrentObjectContext()));
  ASSERT_TRUE(Opera()->IsAdding());
  ASSERT_TRUE(ClickView(At(0.5, 0.5), [this] { return !Opera()->IsAdding(); })) << "the click did not place the light";
  LightSource_Spot* spot = ObjectPages::SelectedSpotLight(CurrentObjectContext());
  ASSERT_NE(spot, nullptr) << "the placed light is not selected";
  ASSERT_EQ(ChooseContextMenu(*Opera(), false).popup, 3);
  const VERTEX3D before = spot->GetDirection();
  ASSERT_GT(before.length(), 0.5f);
  EXPECT_TRUE(Menu(At(0.5, 0.04), {"Up", "Return"}, [&] { return (spot->GetDirection() + before).length() < 1e-4f; }))
      << "the last enabled row of the light's menu is not \"FlipDirection\"";
  EXPECT_EQ(ObjectPages::SelectedSpotLight(CurrentObjectContext()), spot);

  // The turn is one step of the history: Ctrl+Z in the view turns the
  // light back, Ctrl+Y turns it round again, and the light stays placed.
  const VERTEX3D turned = spot->GetDirection();
  EXPECT_TRUE(KeysInView({"ctrl+z"}, [&] { return (spot->GetDirection() - before).length() < 1e-4f; }))
      << "Ctrl+Z did not give the direction before the turn back";
  EXPECT_EQ(ObjectPages::SelectedSpotLight(CurrentObjectContext()), spot) << "undo took the light away";
  EXPECT_TRUE(KeysInView({"ctrl+y"}, [&] { return (spot->GetDirection() - turned).length() < 1e-4f; }))
      << "Ctrl+Y did not turn the light round again";
}

TEST_F(ContextMenuInputTest, AddCharacterPlacesACharacterWhoseClipMenuHeadsTheRightButtonMenu) {
  const std::string dae = dir + "walker.dae";
  ASSERT_TRUE(CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), dae));
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  ASSERT_FALSE(SceneHasCharacters(*scene));

  // Nothing selected: popup 1, whose last row is "Add Character...". The
  // file dialog takes the path typed into its location field; a click on
  // the view places the character.
  toolkit_windows::DialogAnswer answer(display, kFileDialog, FileDialogKeys(dae, {"key", "Return"}));
  ASSERT_TRUE(Menu(At(0.5, 0.04), {"Up", "Return"}, [&] { return Opera()->IsAdding(); }))
      << "nothing was handed over for placing (the dialog took its keys: " << answer.Answered() << ")";
  std::vector<std::string> place = Move(At(0.45, 0.75));
  place.insert(place.end(), {"sleep", "0.5", "mousemove_relative", "--", "5", "5", "sleep", "0.5", "click", "1"});
  ASSERT_TRUE(Drive(place, [&] { return SceneHasCharacters(*scene) && !Opera()->IsAdding(); }))
      << "no character was placed";
  EXPECT_EQ(GetCallodaPlugin()->GetFileName(), dae);
  Pump([] { return false; }, std::chrono::seconds(2));
  Shoot("4-character.ppm");

  // The placed character is selected: the page lists its clips.
  CCallodaMesh* walker = nullptr;
  for (const auto& entry : Opera()->GetSelectedAttatchments())
    if (auto* mesh = dynamic_cast<CCallodaMesh*>(entry.second.get())) walker = mesh;
  ASSERT_NE(walker, nullptr) << "the placed character is not selected";
  ASSERT_GE(walker->clips.size(), 2u);
  wxChoice* clips = frame->GetFunctionView()->ObjectsTab()->CharacterPage().ClipChoice();
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(clips->GetCount(), walker->clips.size());
  EXPECT_TRUE(clips->IsEnabled());

  // The right-button menu starts with the clips, the last clip on top.
  walker->currentClip = walker->clips.front();
  shooter->ShootAfter(2000, dir + "5-clip-menu.ppm");
  EXPECT_TRUE(Menu(At(0.5, 0.04), {"Down", "Return"},
                   [&] { return walker->currentClip.name == walker->clips.back().name; }))
      << "the clip menu's top row did not switch the clip";
  EXPECT_GT(shooter->colours, 0u);
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(clips->GetSelection(), static_cast<int>(walker->clips.size()) - 1) << "the page did not follow";

  // Ctrl+Z in the view takes the character away; the selection and the
  // page let it go.
  std::vector<std::string> undo{"windowfocus", "--sync", std::to_string(frame->GetView()->GetEngineWindow()->window),
                                "sleep", "0.3", "key", "ctrl+z"};
  EXPECT_TRUE(Drive(undo, [&] { return !SceneHasCharacters(*scene); })) << "Ctrl+Z left the character";
  EXPECT_TRUE(Opera()->GetSelectedAttatchments().empty()) << "the selection still holds the removed character";
  EXPECT_EQ(clips->GetCount(), 0u);
  EXPECT_FALSE(clips->IsEnabled());
}


// Character files a user may pick by mistake and a cancelled dialog: each
// refused file is named in a message with the reason, and nothing is
// handed over for placing.
TEST_F(ContextMenuInputTest, FilesThatHoldNoCharacterAreRefusedByNameAndACancelledDialogAddsNothing) {
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  const std::string walker = dir + "walker.dae";
  ASSERT_TRUE(CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), walker));
  const std::string whole = testing_support::ReadFileBytes(walker);
  const std::string damaged = dir + "damaged.dae";
  ASSERT_TRUE(testing_support::WriteFileBytes(damaged, whole.substr(0, whole.size() / 2)));
  const std::string still = dir + "still.dae";
  ASSERT_TRUE(testing_support::WriteFileBytes(
      still,
      "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
      "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0"
      "</float_array><technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
      "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
      "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"1\">"
      "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>"
      "</library_geometries><library_visual_scenes><visual_scene id=\"s\"><node id=\"n\"><instance_geometry url=\"#g\"/>"
      "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>"));
  auto placed = [&] { return scene->CollectAttachmentIncs(ATT_CHARACTER).size(); };
  ASSERT_EQ(placed(), 0u);

  // "Add Character..." from the menu of nothing selected; the path typed
  // into the dialog and Return, or Escape to cancel it.
  for (const std::string& bad : {still, damaged}) {
    testing_support::MessageBoxRecorder boxes(IDOK);
    toolkit_windows::DialogAnswer answer(display, kFileDialog, FileDialogKeys(bad, {"key", "Return"}));
    EXPECT_TRUE(Menu(At(0.5, 0.04), {"Up", "Return"}, [&] { return boxes.Count() > 0; })) << bad << ": no message";
    ASSERT_EQ(boxes.Count(), 1u) << bad;
    EXPECT_NE(boxes.Boxes().front().text.find(bad), std::string::npos) << boxes.Boxes().front().text;
    EXPECT_FALSE(Opera()->IsAdding()) << bad;
    EXPECT_EQ(placed(), 0u) << bad;
  }
  {
    // The dialog cancelled: nothing is added, no path is kept.
    testing_support::MessageBoxRecorder boxes(IDOK);
    toolkit_windows::DialogAnswer answer(display, kFileDialog, {"key", "Escape"});
    EXPECT_TRUE(Menu(At(0.5, 0.04), {"Up", "Return"}, [&] { return answer.Answered() && !Opera()->IsAdding(); }));
    EXPECT_EQ(placed(), 0u);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(GetCallodaPlugin()->GetFileName(), "") << "a cancelled dialog keeps no path";
  }

  Shoot("6-refused.ppm");
}

}  // namespace
