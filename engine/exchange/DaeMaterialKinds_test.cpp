// Material kinds of imported COLLADA documents become the scene's material
// presets and stay with the materials through a save and a load.
#include "DaeTestSupport.h"
#include "document/SceneData.h"
#include "exchange/DaePlugin.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

using namespace dae_test;

namespace {

// The material of the first renderable below node whose material name ends
// with suffix.
SGAdvanceMaterial* MaterialNamed(SGNode* node, const std::string& suffix) {
  if (auto* renderable = dynamic_cast<SGRenderable*>(node)) {
    SGAdvanceMaterial* m = renderable->Material().get();
    if (m && m->m_Name.size() >= suffix.size() &&
        m->m_Name.compare(m->m_Name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return m;
  }
  for (auto& child : node->Children())
    if (SGAdvanceMaterial* m = MaterialNamed(child.get(), suffix)) return m;
  return nullptr;
}

}  // namespace

TEST(DaeMaterialKindsTest, AKindIsAppliedAtImportAndKeptThroughSaveAndLoad) {
  const std::string dir = testing_support::MakeTempSubdir("dae-kinds");
  std::string text = testing_support::ReadFileBytes(TestData("triangles.dae"));
  const std::string plain = R"(<material id="red" name="Red"><instance_effect url="#red-fx"/></material>)";
  const size_t at = text.find(plain);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, plain.size(),
               R"(<material id="red" name="Red"><instance_effect url="#red-fx"/>)"
               R"(<extra><technique profile="GlassWindow"/></extra></material>)");
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "window.dae", text));

  ref_pointer<SceneData> scene = new SceneData(Engine(), nullptr);
  CDaePlugin plugin(Engine());
  ref_pointer<SGNode> model = plugin.LoadFile(dir + "window.dae", nullptr, scene.get());
  ASSERT_TRUE(model);
  scene->GetRoot()->AddChild(model);
  ASSERT_EQ(scene->SaveFile(dir + "window.kqv", nullptr), 0);

  ref_pointer<SceneData> opened = new SceneData(Engine(), nullptr);
  ASSERT_EQ(opened->LoadFile(dir + "window.kqv", nullptr), 0);
  for (SceneData* s : {scene.get(), opened.get()}) {
    SGAdvanceMaterial* m = MaterialNamed(s->GetRoot(), ":red");
    ASSERT_NE(m, nullptr);
    // The glass-window kind: a white highlight of exponent 80, opacity 0.2,
    // plane reflection and its refraction values; the colour stays.
    EXPECT_EQ(m->m_FeatureMask & 0xFE0u,
              MaterialFeature::kTransparent | MaterialFeature::kSpecular | MaterialFeature::kPlaneReflection);
    EXPECT_EQ(m->m_Shininess, 80.0f);
    EXPECT_EQ(m->m_SpecularColor, PixelFloat(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(m->m_Color[3], 0.2f);
    EXPECT_EQ(m->m_Color[0], 1.0f);
    EXPECT_EQ(m->m_Fresnel, VERTEX3D(4, 5, 1));
  }
}
