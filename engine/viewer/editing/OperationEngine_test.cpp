// The operation engine on a small scene: each operation, its undo and its
// redo, the history's bounds, commands whose objects left the scene, and a
// long random sequence against its replay.

#include "viewer/editing/OperationEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "foundation/core/ChangeFlags.h"
#include "objects/sound/AudioOpera.h"
#include "platform/Messages.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/EditingTestSupport.h"
#include "viewer/editing/OperaStateDef.h"

namespace {

using namespace editing_test;

// ---- one operation, undone and redone -------------------------------------------------

struct OperationCase {
  const char* name;
  std::function<void(EditingScene&)> before;  // not recorded (setup)
  std::function<void(EditingScene&)> step;
  std::string scene, selection, history;      // after the step
  std::string undone;                         // the scene after Undo
};

void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.name; }

const std::string kStart = "A@0.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 G@6.00,0.00,0.00";

void NoSetup(EditingScene&) {}

const OperationCase kOperations[] = {
    {"DeleteObject", NoSetup, [](EditingScene& s) { s.Engine().DeleteObject(s.Handle("A")); },
     "B@2.00,0.00,0.00 C@4.00,0.00,0.00 G@6.00,0.00,0.00", "", "1/1", kStart},
    {"DeleteTwoAsOne", NoSetup,
     [](EditingScene& s) {
       s.Select({"A", "G"});
       s.Engine().DeleteObject(s.Engine().GetSelection());
     },
     "B@2.00,0.00,0.00 C@4.00,0.00,0.00", "", "1/1", kStart},
    {"Cut", NoSetup, [](EditingScene& s) { s.Engine().Cut(s.Handle("C")); },
     "A@0.00,0.00,0.00 B@2.00,0.00,0.00 G@6.00,0.00,0.00", "", "1/1", kStart},
    {"CopyPaste", [](EditingScene& s) { s.Engine().Copy(s.Handle("B")); },
     [](EditingScene& s) {
       EXPECT_EQ(s.Engine().Paste(), 0);
       EXPECT_TRUE(s.Engine().IsAdding());
       s.Engine().HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0);  // placed where it stands
       EXPECT_FALSE(s.Engine().IsAdding());
     },
     "A@0.00,0.00,0.00 B@2.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 G@6.00,0.00,0.00", "B", "1/1", kStart},
    {"AddObject", NoSetup,
     [](EditingScene& s) {
       ref_pointer<SGNode> d = NamedBox("D", VERTEX3D(10, 0, 0), VERTEX3D(11, 1, 1));
       s.Engine().AddObject(TirvaneEngineAPI::MakeNodeHandle(d.get(), s.scene.get()));
       s.Engine().HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0);
     },
     "A@0.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 D@10.00,0.00,0.00 G@6.00,0.00,0.00", "D", "1/1", kStart},
    {"Hide", [](EditingScene& s) { s.Select({"B"}); }, [](EditingScene& s) { s.Engine().HideSelection(); },
     "A@0.00,0.00,0.00 B[h]@2.00,0.00,0.00 C@4.00,0.00,0.00 G@6.00,0.00,0.00", "", "1/1", kStart},
    {"ShowLast",
     [](EditingScene& s) {
       s.Select({"B", "C"});
       s.Engine().HideSelection();
     },
     [](EditingScene& s) { s.Engine().ShowObjects(); }, kStart, "", "2/2",
     "A@0.00,0.00,0.00 B[h]@2.00,0.00,0.00 C[h]@4.00,0.00,0.00 G@6.00,0.00,0.00"},
    {"Lock", [](EditingScene& s) { s.Select({"C"}); }, [](EditingScene& s) { s.Engine().LockSelection(); },
     "A@0.00,0.00,0.00 B@2.00,0.00,0.00 C[l]@4.00,0.00,0.00 G@6.00,0.00,0.00", "", "1/1", kStart},
    // Undoing "unlock all" locks every node of the scene, also those that
    // were never locked.
    {"UnlockAll",
     [](EditingScene& s) {
       s.Select({"C"});
       s.Engine().LockSelection();
     },
     [](EditingScene& s) { s.Engine().UnlockAll(); }, kStart, "", "2/2",
     "A[l]@0.00,0.00,0.00 B[l]@2.00,0.00,0.00 C[l]@4.00,0.00,0.00 G[l]@6.00,0.00,0.00"},
    {"Move",
     NoSetup,
     [](EditingScene& s) {
       ref_pointer<OperateableObject> a = s.Handle("A");
       s.Engine().PushCommand(new CCommandTransformObj(*s.viewer, a.get()));
       a->SetPostion(a->GetPostion() + VERTEX3D(0, 3, 1));
     },
     "A@0.00,3.00,1.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 G@6.00,0.00,0.00", "", "1/1", kStart},
    {"DeleteKey", [](EditingScene& s) { s.Select({"B"}); },
     [](EditingScene& s) {
       EXPECT_TRUE(s.Engine().HandleMessages(nullptr, WM_KEYDOWN, VK_DELETE, 0));
     },
     "A@0.00,0.00,0.00 C@4.00,0.00,0.00 G@6.00,0.00,0.00", "", "1/1", kStart},
    {"DeleteInsideGroup", [](EditingScene& s) { s.Engine().EnterGroup(s.Find("G"), s.scene.get()); },
     [](EditingScene& s) {
       s.Engine().DeleteObject(s.Handle("G.in"));
       s.Engine().ExitToRoot();  // undo puts it back into G all the same
     },
     "A@0.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 G@empty", "", "1/1", kStart},
};

