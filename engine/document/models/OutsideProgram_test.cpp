#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/TestSupport.h"

namespace {

using testing_support::RunProgram;

// Saves a small tree from one scene and finds it again in another.
const char* kRoundTripProgram = R"(#include "root/TirvaneEngine.h"

#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string path = std::string(argv[1]) + "tree.kqv";
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  if (!engine) return 10;
  ref_pointer<TirvaneEngineAPI::IScene> first = engine->CreateScene(nullptr);
  if (!first || !first->GetRoot()) return 11;
  SGNode* root = first->GetRoot();
  root->ClearChildren();
  ref_pointer<SGNode> group = new SGNode();
  group->m_Name = "group";
  group->GetOrCreateTransform().makeTranslate(0, 0, 5);
  ref_pointer<SGGeometryTri> triangle = new SGGeometryTri();
  triangle->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  ref_pointer<SGNode> leaf = new SGRenderable(triangle.get(), nullptr);
  leaf->m_Name = "leaf";
  group->AddChild(leaf);
  root->AddChild(group);
  if (first->SaveFile(path, nullptr) != 0) return 12;

  ref_pointer<TirvaneEngineAPI::IScene> second = engine->CreateScene(nullptr);
  bool noStartView = true;
  if (second->LoadFile(path, &noStartView) != 0 || noStartView) return 13;
  SGNode* opened = second->GetRoot();
  if (!opened || opened->Children().size() != 1) return 14;
  SGNode* g = opened->Children().front().get();
  if (g->m_Name != "group" || !g->GetTransform() || (*g->GetTransform())[14] != 5.0f) return 15;
  if (g->Children().size() != 1) return 16;
  auto* l = dynamic_cast<SGRenderable*>(g->Children().front().get());
  if (!l || l->m_Name != "leaf" || !l->Geometry() || l->Geometry()->PrimitiveCount() != 1) return 17;
  return 0;
}
)";

TEST(OutsideProgramTest, SavesATreeInOneSceneAndFindsItInAnother) {
  const std::string dir = testing_support::MakeTempSubdir("outside-scene");
  const std::string program = testing_support::BuildOutsideProgram(kRoundTripProgram, dir);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(RunProgram({program, dir}), 0);
}

}  // namespace
