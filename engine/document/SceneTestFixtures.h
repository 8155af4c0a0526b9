#pragma once
// Small scene fixtures shared by the scene's tests.

#include <gtest/gtest.h>

#include "api/IOperaEngine.h"
#include "testing/OperaEngineStub.h"
#include "document/SceneData.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace scene_test {

inline ref_pointer<SceneData> NewScene() { return ref_pointer<SceneData>(new SceneData(nullptr, nullptr)); }

inline void ExpectNear(const VERTEX3D& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-3f);
  EXPECT_NEAR(v.y, y, 1e-3f);
  EXPECT_NEAR(v.z, z, 1e-3f);
}

// A renderable whose geometry box is the given box (the geometry has no
// triangles; the box stands for them).
inline ref_pointer<SGNode> BoxRenderable(VERTEX3D min, VERTEX3D max, SGAdvanceMaterial* material = nullptr) {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->BoundBox() = SGBoundingBox(min, max);
  return ref_pointer<SGNode>(new SGRenderable(geometry.get(), material));
}

class TestAttachment : public Attatchment {
 public:
  explicit TestAttachment(Attatch_Type type) : Attatchment(type) {}
  bool bNeedInstantiation() override { return true; }
  ref_pointer<Attatchment> Clone() override { return new TestAttachment(GetType()); }
  VERTEX3D GetPos() override { return m_Pos; }
  void SetPos(VERTEX3D pos) override { m_Pos = pos; }
  void Transform(MATH_LIB::Matrixd) override {}
  float GetRadius() override { return 1.0f; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  std::vector<ref_pointer<SGTextureImage>> GetAttTextures() override { return {}; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene&) override {
    return nullptr;
  }
  VERTEX3D m_Pos;
};

// A renderable of one triangle at x.
inline ref_pointer<SGNode> TriangleRenderable(float x, SGAdvanceMaterial* material) {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->Vertices() = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
  geometry->Normals().assign(3, VERTEX3D(0, 0, 1));
  return ref_pointer<SGNode>(new SGRenderable(geometry.get(), material));
}

class RecordingOpera : public testing_support::OperaEngineStub {
 public:
  int Reset() override {
    ++resets;
    return 0;
  }
  void SetSelection(ref_pointer<TirvaneEngineAPI::OperateableObject> s) override { selectedNothing = !s; }
  int resets = 0;
  bool selectedNothing = false;
};

}  // namespace scene_test