class OperationTable : public ::testing::TestWithParam<OperationCase> {};

TEST_P(OperationTable, StepUndoAndRedoLeaveTheSceneSelectionAndHistoryAsExpected) {
  const OperationCase& c = GetParam();
  EditingScene s({"A", "B", "C", "G"});
  ASSERT_EQ(s.Describe(), kStart);
  c.before(s);
  const size_t gInside = s.Find("G")->Children().size();
  c.step(s);
  EXPECT_EQ(s.Describe(), c.scene);
  EXPECT_EQ(s.DescribeSelection(), c.selection);
  EXPECT_EQ(s.DescribeHistory(), c.history);
  const std::string after = s.Describe();

  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(s.Describe(), c.undone);
  const size_t kept = s.Engine().GetHistorySize();
  EXPECT_EQ(s.DescribeHistory(), std::to_string(kept - 1) + "/" + std::to_string(kept));
  if (std::string(c.name) == "DeleteInsideGroup") {
    EXPECT_EQ(s.Find("G")->Children().size(), gInside);
  }

  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(s.Describe(), after);
  EXPECT_EQ(s.DescribeHistory(), c.history);
  EXPECT_FALSE(s.Engine().Redo());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OperationTable, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- operations that record nothing -------------------------------------------------------

TEST(OperationEngineTest, SelectionsRecordNothingAndFollowTheirRules) {
  EditingScene s({"A", "B", "C", "G"});
  s.Engine().SelectAll();
  EXPECT_EQ(s.DescribeSelection(), "A B C G");
  // Locked and hidden children are passed over.
  s.Select({"B"});
  s.Engine().LockSelection();
  s.Select({"C"});
  s.Engine().HideSelection();
  s.Engine().SelectAll();
  EXPECT_EQ(s.DescribeSelection(), "A G");
  // The same material: A and C's boxes (C is hidden, but the material
  // selection sees every instance), direct-select mode stays on.
  s.Engine().SelectSameMaterial(s.material.get());
  EXPECT_EQ(s.DescribeSelection(), "#3");  // A, C and G's inner box
  EXPECT_EQ(s.scene->GetRenderingParam().DirectSelect, 1);
  EXPECT_EQ(s.DescribeHistory(), "2/2");
  // Adding an equal object changes nothing; two calls of GetSelection with
  // several selected give two objects.
  s.Select({"A", "G"});
  s.Selection().AddToSelection(s.Handle("A"));
  EXPECT_EQ(s.DescribeSelection(), "A G");
  ref_pointer<OperateableObject> one = s.Engine().GetSelection(), two = s.Engine().GetSelection();
  EXPECT_NE(one.get(), two.get());
  EXPECT_TRUE(*one == *two);
}

TEST(OperationEngineTest, SpaceAddsOneTrackPointPerReleaseAndMAndEscSwitchTheGizmo) {
  EditingScene s({"A"});
  auto& e = s.Engine();
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_KEYUP, VK_SPACE, 0));  // nothing selected: consumed all the same
  s.Select({"A"});
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_KEYUP, VK_SPACE, 0));
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_KEYUP, VK_SPACE, 0));
  ASSERT_NE(s.Find("A")->GetTrack(), nullptr);
  EXPECT_EQ(s.Find("A")->GetTrack()->m_Points.size(), 2u);
  e.HandleMessages(nullptr, WM_KEYUP, 'M', 0);
  EXPECT_TRUE(e.IsEditFlagSet());
  e.HandleMessages(nullptr, WM_KEYUP, VK_ESCAPE, 0);
  EXPECT_FALSE(e.IsEditFlagSet());
  EXPECT_FALSE(e.IsInOperation());
}

