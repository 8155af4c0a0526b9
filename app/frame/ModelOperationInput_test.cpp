// The right-button menu's "Flip Model" and the undo keys in the program,
// with input sent through the X server (xdotool): a click selects an object
// of the sample scene, right click -> Model Operation -> Flip Model mirrors
// it (its local matrix turns mirroring, its box stays), and the menu's
// "UnDo" gives the matrix back exactly. Then Ctrl+Z pressed while a control
// of the function panel has the keyboard (not the 3D view) undoes the next
// flip, and Ctrl+Z typed into a text field of the main window is left to
// the field.

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "app/ProgramTestFixture.h"
#include "app/core/TirSoftView.h"
#include "app/pages/FunctionView.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

class ModelOperationInputTest : public ProgramTestFixture {
 protected:
  ModelOperationInputTest() : ProgramTestFixture("modeloperation") {}

  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    view = SettledScreenRect(frame->GetView());
    ASSERT_FALSE(view.IsEmpty()) << "the view did not settle";
  }
  wxPoint At(double fx, double fy) const {
    return {view.x + static_cast<int>(fx * view.width), view.y + static_cast<int>(fy * view.height)};
  }
  static std::vector<std::string> Move(wxPoint p) {
    return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)};
  }
  bool Click(wxPoint p, const std::function<bool()>& done) {
    std::vector<std::string> chain = Move(p);
    chain.insert(chain.end(), {"sleep", "0.3", "click", "1"});
    return Drive(chain, done);
  }
  // A right click on the view, the pointer moved off the menu, then the
  // keys through the menu.
  bool Menu(wxPoint p, const std::vector<std::string>& keys, const std::function<bool()>& done) {
    std::vector<std::string> chain = Move(p);
    chain.insert(chain.end(), {"sleep", "0.3", "click", "3", "sleep", "2.0", "mousemove_relative", "--", "-40", "-40",
                               "sleep", "0.5", "key", "--delay", "150"});
    chain.insert(chain.end(), keys.begin(), keys.end());
    return Drive(chain, done);
  }
  // Popup 0 (an object selected), counted in enabled rows from the top:
  // "Model Operation" is the fourteenth, "Flip Model" its second row.
  bool MenuFlip(const std::function<bool()>& done) {
    std::vector<std::string> keys(14, "Down");
    keys.insert(keys.end(), {"Right", "Down", "Return"});
    return Menu(At(0.5, 0.5), keys, done);
  }
  // "Adjuest To Center" is the fifth row of "Model Operation".
  bool MenuAdjustToCenter(const std::function<bool()>& done) {
    std::vector<std::string> keys(14, "Down");
    keys.insert(keys.end(), {"Right", "Down", "Down", "Down", "Down", "Return"});
    return Menu(At(0.5, 0.5), keys, done);
  }
  // The flipped object stays selected: popup 0, whose fifth enabled row is
  // "UnDo".
  bool MenuUndo(const std::function<bool()>& done) {
    return Menu(At(0.5, 0.5), {"Down", "Down", "Down", "Down", "Down", "Return"}, done);
  }
  bool SelectCentre() {
    return Click(At(0.5, 0.5), [this] { return Selected() != nullptr; });
  }
  bool Press(const std::string& keys, const std::function<bool()>& done) {
    return Drive({"sleep", "0.3", "key", keys}, done);
  }

  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  SGNode* Selected() { return Opera() ? Opera()->GetSelectedNode() : nullptr; }
  void Shoot(const std::string& name) {
    testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + name);
  }
  static bool Mirrored(SGNode* node) { return node->GetCompondMatrix().det3() < 0.0f; }

  wxRect view;
};

