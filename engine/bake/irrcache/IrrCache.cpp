// Sections: life and queries; shading positions; seeds; new samples where
// coverage is missing; clustering.

#include "bake/irrcache/IrrCache.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "foundation/math/MathHelpers.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/MemManager.h"
#include "platform/Random.h"
#include "platform/WinTypes.h"
#include "foundation/core/SGTypes.h"
#include "scenegraph/geometry/SGGeometry.h"

// ---- life and queries ----------------------------------------------------------------------------

CIrrCache::CIrrCache(unsigned long band, TirvaneEngineAPI::IScene& scene, int positionCount, int seedCount)
    : m_nBand(band), m_nPositionCount(std::max(positionCount, 0)), m_nSeedCount(std::max(seedCount, 0)),
      m_pScene(&scene) {}

CIrrCache::~CIrrCache() {
  m_PositionTree.Clear();
  m_SampleTree.Reset();
}

long CIrrCache::ShaderIrradiance(const VERTEX3D& position, const VERTEX3D_SignedChar& normal, float& value) const {
  const VERTEX3D n = normal.ToUnit();
  std::vector<CIrrSample*> candidates;
  m_SampleTree.CollectInRange(position, m_fRadius, candidates);
  double sum = 0.0, total = 0.0;
  for (const CIrrSample* s : candidates) {
    if (!IsSampleUsable(*s, position, n)) continue;
    const float w = SampleWeight(*s, position, n);
    // Not a number: normals a rounding step apart, or a sample never
    // computed at its own position. It tells nothing.
    if (std::isnan(w) || w < kMinWeight) continue;
    sum += s->occlusion.tofloat() * w;
    total += w;
  }
  if (!(total > 0.0)) return E_FAIL;
  value = static_cast<float>(sum / total);
  return 0;
}

void CIrrCache::InsertNewIrrSample(CIrrSample* sample) {
  if (!sample) return;
  m_Samples.emplace_back(sample);
  if (m_SampleTree.m_Items.empty() && !m_SampleTree.IsInner()) m_SampleTree.m_Box = SGBoundingBox();
  m_SampleTree.Insert(sample);
}

void CIrrCache::RebuildSampleTree() {
  m_SampleTree.Reset();
  for (const auto& s : m_Samples) m_SampleTree.m_Items.push_back(s.get());
  m_SampleTree.Split(2, 40, 0);
}

void CIrrCache::Init(CIrrSampleComputeCallBack* compute) {
  m_fRadius = m_pScene->GetRadius() * 0.1f;
  if (!(m_fRadius > 0.0f) || !std::isfinite(m_fRadius)) m_fRadius = 1.0f;
  m_PositionTree.Clear();
  m_PositionTree.m_nLevel = 0;
  m_PositionTree.m_fVariation = 0.0f;
  m_PositionTree.m_fVariationScale = m_fRadius;
  double area = 0.0;
  GenerateShaderPos(*m_pScene, m_nPositionCount, m_ShadingPositions, &area);
  for (ShaderPos& p : m_ShadingPositions) m_PositionTree.m_Items.push_back(&p);
  m_PositionTree.Split(2, 40, 0);
  InitSeedIrrSample();
  if (compute) {
    // The seeds get their values, then computed samples fill the gaps.
    const int count = static_cast<int>(m_Samples.size());
    ParallelRegionScope parallel;
#pragma omp parallel for schedule(dynamic, 4)
    for (int i = 0; i < count; ++i) compute->ComputeSample(m_Samples[static_cast<size_t>(i)].get());
  }
  if (compute) {
    std::vector<ref_pointer<CIrrSample>> added;
    GenerateMissedIrrSample(added, compute);
    for (const auto& s : added) InsertNewIrrSample(s.get());
  }
  m_PositionTree.Clear();
  m_ShadingPositions.clear();
}

// ---- shading positions ---------------------------------------------------------------------------

VERTEX3D RandomBarycentric() {
  for (;;) {
    const float y = static_cast<float>(NextRand() % 1000) * 0.001f;
    const float x = static_cast<float>(NextRand() % 1000) * 0.001f;
    const float z = static_cast<float>(1.0 - x - y);
    if (z >= 0.0f) return VERTEX3D(x, y, z);
  }
}

