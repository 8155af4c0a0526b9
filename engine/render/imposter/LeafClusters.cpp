#include "render/imposter/LeafClusters.h"

#include <cmath>
#include <cstdio>
#include <deque>

#include "scenegraph/geometry/SGGeometry.h"

namespace {

constexpr int kRounds = 10;

// The normal of the first triangle of a geometry in its own frame: the sum
// of its corner normals, or the face normal without per-vertex normals.
VERTEX3D FirstTriangleNormal(SGGeometryTri& g) {
  const unsigned count = static_cast<unsigned>(g.bIndexed() ? g.IndexCount() : g.VertexCount());
  if (count < 3) return VERTEX3D(0, 0, 1);
  const uint32_t i0 = g.Index(0), i1 = g.Index(1), i2 = g.Index(2);
  const auto& vertices = g.Vertices();
  const auto& normals = g.Normals();
  VERTEX3D n;
  if (normals.size() == vertices.size() && i0 < normals.size() && i1 < normals.size() && i2 < normals.size())
    n = normals[i0] + normals[i1] + normals[i2];
  if (n.length() <= 0.0f && i0 < vertices.size() && i1 < vertices.size() && i2 < vertices.size())
    n = (vertices[i1] - vertices[i0]) ^ (vertices[i2] - vertices[i0]);
  if (n.length() <= 0.0f) return VERTEX3D(0, 0, 1);
  n.normalize();
  return n;
}

// A normal carried by a world matrix: by the inverse transpose of its 3x3
// part, so that scaled and mirrored instances keep their facing.
VERTEX3D WorldNormal(const MATH_LIB::Matrixd& world, const VERTEX3D& normal) {
  MATH_LIB::Matrixd m = world;
  m.setTrans(VERTEX3D(0, 0, 0));
  MATH_LIB::Matrixd inverse = m;
  if (!inverse.invert()) return normal;
  inverse.transpose();
  VERTEX3D n = inverse.transform3x3(normal);
  if (n.length() <= 0.0f) return normal;
  n.normalize();
  return n;
}

// Splits a box at the middle of its longest axis.
std::pair<SGBoundingBox, SGBoundingBox> Halves(const SGBoundingBox& box) {
  const VERTEX3D e = box.Max() - box.Min();
  const int axis = e.x >= e.y && e.x >= e.z ? 0 : (e.y >= e.z ? 1 : 2);
  SGBoundingBox low = box, high = box;
  const float middle = 0.5f * (box.Min()[axis] + box.Max()[axis]);
  low.Max()[axis] = middle;
  high.Min()[axis] = middle;
  return {low, high};
}

}  // namespace

std::vector<CLeaf> CollectLeaves(const std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>>& instances) {
  std::vector<CLeaf> leaves;
  std::printf("Total Inc %d /n\n", static_cast<int>(instances.size()));
  for (const auto& candidate : instances) {
    auto* instance = dynamic_cast<SGRenderableInstance*>(candidate.get());
    SGGeometryTri* g = instance ? getGeometryTri(instance) : nullptr;
    if (g == nullptr || instance->GetWorldBox().IsEmpty() || !instance->GetWorldBox().IsValidate()) continue;
    const VERTEX3D normal = WorldNormal(instance->GetWorldMatrix(VERTEX3D()), FirstTriangleNormal(*g));
    leaves.emplace_back(instance, instance->GetWorldBox().Center(), normal);
  }
  return leaves;
}

std::vector<CLeafCluster> ClusterLeaves(const std::vector<CLeaf>& leaves, const SGBoundingBox& treeBox,
                                        int requested, float weight) {
  if (leaves.empty() || requested < 1 || treeBox.IsEmpty()) return {};
  const int levels = static_cast<int>(std::floor(std::log2(static_cast<double>(requested))));
  const size_t clusterCount = size_t{1} << levels;
  // The seed boxes: the tree box halved level by level (at least once).
  std::deque<SGBoundingBox> seeds{treeBox};
  for (int level = 0; level < std::max(levels, 1); ++level) {
    const size_t n = seeds.size();
    for (size_t i = 0; i < n; ++i) {
      auto [low, high] = Halves(seeds.front());
      seeds.pop_front();
      seeds.push_back(low);
      seeds.push_back(high);
    }
  }
  const size_t least = static_cast<size_t>(0.1 * static_cast<double>(leaves.size()) / requested);

  std::vector<CLeafCluster> clusters(clusterCount);
  int seeded = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (CLeafCluster& cluster : clusters) {
      if (!cluster.m_Leaves.empty()) continue;
      const SGBoundingBox box = seeds.front();
      seeds.pop_front();
      auto [low, high] = Halves(box);
      seeds.push_back(low);
      seeds.push_back(high);
      VERTEX3D normal;
      normal[seeded % 3] = seeded % 2 == 0 ? 1.0f : -1.0f;
      ++seeded;
      cluster.m_Plane.set(normal, box.Center());
      cluster.m_SeedBox = box;
    }
    for (CLeafCluster& cluster : clusters) {
      cluster.m_Leaves.clear();
      cluster.m_Box.MakeEmpty();
    }
    for (const CLeaf& leaf : leaves) {
      CLeafCluster* best = nullptr;
      double bestCost = 0.0;
      for (CLeafCluster& cluster : clusters) {
        const double d = cluster.m_Plane.distance(leaf.m_Centre);
        const double diagonal = cluster.m_SeedBox.GetDiagonalLength();
        const double wd2 = weight * diagonal * weight * diagonal;
        const double facing = cluster.m_Plane.getNormal() * leaf.m_Normal;
        const double orientation = facing < 0.0 ? 2.0 * wd2 : (1.0 - facing * facing) * wd2;
        const double size =
            diagonal > 0.0 ? (cluster.m_SeedBox.Center() - leaf.m_Centre).length2() / diagonal : 0.0;
        const double cost = d * d + orientation + size * size;
        if (!best || cost < bestCost) {
          best = &cluster;
          bestCost = cost;
        }
      }
      best->m_Leaves.push_back(leaf);
      best->m_Box.ExpandBy(leaf.m_Instance->GetWorldBox());
    }
    for (CLeafCluster& cluster : clusters) {
      if (cluster.m_Leaves.size() < least) cluster.m_Leaves.clear();
      if (cluster.m_Leaves.empty()) continue;
      VERTEX3D normal, centre;
      for (const CLeaf& leaf : cluster.m_Leaves) {
        normal = normal + leaf.m_Normal;
        centre = centre + leaf.m_Centre;
      }
      if (normal.length() <= 1e-6f) normal = cluster.m_Leaves.front().m_Normal;
      normal.normalize();
      cluster.m_Plane.set(normal, centre * (1.0f / static_cast<float>(cluster.m_Leaves.size())));
    }
  }
  std::vector<CLeafCluster> kept;
  size_t drawn = 0;
  for (CLeafCluster& cluster : clusters)
    if (!cluster.m_Leaves.empty()) {
      drawn += cluster.m_Leaves.size();
      kept.push_back(std::move(cluster));
    }
  std::printf("Draw Inc %d /n\n", static_cast<int>(drawn));
  return kept;
}
