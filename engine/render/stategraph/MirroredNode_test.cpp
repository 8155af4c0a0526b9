// A node mirrored with FlipNode: its instance's world positions are the
// mirror image of the content across the plane through the centre of the
// node's local box (normal to the node's x axis), and both the drawing
// (the state graph's aligned copy, its winding and normals) and the bake
// (the lightmap adapter's normals) see every face of a closed solid facing
// outward, as before the mirror. A second flip gives the node back.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/math/MathLib.h"
#include "lightmap/data/LightMapedModel.h"
#include "render/stategraph/StateNodes.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

// A tetrahedron with one corner at p and its three edges along +x (2 long),
// +y (1) and +z (1), wound counter-clockwise seen from outside, with the
// outward face normals at each corner: a solid with no mirror symmetry
// across any plane normal to x.
ref_pointer<SGGeometryTri> Tetrahedron(const VERTEX3D& p) {
  const VERTEX3D o = p, x = p + VERTEX3D(2, 0, 0), y = p + VERTEX3D(0, 1, 0), z = p + VERTEX3D(0, 0, 1);
  const VERTEX3D faces[4][3] = {{o, y, x}, {o, x, z}, {o, z, y}, {x, y, z}};
  std::vector<VERTEX3D> positions, normals;
  for (const auto& f : faces) {
    VERTEX3D n = (f[1] - f[0]) ^ (f[2] - f[0]);
    n.normalize();
    for (const VERTEX3D& v : f) {
      positions.push_back(v);
      normals.push_back(n);
    }
  }
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->SetBuffer3D(GeoAttr::kPosition, positions);
  g->SetBuffer3D(GeoAttr::kNormal, normals);
  g->ReBuildBoundBox();
  return g;
}

VERTEX3D Centroid(const std::vector<VERTEX3D>& points) {
  VERTEX3D sum;
  for (const VERTEX3D& p : points) sum += p;
  return sum * (1.0f / static_cast<float>(points.size()));
}

struct Scene {
  Scene() {
    root = new SGNode();
    group = new SGNode();
    // The group stands turned and moved in the root's frame: the mirror is
    // across the group's own x axis, not the world's.
    group->GetOrCreateTransform() = MATH_LIB::Matrixd::rotate(0.7f, 0, 0, 1) * MATH_LIB::Matrixd::translate(10, -4, 2);
    geometry = Tetrahedron(VERTEX3D(1, 0.5f, 0));
    model = new SGRenderable(geometry.get(), nullptr);
    root->AddChild(group);
    group->AddChild(model);
  }
  ref_pointer<SGRenderableInstance> Instance() {
    return new SGRenderableInstance(SGNode::NodePath{root.get(), group.get(), model.get()});
  }
  ref_pointer<SGNode> root, group;
  ref_pointer<SGGeometryTri> geometry;
  ref_pointer<SGRenderable> model;
};

TEST(MirroredNode, WorldPositionsAreTheMirrorImageAcrossTheNodesCentre) {
  Scene s;
  const MATH_LIB::Matrixd groupMatrix = s.group->GetCompondMatrix();
  const SGBoundingBox before = s.group->GetBoundingBox();
  // The content spans x 1..3 in the group's frame: the mirror plane is x = 2.
  ASSERT_FLOAT_EQ(s.group->GetLocalBox().Center().x, 2.0f);
  ASSERT_FALSE(s.Instance()->bNormalFlip());

  s.group->FlipNode();
  ref_pointer<SGRenderableInstance> mirrored = s.Instance();
  const MATH_LIB::Matrixd world = mirrored->GetWorldMatrix({});
  const std::vector<VERTEX3D>& local = s.geometry->Vertices();
  for (size_t i = 0; i < local.size(); ++i) {
    const VERTEX3D expected = VERTEX3D(4.0f - local[i].x, local[i].y, local[i].z) * groupMatrix;
    const VERTEX3D got = local[i] * world;
    EXPECT_NEAR(got.x, expected.x, 1e-4f) << i;
    EXPECT_NEAR(got.y, expected.y, 1e-4f) << i;
    EXPECT_NEAR(got.z, expected.z, 1e-4f) << i;
  }
  EXPECT_TRUE(mirrored->bNormalFlip()) << "the world matrix mirrors the geometry";
  // The node keeps its place: the box in the root's frame is the same.
  const SGBoundingBox after = s.group->GetBoundingBox();
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(after.Min()[k], before.Min()[k], 1e-4f) << k;
    EXPECT_NEAR(after.Max()[k], before.Max()[k], 1e-4f) << k;
  }

  // Mirrored twice: the node is back where it was.
  s.group->FlipNode();
  ref_pointer<SGRenderableInstance> back = s.Instance();
  EXPECT_FALSE(back->bNormalFlip());
  for (const VERTEX3D& p : local) {
    const VERTEX3D a = p * back->GetWorldMatrix({}), b = p * groupMatrix;
    EXPECT_NEAR((a - b).length(), 0.0f, 1e-4f);
  }
}