void CIrrCache::GenerateShaderPos(TirvaneEngineAPI::IScene& scene, int count, std::vector<ShaderPos>& positions,
                                  double* totalArea) {
  positions.clear();
  struct Instance {
    SGGeometryTri* geometry = nullptr;
    MATH_LIB::Matrixd world;
    std::vector<float> areas;
  };
  struct Entry {
    float weight;
    int instance;
    int triangle;
  };
  TirvaneEngineAPI::RenIncList list;
  scene.CollectAllRenIncs(list, false);
  std::vector<Instance> instances;
  double total = 0.0;
  for (const auto& renInc : list) {
    Instance in;
    in.geometry = renInc ? dynamic_cast<SGGeometryTri*>(renInc->GetGeometry()) : nullptr;
    if (!in.geometry) continue;
    in.world = renInc->GetWorldMatrix(VERTEX3D());
    for (int t = 0; t < in.geometry->PrimitiveCount(); ++t) {
      VERTEX3D a, b, c;
      float area = 0.0f;
      if (in.geometry->Att3DByTri(t, GeoAttr::kPosition, a, b, c))
        area = ComputeAreaForTriangle(in.world.preMult(a), in.world.preMult(b), in.world.preMult(c));
      in.areas.push_back(area);
      if (area > 0.0f && std::isfinite(area)) total += area;
    }
    instances.push_back(std::move(in));
  }
  if (totalArea) *totalArea += total;
  if (count <= 0 || !(total > 0.0)) return;
  // About count / 10 whole entries plus a fractional one per triangle: a
  // draw accepted in proportion to its weight lands in proportion to area.
  const double unit = total / count * 10.0;
  std::vector<Entry> entries;
  for (int i = 0; i < static_cast<int>(instances.size()); ++i)
    for (int j = 0; j < static_cast<int>(instances[i].areas.size()); ++j) {
      const float c = static_cast<float>(instances[i].areas[j] / unit);
      if (!(c > 0.0f) || !std::isfinite(c)) continue;
      const float f = std::floor(c);
      for (int k = 0; k < static_cast<int>(f); ++k) entries.push_back({1.0f, i, j});
      if (c - f > 0.0f) entries.push_back({c - f, i, j});
    }
  positions.reserve(static_cast<size_t>(count));
  while (static_cast<int>(positions.size()) < count) {
    const uint64_t draw = static_cast<uint64_t>(NextRand()) * 32768u + static_cast<uint64_t>(NextRand());
    const Entry& e = entries[static_cast<size_t>(draw % entries.size())];
    if (e.weight < 1.0f && !(e.weight > static_cast<float>(NextRand() % 1000) / 1000.0f)) continue;
    const Instance& in = instances[static_cast<size_t>(e.instance)];
    VERTEX3D v0, v1, v2, n0, n1, n2;
    in.geometry->Att3DByTri(e.triangle, GeoAttr::kPosition, v0, v1, v2);
    v0 = in.world.preMult(v0), v1 = in.world.preMult(v1), v2 = in.world.preMult(v2);
    const VERTEX3D face = (v1 - v0) ^ (v2 - v0);
    VERTEX3D normal = face;
    if (in.geometry->Att3DByTri(e.triangle, GeoAttr::kNormal, n0, n1, n2)) {
      const VERTEX3D w = RandomBarycentric();
      normal = in.world.transform3x3(n0 * w.x + n1 * w.y + n2 * w.z);
      ShaderPos p;
      p.position = v0 * w.x + v1 * w.y + v2 * w.z;
      normal.normalize();
      if (face * normal < 0.0f) normal = normal * -1.0f;
      p.normal = PackNormal(normal);
      positions.push_back(p);
      continue;
    }
    const VERTEX3D w = RandomBarycentric();
    normal.normalize();
    positions.push_back({v0 * w.x + v1 * w.y + v2 * w.z, PackNormal(normal)});
  }
}

// ---- seeds -----------------------------------------------------------------------------------------

void CIrrCache::InitSeedIrrSample() {
  m_Samples.clear();
  m_SampleTree.Reset();
  // Without positions every draw would fail: no seeds then.
  if (m_ShadingPositions.empty()) return;
  while (static_cast<int>(m_Samples.size()) < m_nSeedCount) {
    ref_pointer<CIrrSample> s = new CIrrSample();
    if (PickSeedPosition(m_PositionTree, *s) == 0) m_Samples.push_back(s);
  }
  RebuildSampleTree();
}

// ---- new samples where coverage is missing -----------------------------------------------------

