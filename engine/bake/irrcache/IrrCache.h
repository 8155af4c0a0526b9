#pragma once
// The irradiance cache: a value that is costly per point (here the ambient
// occlusion) is computed at a sparse set of samples over the scene's
// surfaces and interpolated for every texel in between, by the weighted
// mean of the samples that lie near the point, face its way and weigh at
// least 0.6.
//
// Init scatters shading positions over the scene in proportion to area,
// draws the seed samples where positions and normals vary most, computes
// them through the callback, and adds computed samples where shading
// positions are still uncovered; the positions are dropped at its end.
//
// Threads: Init, InsertNewIrrSample, GenerateMissedIrrSample and
// KMeanCluster on one thread (they start parallel loops of their own, in
// which the callback runs on many threads); ShaderIrradiance only reads
// and may run on many threads at once while none of those runs.

#include <vector>

#include "bake/irrcache/IrrRecords.h"

namespace TirvaneEngineAPI {
class IScene;
}

// Computes a sample's value (its occlusion byte) and its radii
// (SetRadiusFromDistances). Called from many threads at once.
class CIrrSampleComputeCallBack {
 public:
  virtual ~CIrrSampleComputeCallBack() = default;
  virtual long ComputeSample(CIrrSample* sample) = 0;
};

class CIrrCache {
 public:
  static constexpr float kMinWeight = 0.6f;

  CIrrCache(unsigned long band, TirvaneEngineAPI::IScene& scene, int positionCount, int seedCount);
  virtual ~CIrrCache();
  CIrrCache(const CIrrCache&) = delete;
  CIrrCache& operator=(const CIrrCache&) = delete;

  // Builds the cache from the scene; with a callback the seeds are
  // computed and uncovered positions get computed samples of their own.
  void Init(CIrrSampleComputeCallBack* compute = nullptr);
  // 0 and the interpolated occlusion (0 .. 1), or E_FAIL with value as it
  // was when no sample serves the point.
  long ShaderIrradiance(const VERTEX3D& position, const VERTEX3D_SignedChar& normal, float& value) const;
  // Adds a computed sample.
  void InsertNewIrrSample(CIrrSample* sample);
  // New computed samples for the shading positions no sample covers, chosen
  // greedily so that each covers the candidates around it.
  void GenerateMissedIrrSample(std::vector<ref_pointer<CIrrSample>>& out, CIrrSampleComputeCallBack* compute);
  // Moves the samples to the centres of the positions nearest to them and
  // rebuilds the sample tree.
  void KMeanCluster(float maxRadius, float startRadius, int iterations);

  const std::vector<ref_pointer<CIrrSample>>& Samples() const { return m_Samples; }
  const std::vector<ShaderPos>& ShadingPositions() const { return m_ShadingPositions; }
  float Radius() const { return m_fRadius; }
  unsigned long Band() const { return m_nBand; }

  // Positions over the scene's triangles, in proportion to their world
  // area, each with the normal of the triangle's facing side; the total
  // area is added to *totalArea.
  static void GenerateShaderPos(TirvaneEngineAPI::IScene& scene, int count, std::vector<ShaderPos>& positions,
                                double* totalArea);

 private:
  void InitSeedIrrSample();
  void RebuildSampleTree();

  unsigned long m_nBand;
  std::vector<ref_pointer<CIrrSample>> m_Samples;
  mutable CTreeNodeIrrSample m_SampleTree;  // queries only read it
  std::vector<ShaderPos> m_ShadingPositions;
  CTreeNodeShaderPos m_PositionTree;
  float m_fRadius = 0.0f;
  int m_nPositionCount;
  int m_nSeedCount;
  TirvaneEngineAPI::IScene* m_pScene;  // not owned
};

// Barycentric weights of a random point of a triangle (multiples of 0.001).
VERTEX3D RandomBarycentric();