TEST(OperationEngineTest, PasteRefusesAGroupInsideTheCopyAndNeedsACopy) {
  EditingScene s({"A", "G"});
  EXPECT_EQ(s.Engine().Paste(), E_FAIL);
  s.Engine().Copy(s.Handle("G"));
  s.Engine().EnterGroup(s.Find("G"), s.scene.get());
  EXPECT_EQ(s.Engine().Paste(), -1);
  EXPECT_EQ(s.Find("G")->Children().size(), 1u);
  EXPECT_EQ(s.DescribeHistory(), "0/0");
  // Two pastes after one copy give two clones.
  s.Engine().ExitToRoot();
  EXPECT_EQ(s.Engine().Paste(), 0);
  EXPECT_EQ(s.Engine().Paste(), 0);
  EXPECT_EQ(s.Describe(), "A@0.00,0.00,0.00 G@2.00,0.00,0.00 G@2.00,0.00,0.00 G@2.00,0.00,0.00");
}

TEST(OperationEngineTest, PickersAreRegisteredOnceAndKeptByReset) {
  EditingScene s({"A"});
  const size_t standard = s.Engine().GetPickers().size();
  ASSERT_EQ(standard, 4u);  // sounds, painted path points, hot spots, lights
  EXPECT_NE(dynamic_cast<CAudioPicker*>(s.Engine().GetPickers().front().get()), nullptr);
  ref_pointer<TirvaneEngineAPI::OperateablePicker> picker = s.Engine().GetPickers().front();
  EXPECT_FALSE(s.Engine().RegisterPicker(picker));
  EXPECT_FALSE(s.Engine().RegisterPicker(nullptr));
  s.Engine().Reset();
  EXPECT_EQ(s.Engine().GetPickers().size(), standard);
  // Attaching the scene again registers them afresh.
  s.viewer->SetScene(s.scene.get());
  EXPECT_EQ(s.Engine().GetPickers().size(), standard);
}

// ---- the history's bounds ---------------------------------------------------------------

class CountingCommand : public TirvaneEngineAPI::IXCommand {
 public:
  explicit CountingCommand(int* reversals, size_t cost = 64) : m_pReversals(reversals), m_nCost(cost) {}
  void ReverseCommand() override { ++*m_pReversals; }
  size_t GetMemoryCost() override { return m_nCost; }

 private:
  int* m_pReversals;
  size_t m_nCost;
};

TEST(OperationEngineHistoryTest, KeepsTwentyDropsTheOldestAndDiscardsWhatWasUndone) {
  EditingScene s({"A"});
  auto& e = s.Engine();
  int reversals = 0;
  for (int i = 0; i < 25; ++i) e.PushCommand(new CountingCommand(&reversals));
  EXPECT_EQ(s.DescribeHistory(), "20/20");
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(e.Undo());
  EXPECT_FALSE(e.Undo());
  EXPECT_EQ(reversals, 20);

  e.Reset();
  for (int i = 0; i < 5; ++i) e.PushCommand(new CountingCommand(&reversals));
  e.Undo();
  e.Undo();
  e.PushCommand(new CountingCommand(&reversals));
  EXPECT_EQ(s.DescribeHistory(), "4/4");
  EXPECT_FALSE(e.Redo());

  // 20 kept, 3 undone: the push drops the oldest before the undone ones.
  e.Reset();
  for (int i = 0; i < 20; ++i) e.PushCommand(new CountingCommand(&reversals));
  for (int i = 0; i < 3; ++i) e.Undo();
  e.PushCommand(new CountingCommand(&reversals));
  EXPECT_EQ(s.DescribeHistory(), "17/17");
  e.PushCommand(nullptr);
  EXPECT_EQ(s.DescribeHistory(), "17/17");
}

