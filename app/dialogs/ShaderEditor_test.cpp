// What the shader source dialog lists and compiles, without its window: the
// scene's two caches merged by key, and a failed compile that leaves the
// shader running its generated source.

#include "app/dialogs/ShaderEditor.h"

#include <gtest/gtest.h>

#include <string>

#include "render/effects/ShaderFx.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/FakeScene.h"
#include "testing/TestSupport.h"

namespace {

// A shader whose build refuses sources holding "broken".
class ScriptedShader : public IShaderFx {
 public:
  explicit ScriptedShader(uint32_t mask) : IShaderFx(SHADER_FIN_OUTPUT, mask, nullptr) {}
  long BuildShader(const std::string& source) override {
    built.push_back(source);
    return source.find("broken") == std::string::npos ? 0 : E_FAIL;
  }
  long GenerateSource(std::string& out) override {
    out = "generated";
    return 0;
  }
  std::vector<std::string> built;
};

class TwoCacheScene : public FakeScene {
 public:
  ShaderCache& GetShaderStateCache() override { return state; }
  ShaderCache& GetShaderCache() override { return effects; }
  ShaderCache state, effects;
};

TEST(ShaderEditorTest, AKeyOfBothCachesIsListedOnceWithTheStateCachesShader) {
  ref_pointer<ScriptedShader> a(new ScriptedShader(0x1a)), b(new ScriptedShader(0x2b)), c(new ScriptedShader(0xc));
  TwoCacheScene scene;
  scene.state[5] = a.get();
  scene.effects[5] = b.get();
  scene.effects[9] = c.get();
  const std::vector<ShaderListLine> lines = ListShaderVariants(scene);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].shader, a.get());
  EXPECT_EQ(lines[1].shader, c.get());
  // The class name, then the mask in lower-case hexadecimal.
  EXPECT_EQ(lines[0].text.rfind("ScriptedShader1a"), lines[0].text.size() - std::string("ScriptedShader1a").size());
  EXPECT_EQ(lines[1].text.substr(lines[1].text.size() - 1), "c");
}

TEST(ShaderEditorTest, AFailedCompileIsToldAndTheShaderRunsItsGeneratedSourceAgain) {
  ref_pointer<ScriptedShader> shader(new ScriptedShader(1));
  testing_support::MessageBoxRecorder boxes;
  EXPECT_EQ(CompileShaderText(*shader, "fine"), 0);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(shader->built, std::vector<std::string>{"fine"});
  EXPECT_LT(CompileShaderText(*shader, "broken text"), 0);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Compile Failed");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Fail");
  EXPECT_EQ(shader->built, (std::vector<std::string>{"fine", "broken text", "generated"}));
}

}  // namespace