// Every face of the mirrored solid faces away from its centre: as drawn
// (winding of the aligned copy in world space, so back faces are culled
// as before; its normals carried into the world, so it is lit from
// outside) and as baked (the adapter's normals carried into the world).
TEST(MirroredNode, FacesAndNormalsOfTheMirroredSolidStillFaceOutward) {
  for (const bool flipped : {false, true}) {
    Scene s;
    if (flipped) s.model->FlipNode();
    ref_pointer<SGRenderableInstance> inc = s.Instance();
    ASSERT_EQ(inc->bNormalFlip(), flipped);
    const MATH_LIB::Matrixd world = inc->GetWorldMatrix({});
    std::vector<VERTEX3D> corners;
    for (const VERTEX3D& p : s.geometry->Vertices()) corners.push_back(p * world);
    const VERTEX3D centre = Centroid(corners);

    // Drawing: a mirrored instance draws from an aligned copy.
    ref_pointer<SGGeometryTri> drawn =
        flipped ? RavelStateGraph::AlignedCopy(s.geometry.get(), world) : s.geometry;
    ASSERT_TRUE(drawn);
    MATH_LIB::Matrixd normalMatrix = MATH_LIB::Matrixd::inverse(world);
    normalMatrix.transpose();
    VERTEX3D a, b, c;
    for (int t = 0; t < drawn->PrimitiveCount(); ++t) {
      ASSERT_TRUE(drawn->Att3DByTri(t, GeoAttr::kPosition, a, b, c));
      const VERTEX3D wa = a * world, wb = b * world, wc = c * world;
      const VERTEX3D out = (wa + wb + wc) * (1.0f / 3.0f) - centre;
      EXPECT_GT(((wb - wa) ^ (wc - wa)) * out, 0.0f) << "flipped " << flipped << ": winding of triangle " << t;
      VERTEX3D na, nb, nc;
      ASSERT_TRUE(drawn->Att3DByTri(t, GeoAttr::kNormal, na, nb, nc));
      for (const VERTEX3D& n : {na, nb, nc})
        EXPECT_GT(normalMatrix.transform3x3(n) * out, 0.0f) << "flipped " << flipped << ": normal of triangle " << t;
    }

    // Baking: the lightmap adapter of the instance.
    ref_pointer<LightMapedModel_RavelSG> baked = LightMapedModel_RavelSG::ForInstance(*inc, false);
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->bNormalFlip(), flipped);
    for (int v = 0; v < baked->getVertexCount(); ++v) {
      VERTEX3D p, n, wp, wn;
      ASSERT_EQ(baked->getVertex(v, &p), 0);
      ASSERT_EQ(baked->getVertexNormal(v, &n), 0);
      baked->localToWorld(&p, &wp);
      baked->localToWorldDir(&n, &wn);
      const int t = v / 3;
      VERTEX3D fa, fb, fc;
      baked->getTriangleVertex(t, &fa, &fb, &fc);
      VERTEX3D wa, wb, wc;
      baked->localToWorld(&fa, &wa);
      baked->localToWorld(&fb, &wb);
      baked->localToWorld(&fc, &wc);
      const VERTEX3D out = (wa + wb + wc) * (1.0f / 3.0f) - centre;
      EXPECT_GT(wn * out, 0.0f) << "flipped " << flipped << ": baked normal of vertex " << v;
    }
  }
}

}  // namespace
