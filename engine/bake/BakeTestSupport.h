#pragma once
// Stub stages, groups and a scene for the bake engine's tests and benchmark.
//
//   EventLog         what the stubs were asked to do, in order
//   StubGenerateStage  finishes after a given number of steps
//   StubGroup        a lightmap group over a list of instances
//   StubLightMapInput, StubVertexInput  input stages with fixed answers
//   ScopedBakeParts  registers parts for one test and restores the
//                    previous ones afterwards
//   GridRenderable   a flat grid of triangles
//   Sheet            a flat parallelogram of cells facing along u x v
//   Box              the six faces of an axis-aligned box, facing in or out

#include <cstdio>
#include <string>
#include <vector>

#include "BakeParts.h"
#include "document/SceneData.h"
#include "lightmap/BakeStages.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

namespace bake_test {

using EventLog = std::vector<std::string>;

class StubGenerateStage : public TirvaneEngineAPI::CGenerateStage {
 public:
  StubGenerateStage(std::string name, int type, int steps, EventLog* log)
      : CGenerateStage(nullptr, nullptr), m_Name(std::move(name)), m_nType(type), m_nSteps(steps), m_pLog(log) {}
  ~StubGenerateStage() override { Log("released"); }

  int GetType() override { return m_nType; }
  float GetProgress() override { return m_nSteps > 0 ? static_cast<float>(m_nDone) / m_nSteps : 1.0f; }
  void Begin() override { Log("Begin"); }
  void End() override { Log("End"); }
  HRESULT Generate(float) override {
    if (m_bThrow) throw static_cast<TirvaneEngineAPI::IBakeGroup*>(nullptr);
    ++m_nDone;
    Log("Generate " + std::to_string(m_nDone));
    return m_nDone >= m_nSteps ? TirvaneEngineAPI::kStageFinished : m_nWorkingCode;
  }
  HRESULT ApplyCurrentData(bool final) override {
    Log(final ? "Apply final" : "Apply partial");
    return 0;
  }
  std::string GetName() override { return m_Name; }

  int Done() const { return m_nDone; }
  bool m_bThrow = false;
  HRESULT m_nWorkingCode = 0;

 private:
  void Log(const std::string& what) {
    if (m_pLog) m_pLog->push_back(m_Name + " " + what);
  }
  std::string m_Name;
  int m_nType;
  int m_nSteps;
  int m_nDone = 0;
  EventLog* m_pLog;
};

class StubGroup : public TirvaneEngineAPI::IBakingMap {
 public:
  explicit StubGroup(std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> instances = {})
      : m_Instances(std::move(instances)) {}
  bool& Disabled() override { return m_bDisabled; }
  HRESULT ClearBand(int) override { return 0; }
  std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> GetRenderableInstances() override {
    return m_Instances;
  }
  HRESULT Prepare() override { return 0; }
  HRESULT PrepareWithSize(int) override { return 0; }
  HRESULT ApplyData(BakingParam*, bool) override { return 0; }
  int GetWidth() override { return 4; }
  int GetHeight() override { return 4; }

 private:
  std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> m_Instances;
  bool m_bDisabled = false;
};

class StubLightMapInput : public RavelPipeline::ILightMapInputStage {
 public:
  StubLightMapInput(TirvaneEngineAPI::IBakeEngine* engine, EventLog* log) : ILightMapInputStage(engine), m_pLog(log) {}
  HRESULT Run(int mask) override {
    if (m_pLog) m_pLog->push_back("lightmap input Run " + std::to_string(mask));
    return m_nRunResult;
  }
  int GetType() override { return TirvaneEngineAPI::kInputLightMap; }
  size_t GetGroupCount() override { return m_Groups.size(); }
  TirvaneEngineAPI::IBakeGroup* GetGroup(int index) override { return m_Groups[index].get(); }
  unsigned GetWorkCount() override { return 100; }
  HRESULT AssignInstances(SceneData*, InputStageParam&) override {
    if (m_pLog) m_pLog->push_back("AssignInstances");
    return m_nAssignResult;
  }
  unsigned GetPlannedLightMapCount() override { return m_nPlannedMaps; }

  std::vector<ref_pointer<StubGroup>> m_Groups;
  HRESULT m_nRunResult = 0;
  HRESULT m_nAssignResult = 0;
  unsigned m_nPlannedMaps = 0;