TEST_F(ModelOperationInputTest, FlipModelMirrorsTheObjectAndTheMenusUndoOrCtrlZOnAPanelGivesItBack) {
  ASSERT_TRUE(SelectCentre()) << "the click selected nothing";
  ref_pointer<SGNode> node = Selected();
  const MATH_LIB::Matrixd was = node->GetCompondMatrix();
  const SGBoundingBox box = node->GetBoundingBox();
  ASSERT_FALSE(Mirrored(node.get()));
  Shoot("0-selected.ppm");

  EXPECT_TRUE(MenuFlip([&] { return Mirrored(node.get()); })) << "Flip Model";
  const SGBoundingBox mirrored = node->GetBoundingBox();
  EXPECT_NEAR((mirrored.Min() - box.Min()).length(), 0.0f, 1e-3f * box.GetDiagonalLength()) << "the box stays";
  EXPECT_NEAR((mirrored.Max() - box.Max()).length(), 0.0f, 1e-3f * box.GetDiagonalLength()) << "the box stays";
  Shoot("1-flipped.ppm");
  EXPECT_TRUE(MenuUndo([&] { return node->GetCompondMatrix() == was; })) << "UnDo after Flip Model";
  Shoot("2-undone.ppm");

  // Flipped again; a click on the function panel's tab strip gives it the
  // keyboard, and Ctrl+Z there undoes the flip.
  ASSERT_TRUE(Click(At(0.5, 0.5), [&] { return Selected() == node.get(); }));
  ASSERT_TRUE(MenuFlip([&] { return Mirrored(node.get()); })) << "Flip Model again";
  wxNotebook* tabs = nullptr;
  std::function<void(wxWindow*)> find = [&](wxWindow* window) {
    if (!tabs) tabs = dynamic_cast<wxNotebook*>(window);
    for (wxWindow* child : window->GetChildren()) find(child);
  };
  find(frame->GetFunctionView());
  ASSERT_NE(tabs, nullptr);
  const wxRect strip = SettledScreenRect(tabs);
  ASSERT_FALSE(strip.IsEmpty());
  ASSERT_TRUE(Click({strip.x + 24, strip.y + 12}, [&] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus && focus != frame->GetView() && !frame->GetView()->IsDescendant(focus) && !TakesOwnUndoKeys(focus);
  })) << "the tab strip did not take the keyboard";
  EXPECT_TRUE(Mirrored(node.get())) << "the click changed nothing";
  EXPECT_TRUE(Press("ctrl+z", [&] { return node->GetCompondMatrix() == was; })) << "Ctrl+Z on the tab strip";
  EXPECT_TRUE(Press("ctrl+y", [&] { return Mirrored(node.get()); })) << "Ctrl+Y on the tab strip";

  // A text field keeps Ctrl+Z for itself: the flip stays.
  const wxPoint place = frame->GetTopArea()->ScreenToClient(At(0.3, 0.0));
  auto* field = new wxTextCtrl(frame->GetTopArea(), wxID_ANY, "typed", wxPoint(place.x, 4), wxSize(160, 30));
  field->Raise();
  const wxRect fieldRect = SettledScreenRect(field);
  ASSERT_FALSE(fieldRect.IsEmpty());
  EXPECT_TRUE(Click({fieldRect.x + 20, fieldRect.y + fieldRect.height / 2}, [&] { return wxWindow::FindFocus() == field; }))
      << "the text field did not take the keyboard";
  Press("ctrl+z", [] { return false; });
  EXPECT_TRUE(Mirrored(node.get())) << "Ctrl+Z in a text field undid the flip";
  field->Destroy();
}

// The pivot of the selected object is put off the bottom centre of its
// content first, as an edit of the content inside it leaves it; right click
// -> Model Operation -> Adjuest To Center puts it back at the centre without
// moving the content, the menu's "UnDo" gives the pivot back and Ctrl+Y in
// the view moves it to the centre again.
TEST_F(ModelOperationInputTest, AdjuestToCenterMovesThePivotAndTheMenusUndoGivesItBack) {
  ASSERT_TRUE(SelectCentre()) << "the click selected nothing";
  ref_pointer<SGNode> node = Selected();
  const SGBoundingBox box = node->GetBoundingBox();
  const float size = node->GetLocalBox().GetDiagonalLength();
  const VERTEX3D centred = node->GetCompondMatrix().getTrans();
  ASSERT_TRUE(node->MovePivot(VERTEX3D(0.3f, 0.2f, 0.1f) * size, app->GetScene())) << "a shared geometry";
  const MATH_LIB::Matrixd off = node->GetCompondMatrix();
  const float tolerance = 1e-4f * box.GetDiagonalLength();
  ASSERT_GT((off.getTrans() - centred).length(), 100 * tolerance);
  const auto near = [tolerance](VERTEX3D a, VERTEX3D b) { return (a - b).length() < tolerance; };
  const auto inPlace = [&] {
    return near(node->GetBoundingBox().Min(), box.Min()) && near(node->GetBoundingBox().Max(), box.Max());
  };
  ASSERT_TRUE(inPlace());
  const auto atCentre = [&] { return near(node->GetCompondMatrix().getTrans(), centred); };
  const auto offCentre = [&] { return near(node->GetCompondMatrix().getTrans(), off.getTrans()); };

  EXPECT_TRUE(MenuAdjustToCenter(atCentre)) << "Adjuest To Center";
  EXPECT_TRUE(inPlace()) << "the content moved";
  EXPECT_EQ(Selected(), node.get());
  Shoot("3-centred.ppm");
  EXPECT_TRUE(MenuUndo(offCentre)) << "UnDo after Adjuest To Center";
  EXPECT_TRUE(inPlace()) << "the content moved";
  EXPECT_TRUE(KeysInView({"ctrl+y"}, atCentre)) << "Ctrl+Y in the view";
  EXPECT_TRUE(inPlace()) << "the content moved";
}

}  // namespace