TEST(OperationEngineHistoryTest, TheMemoryBoundDropsTheOldestButKeepsTheNewest) {
  EditingScene s({"A"});
  auto& e = s.Engine();
  int reversals = 0;
  const size_t big = OperaStateMachine::COperationEngine::kMaxHistoryBytes / 2 + 1;
  e.PushCommand(new CountingCommand(&reversals));
  e.PushCommand(new CountingCommand(&reversals, big));
  EXPECT_EQ(s.DescribeHistory(), "2/2");
  e.PushCommand(new CountingCommand(&reversals, big));
  EXPECT_EQ(s.DescribeHistory(), "1/1");
  EXPECT_LE(e.GetHistoryBytes(), OperaStateMachine::COperationEngine::kMaxHistoryBytes);
  e.PushCommand(new CountingCommand(&reversals, 3 * big));  // alone above the bound: still kept
  EXPECT_EQ(s.DescribeHistory(), "1/1");
  EXPECT_TRUE(e.Undo());
}

// ---- commands whose objects left the scene ---------------------------------------------

TEST(OperationEngineHistoryTest, AFullResetEmptiesTheHistoryAndTheStatusBarSaysSo) {
  EditingScene s({"A", "B"});
  s.Engine().DeleteObject(s.Handle("A"));
  s.Engine().Copy(s.Handle("B"));
  s.scene->Notify(SceneChange::kAll);
  EXPECT_EQ(s.DescribeHistory(), "0/0");
  EXPECT_EQ(s.Engine().GetCopySource(), nullptr);
  EXPECT_FALSE(s.Engine().Undo());
  ASSERT_EQ(s.callback.notices.size(), 1u);
  // A finished bake empties it too; an empty history says nothing.
  s.Engine().DeleteObject(s.Handle("B"));
  s.scene->Notify(SceneChange::kBakeFinished);
  s.scene->Notify(SceneChange::kBakeFinished);
  EXPECT_EQ(s.DescribeHistory(), "0/0");
  EXPECT_EQ(s.callback.notices.size(), 2u);
  // So does a bake's cut of a large mesh into pieces (a stopped bake keeps
  // them): the history's commands refer to the whole mesh.
  EditingScene cut({"C", "D"});
  cut.Engine().DeleteObject(cut.Handle("C"));
  cut.scene->Notify(SceneChange::kGeometry);
  EXPECT_EQ(cut.DescribeHistory(), "1/1") << "a change of geometry alone keeps the history";
  cut.scene->Notify(SceneChange::kGeometry | SceneChange::kMeshesCut);
  EXPECT_EQ(cut.DescribeHistory(), "0/0");
  EXPECT_EQ(cut.callback.notices.size(), 1u);
}

TEST(OperationEngineHistoryTest, UndoIntoAGroupThatWasDeletedOrClearedIsRefusedCleanly) {
  EditingScene s({"A", "G"});
  s.Engine().EnterGroup(s.Find("G"), s.scene.get());
  s.Engine().DeleteObject(s.Handle("G.in"));
  s.Engine().ExitToRoot();
  // Another tool takes the group out of the scene; nothing told the history.
  s.scene->DeleteNode(s.Find("G"));
  EXPECT_FALSE(s.Engine().Undo());
  EXPECT_EQ(s.Describe(), "A@0.00,0.00,0.00");
  EXPECT_EQ(s.DescribeHistory(), "0/0");
  EXPECT_EQ(s.callback.notices.size(), 1u);

  // Hidden nodes of a cleared tree: the command refuses to touch them.
  s.Select({"A"});
  s.Engine().HideSelection();
  s.Engine().Undo();
  s.scene->ClearScene();
  EXPECT_FALSE(s.Engine().Redo());
  EXPECT_EQ(s.DescribeHistory(), "0/0");
}

