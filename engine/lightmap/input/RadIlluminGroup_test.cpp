// The emitter group of the area-light stage leaves its emitters as it found
// them.

#include <gtest/gtest.h>

#include "document/SceneData.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

class EmitterGroup : public lightmap_test::LightMapTest {};

TEST_F(EmitterGroup, KeepsTheEmittersBakeRecordsAndDiffuseCoordinates) {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->ClearChildren();
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = {VERTEX3D(0, 0, 0), VERTEX3D(2, 0, 0), VERTEX3D(2, 2, 0), VERTEX3D(0, 2, 0)};
  g->Normals().assign(4, VERTEX3D(0, 0, 1));
  g->Indices() = {0, 1, 2, 0, 2, 3};
  const std::vector<VERTEX2D> diffuse = {VERTEX2D(0.1f, 0.2f), VERTEX2D(0.9f, 0.2f), VERTEX2D(0.9f, 0.8f),
                                         VERTEX2D(0.1f, 0.8f)};
  g->DiffuseCoords() = diffuse;
  g->ReBuildBoundBox();
  scene->GetRoot()->AddChild(new SGRenderable(g.get(), nullptr));
  SGRenIncCollector collector(4);
  scene->GetRoot()->accept(collector);
  ASSERT_EQ(collector.m_Instances.size(), 1u);
  // The emitter has a lightmap of its own from the scene's bake.
  BakeInfo* own = g->GetOrCreateBakInfo(collector.m_Instances[0]->GetNodePath(), BAKE_INFO_LIGHTMAP);
  own->LMUV().assign(own->LMUV().size(), VERTEX2D(0.5f, 0.5f));

  InputStageParam param;
  param.LightmapSize = 32;
  param.AreaPerLightmap = 4.0f;
  param.Padding = 1;
  RavelPipeline::RadLMGroup::InstanceList emitters(collector.m_Instances.begin(), collector.m_Instances.end());
  {
    ref_pointer<RavelPipeline::RadIlluminGroup> group = new RavelPipeline::RadIlluminGroup(param, emitters);
    EXPECT_TRUE(emitters.empty());
    ASSERT_EQ(group->PrepareGroup(), 0);
    CLightMapInfo& r = group->GetRecord();
    ASSERT_TRUE(r.m_bInited);
    EXPECT_GT(r.m_nTexelCount, 0);
    for (int band : {1, 4, 8, 64}) EXPECT_NE(r.GetBand(band), nullptr) << band;
    EXPECT_EQ(group->ApplyData(&scene->GetBakingParam(), true), E_FAIL);  // no scene instances
  }
  // The geometry became plain arrays (corner by corner) but kept its values.
  std::vector<VERTEX2D> plain;
  for (int i : {0, 1, 2, 0, 2, 3}) plain.push_back(diffuse[i]);
  EXPECT_EQ(g->DiffuseCoords(), plain);
  BakeInfo* after = g->GetBakInfo(collector.m_Instances[0]->GetNodePath());
  ASSERT_EQ(after, own);
  for (const VERTEX2D& uv : after->LMUV()) EXPECT_EQ(uv, VERTEX2D(0.5f, 0.5f));
}

}  // namespace