void CIrrCache::GenerateMissedIrrSample(std::vector<ref_pointer<CIrrSample>>& out, CIrrSampleComputeCallBack* compute) {
  std::vector<ref_pointer<CIrrSample>> owned;
  std::mutex lock;
  const int count = static_cast<int>(m_ShadingPositions.size());
  {
    ParallelRegionScope parallel;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < count; ++i) {
      const ShaderPos& q = m_ShadingPositions[static_cast<size_t>(i)];
      const VERTEX3D nq = q.normal.ToUnit();
      std::vector<CIrrSample*> near;
      m_SampleTree.CollectInRange(q.position, m_fRadius, near);
      bool covered = false;
      for (const CIrrSample* s : near) {
        if (!IsSampleUsable(*s, q.position, nq)) continue;
        const float w = SampleWeight(*s, q.position, nq);
        if (std::isnan(w) || w >= kMinWeight) {
          covered = true;
          break;
        }
      }
      if (covered) continue;
      ref_pointer<CIrrSample> s = new CIrrSample(q.position, nq);
      const std::lock_guard<std::mutex> guard(lock);
      owned.push_back(s);
    }
  }
  // Keep the candidates in the order of their positions, whatever the
  // threads' order: the greedy choice below then depends only on the draws.
  std::sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) {
    const VERTEX3D& p = a->position;
    const VERTEX3D& q = b->position;
    return p.x != q.x ? p.x < q.x : (p.y != q.y ? p.y < q.y : p.z < q.z);
  });
  const int n = static_cast<int>(owned.size());
  if (n == 0) return;
  CTreeNodeIrrSample candidates;
  for (const auto& s : owned) candidates.m_Items.push_back(s.get());
  candidates.Split(2, 40, 0);
  std::unordered_set<const CIrrSample*> covered, chosen;
  std::vector<CIrrSample*> picked;
  for (int draw = 0; draw < n; ++draw) {
    CIrrSample* e = owned[static_cast<size_t>((static_cast<unsigned>(NextRand()) * 32768u + NextRand()) % n)].get();
    if (covered.count(e) || chosen.count(e)) continue;
    chosen.insert(e);
    picked.push_back(e);
    compute->ComputeSample(e);
    std::vector<CIrrSample*> near;
    candidates.CollectInRange(e->position, m_fRadius, near);
    for (CIrrSample* g : near) {
      if (covered.count(g) || chosen.count(g)) continue;
      const VERTEX3D ng = g->normal.ToUnit();
      if (!IsSampleUsable(*e, g->position, ng)) continue;
      const float w = SampleWeight(*e, g->position, ng);
      if (!std::isnan(w) && w < kMinWeight) continue;
      covered.insert(g);
    }
  }
  candidates.Reset();
  for (CIrrSample* s : picked) out.emplace_back(s);
}

// ---- clustering ------------------------------------------------------------------------------------

void CIrrCache::KMeanCluster(float maxRadius, float startRadius, int iterations) {
  for (int it = 0; it < iterations; ++it) {
    std::vector<std::vector<const ShaderPos*>> clusters(m_Samples.size());
    std::vector<int> owner(m_ShadingPositions.size(), -1);
    std::unordered_map<const CIrrSample*, int> index;
    for (size_t k = 0; k < m_Samples.size(); ++k) index[m_Samples[k].get()] = static_cast<int>(k);
    const int count = static_cast<int>(m_ShadingPositions.size());
    {
      ParallelRegionScope parallel;
#pragma omp parallel for schedule(static)
      for (int i = 0; i < count; ++i) {
        const ShaderPos& q = m_ShadingPositions[static_cast<size_t>(i)];
        CIrrSample* t = nullptr;
        for (float r = startRadius; maxRadius > r && !t; r *= 2.0f) t = m_SampleTree.FindNearest(q, r);
        if (t) owner[static_cast<size_t>(i)] = index.at(t);
      }
    }
    for (size_t i = 0; i < owner.size(); ++i)
      if (owner[i] >= 0) clusters[static_cast<size_t>(owner[i])].push_back(&m_ShadingPositions[i]);
    for (size_t k = 0; k < m_Samples.size(); ++k) {
      const auto& members = clusters[k];
      if (members.empty()) continue;
      VERTEX3D position, normal;
      for (const ShaderPos* p : members) {
        position += p->position;
        normal += p->normal.ToUnit();
      }
      m_Samples[k]->position = position * static_cast<float>(1.0 / members.size());
      normal.normalize();
      m_Samples[k]->normal = PackNormal(normal);
    }
    RebuildSampleTree();
  }
}