TEST(OperationEngineHistoryTest, ReplacingTheSceneForgetsEverythingRecordedInTheOldOne) {
  EditingScene s({"A"});
  s.Engine().DeleteObject(s.Handle("A"));
  ref_pointer<SceneData> other = new SceneData(nullptr, nullptr);
  s.viewer->SetScene(other.get());
  EXPECT_EQ(s.DescribeHistory(), "0/0");
  EXPECT_FALSE(s.Engine().Undo());
  s.viewer->SetScene(s.scene.get());
}

// ---- a long random sequence against its replay ------------------------------------------

// One operation of the sequence, by the name of the node it acts on.
struct RandomOp {
  int kind;  // 0 delete, 1 hide, 2 lock, 3 move, 4 paste a copy
  std::string target;
  VERTEX3D offset;
  std::string pasteName;
};

void Apply(EditingScene& s, const RandomOp& op) {
  auto& e = s.Engine();
  switch (op.kind) {
    case 0:
      e.DeleteObject(s.Handle(op.target));
      break;
    case 1:
      s.Select({op.target});
      e.HideSelection();
      break;
    case 2:
      s.Select({op.target});
      e.LockSelection();
      break;
    case 3: {
      ref_pointer<OperateableObject> h = s.Handle(op.target);
      e.PushCommand(new CCommandTransformObj(*s.viewer, h.get()));
      h->SetPostion(h->GetPostion() + op.offset);
      break;
    }
    default:
      e.Copy(s.Handle(op.target));
      e.Paste();
      e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0);  // placed where it stands
      if (auto* pasted = dynamic_cast<OperaStateMachine::OperatableSGNode*>(s.Selection().GetSelection()))
        pasted->GetNode()->m_Name = op.pasteName;
      break;
  }
}

// The names of the root's children that an operation may act on.
std::vector<std::string> Targets(EditingScene& s) {
  std::vector<std::string> names;
  for (auto& child : s.scene->GetRoot()->Children())
    if (child && !child->m_Name.empty()) names.push_back(child->m_Name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OperationEngineRandomTest, ARandomSequenceWithUndoAndRedoEndsAsTheReplayOfWhatStaysDone) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("N" + std::to_string(i));
  EditingScene live(names);
  std::mt19937 random(20261228);
  // The model of the history: what is applied in order, how many of the
  // last applied ones can still be undone, and what can be redone.
  std::vector<RandomOp> applied, redo;
  size_t undoable = 0;
  int pastes = 0;
  for (int step = 0; step < 400; ++step) {
    const int choice = static_cast<int>(random() % 10);
    if (choice < 2) {
      const bool did = live.Engine().Undo();
      ASSERT_EQ(did, undoable > 0) << "step " << step;
      if (did) {
        redo.push_back(applied.back());
        applied.pop_back();
        --undoable;
      }
    } else if (choice < 4) {
      const bool did = live.Engine().Redo();
      ASSERT_EQ(did, !redo.empty()) << "step " << step;
      if (did) {
        applied.push_back(redo.back());
        redo.pop_back();
        ++undoable;
      }
    } else {
      const std::vector<std::string> targets = Targets(live);
      if (targets.empty()) continue;
      RandomOp op{static_cast<int>(random() % 5), targets[random() % targets.size()],
                  VERTEX3D(float(random() % 5), float(random() % 5), 0.0f), "P" + std::to_string(pastes)};
      if (op.kind == 4) ++pastes;
      Apply(live, op);
      applied.push_back(op);
      // A full history (undone commands count) drops its oldest done one.
      if (undoable + redo.size() >= OperaStateMachine::COperationEngine::kMaxCommands && undoable > 0) --undoable;
      ++undoable;
      redo.clear();
    }
    ASSERT_EQ(live.Engine().GetDoneCount(), undoable) << "step " << step;
  }
  EditingScene replay(names);
  for (const RandomOp& op : applied) Apply(replay, op);
  EXPECT_EQ(live.Describe(), replay.Describe());
  EXPECT_GT(applied.size(), 20u);
}

}  // namespace