 private:
  EventLog* m_pLog;
};

class StubVertexInput : public TirvaneEngineAPI::CInputStage {
 public:
  StubVertexInput(TirvaneEngineAPI::IBakeEngine* engine, EventLog* log) : CInputStage(engine), m_pLog(log) {}
  HRESULT Run(int mask) override {
    if (m_pLog) m_pLog->push_back("vertex input Run " + std::to_string(mask));
    return 0;
  }
  int GetType() override { return TirvaneEngineAPI::kInputVertexColour; }
  size_t GetGroupCount() override { return 0; }
  TirvaneEngineAPI::IBakeGroup* GetGroup(int) override { return nullptr; }
  unsigned GetWorkCount() override { return 7; }

 private:
  EventLog* m_pLog;
};

// Registers parts for one scope; the parts registered before come back at
// its end.
class ScopedBakeParts {
 public:
  explicit ScopedBakeParts(const std::function<void(RavelPipeline::BakeParts&)>& edit)
      : m_Saved(RavelPipeline::RegisteredBakeParts()) {
    RavelPipeline::RegisterBakeParts(edit);
  }
  ~ScopedBakeParts() {
    RavelPipeline::RegisterBakeParts([this](RavelPipeline::BakeParts& parts) { parts = m_Saved; });
  }

 private:
  RavelPipeline::BakeParts m_Saved;
};

// A flat grid of columns x rows squares of side `cell`, two triangles each.
inline ref_pointer<SGNode> GridRenderable(int columns, int rows, float cell) {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) geometry->Vertices().emplace_back(c * cell, r * cell, 0.0f);
  const auto at = [columns](int c, int r) { return static_cast<uint32_t>(r * (columns + 1) + c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      for (uint32_t i : {at(c, r), at(c + 1, r), at(c + 1, r + 1)}) geometry->Indices().push_back(i);
      for (uint32_t i : {at(c, r), at(c + 1, r + 1), at(c, r + 1)}) geometry->Indices().push_back(i);
    }
  return ref_pointer<SGNode>(new SGRenderable(geometry.get(), nullptr));
}

// columns x rows cells over origin + s u + t v (s, t in [0, 1]), vertex
// normals along u x v.
inline ref_pointer<SGNode> Sheet(VERTEX3D origin, VERTEX3D u, VERTEX3D v, int columns, int rows,
                                 SGAdvanceMaterial* material = nullptr) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  VERTEX3D n = u ^ v;
  n.normalize();
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      g->Vertices().push_back(origin + u * (static_cast<float>(c) / columns) + v * (static_cast<float>(r) / rows));
      g->Normals().push_back(n);
    }
  const auto at = [columns](int c, int r) { return static_cast<uint32_t>(r * (columns + 1) + c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      for (uint32_t i : {at(c, r), at(c + 1, r), at(c + 1, r + 1), at(c, r), at(c + 1, r + 1), at(c, r + 1)})
        g->Indices().push_back(i);
  g->ReBuildBoundBox();
  return ref_pointer<SGNode>(new SGRenderable(g.get(), material));
}

// The six faces of the box from lo to hi, each a sheet of its own.
inline ref_pointer<SGNode> Box(VERTEX3D lo, VERTEX3D hi, bool inward, SGAdvanceMaterial* material = nullptr) {
  ref_pointer<SGNode> box = new SGNode();
  const VERTEX3D e = hi - lo;
  const VERTEX3D x(e.x, 0, 0), y(0, e.y, 0), z(0, 0, e.z);
  // Outward: origin, u, v with u x v pointing out of the box.
  struct Face {
    VERTEX3D origin, u, v;
  };
  const Face faces[6] = {{lo, y, x},     {lo + z, x, y}, {lo, x, z},
                         {lo + y, z, x}, {lo, z, y},     {lo + x, y, z}};
  for (const Face& f : faces)
    box->AddChild(inward ? Sheet(f.origin, f.v, f.u, 4, 4, material) : Sheet(f.origin, f.u, f.v, 4, 4, material));
  return box;
}

// A scene whose root holds the node alone.
inline ref_pointer<SceneData> SceneWith(SGNode* node) {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->ClearChildren();
  if (node) scene->GetRoot()->AddChild(node);
  return scene;
}

}  // namespace bake_test
