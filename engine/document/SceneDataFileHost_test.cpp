// The scene object behind the scene-file container: what a saved scene
// brings back into a new scene, and the names a component insertion gives.

#include "document/SceneDataFileHost.h"

#include <gtest/gtest.h>

#include "document/files/LoadCompeontFile.h"
#include "document/files/SceneFileTestSupport.h"
#include "document/graphblocks/SceneGraphGroups.h"
#include "document/SceneTestFixtures.h"
#include "document/files/SerializeKQVFile.h"
#include "engine/testing/TestSupport.h"
#include "foundation/text/Encodings.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/SGTextureManager.h"

namespace {

using namespace FileSerializer;

HRESULT Save(SceneData& scene, const std::string& path) {
  SceneDataFileHost host(scene);
  return CSerializeKQVFile(path, &host, nullptr, kSceneFileLevel).SaveArchive(nullptr);
}

HRESULT Load(SceneData& scene, const std::string& path) {
  SceneDataFileHost host(scene);
  return CSerializeKQVFile(path, &host, nullptr, kSceneFileLevel).LoadArchive();
}

TEST(SceneDataFileHostTest, ASavedSceneComesBackIntoANewScene) {
  const std::string path = testing_support::MakeTempSubdir("scene-host") + "scene.kqv";
  ref_pointer<SceneData> scene = scene_test::NewScene();
  scene->GetBakingParam().AORange = 3.5f;
  scene->GetInputParam().Padding = 4;
  scene->GetRenderingParam().FieldOfView = 50.0f;
  scene->SetStartView(VERTEX3D(1, 2, 3), VERTEX3D(4, 5, 6), VERTEX3D(0, 0, 1), 50.0f);
  scene->SetFilePath("/scenes/a.kqv");
  scene->AddLinePoints({VERTEX3D(0, 0, 0), VERTEX3D(7, 8, 9)});
  scene->GetGround()->m_fTexScale = 0.02f;
  scene->GetWaterManager()->Param().m_Octaves = 6;
  ref_pointer<TirvaneEngineAPI::IAnimation> fly = scene->GetAnimationManager()->CreateAnimation("fly");
  scene->GetAnimationManager()->AddAnimation(fly.get());
  ASSERT_EQ(Save(*scene, path), 0);

  ref_pointer<SceneData> loaded = scene_test::NewScene();
  ASSERT_EQ(Load(*loaded, path), 0);
  EXPECT_EQ(loaded->GetBakingParam().AORange, 3.5f);
  EXPECT_EQ(loaded->GetInputParam().Padding, 4);
  EXPECT_EQ(loaded->GetRenderingParam().FieldOfView, 50.0f);
  VERTEX3D eye, target, up;
  loaded->GetStartView(false, &eye, &target, &up);
  EXPECT_EQ(eye, VERTEX3D(1, 2, 3));
  EXPECT_EQ(target, VERTEX3D(4, 5, 6));
  EXPECT_EQ(loaded->GetFilePath(), "/scenes/a.kqv");
  EXPECT_EQ(loaded->GetLinePoints(), scene->GetLinePoints());
  EXPECT_EQ(loaded->GetGround()->m_fTexScale, 0.02f);
  EXPECT_TRUE(loaded->GetGround()->m_bKeepScale);
  EXPECT_EQ(loaded->GetWaterManager()->Param().m_Octaves, 6);
  ASSERT_EQ(loaded->GetAnimationManager()->GetAnimationCount(), 1);
  EXPECT_EQ(loaded->GetAnimationManager()->GetAnimation(0)->GetName(), "fly");

  // A damaged file changes none of the fields the host copies back.
  ASSERT_TRUE(testing_support::WriteFileBytes(path, "PK damaged"));
  ref_pointer<SceneData> untouched = scene_test::NewScene();
  untouched->SetFilePath("/kept.kqv");
  EXPECT_EQ(Load(*untouched, path), E_FAIL);
  EXPECT_EQ(untouched->GetFilePath(), "/kept.kqv");
}

TEST(SceneDataFileHostTest, AnInsertionNamesTexturesMaterialsAndGeometriesApart) {
  ref_pointer<SceneData> scene = scene_test::NewScene();
  ref_pointer<SGTextureImage> texture = new SGTextureImage(true);
  texture->SetName("wood.jpg");
  scene->GetTextureManager()->AddTexture(texture.get());
  ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial;
  material->m_Name = "oak";
  scene->GetMaterialLib()["oak"] = material;
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri;
  geometry->m_Name = "leg";
  scene->GetGeometryLib()["leg"] = geometry;

  SceneDataFileHost host(*scene);
  host.RenameForInsertion("MD5", "7");
  EXPECT_EQ(texture->GetName(), "wood.jpgMD57");
  EXPECT_EQ(material->m_Name, "MD57oak");
  EXPECT_EQ(geometry->m_Name, "MD57leg");
  EXPECT_EQ(scene->GetMaterialLib().count("MD57oak"), 1u);
  EXPECT_EQ(scene->GetGeometryLib().count("MD57leg"), 1u);
  EXPECT_EQ(scene->GetMaterialLib().count("oak"), 0u);
}

// The engine's own scene-graph groups take part, whatever an earlier test
// plugged in, and stay in place afterwards: the engine registers them once
// per process, so a later test of this process relies on them.
struct SceneGraphGroupsRegistered {
  SceneGraphGroupsRegistered() { RegisterSceneGraphGroups(SceneDataGraphAccess()); }
  ~SceneGraphGroupsRegistered() { RegisterSceneGraphGroups(SceneDataGraphAccess()); }
};

TEST(SceneDataFileHostTest, AComponentFileComesBackAsATreeWithNamesOfItsOwn) {
  SceneGraphGroupsRegistered groups;
  const std::string path = testing_support::MakeTempSubdir("component-host") + "chair.cpk";
  ref_pointer<SceneData> source = scene_test::NewScene();
  ref_pointer<SGGeometryTri> seat = new SGGeometryTri;
  seat->m_Name = "seat";
  seat->Vertices() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  seat->Normals() = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  seat->ReBuildBoundBox();
  ref_pointer<SGAdvanceMaterial> oak = new SGAdvanceMaterial;
  oak->m_Name = "oak";
  source->GetRoot()->ClearChildren();  // the new scene's placeholder
  source->GetRoot()->AddChild(new SGRenderable(seat.get(), oak.get()));
  {
    SceneDataFileHost host(*source);
    scene_file_test::NullViewer viewer;
    ASSERT_EQ(CSerializeKQVFile(path, &host, nullptr, kComponentFileLevel).SaveArchive(&viewer), 0);
  }

  ref_pointer<SceneData> privateScene = scene_test::NewScene();
  SceneDataFileHost host(*privateScene);
  ref_pointer<SGNode> root = CLoadCompeontFile(path, nullptr, host).LoadComponent();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->Children().size(), 1u);
  auto* chair = dynamic_cast<SGRenderable*>(root->Children().front().get());
  ASSERT_NE(chair, nullptr);
  const std::string prefix = MD5Codec(path);
  ASSERT_NE(chair->Material(), nullptr);
  EXPECT_EQ(chair->Material()->m_Name.rfind(prefix, 0), 0u) << chair->Material()->m_Name;
  ASSERT_EQ(privateScene->GetGeometryLib().size(), 1u);
  EXPECT_EQ(privateScene->GetGeometryLib().begin()->first.rfind(prefix, 0), 0u);
}

}  // namespace
