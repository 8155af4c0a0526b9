// The loader's probe hook: a plane probe of a document lands on the scene's
// root and in its probe manager, with the document's point, normal and detail.
#include <gtest/gtest.h>

#include "DaeTestSupport.h"
#include "document/SceneData.h"
#include "exchange/DaeSceneObjects.h"
#include "objects/probe/ReflectProbes.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

TEST(DaeProbeHookTest, APlaneProbeGoesOnTheRootAndIntoTheManager) {
  ref_pointer<SceneData> scene = new SceneData(dae_test::Engine(), nullptr);
  const auto& hooks = GetDaeSceneObjectHooks();
  ASSERT_TRUE(hooks.addPlaneProbe) << "the engine installs the hook";
  ASSERT_TRUE(hooks.addPlaneProbe(*scene, DaePlaneProbe{VERTEX3D(1, 2, 0.5f), VERTEX3D(0, 0, 2), 3}));
  ReflectProbeManager& probes = *scene->GetProbeManager();
  ASSERT_EQ(probes.CountProbes(), 1);
  auto* probe = dynamic_cast<PlaneReflectProbe*>(probes.QueryProble(0));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->GetDetailLevel(), REF_TEX_HIGHEST);
  EXPECT_EQ(probe->GetPos(), VERTEX3D(1, 2, 0.5f));
  EXPECT_EQ(probe->m_Plane.getNormal(), VERTEX3D(0, 0, 1));
  EXPECT_FLOAT_EQ(probe->m_Plane.d, -0.5f);
  ASSERT_EQ(probe->Parents().size(), 1u);
  EXPECT_EQ(probe->Parents()[0], scene->GetRoot());
}

}  // namespace
