#pragma once
// Helpers for the scene-file tests: a scene double behind the file's host
// interface, hand-built block streams and archives, and python3's zipfile as
// an independent reader.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "document/datablocks/SceneFileHost.h"
#include "document/stream/ZipedFile.h"
#include "api/SceneViewerStub.h"
#include "engine/testing/TestSupport.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace scene_file_test {

using Bytes = std::vector<uint8_t>;

class FakeSceneHost : public FileSerializer::ISceneFileHost {
 public:
  RenderingParam& GetRenderingParam() override { return render; }
  BakingParam& GetBakingParam() override { return bake; }
  InputStageParam& GetInputStageParam() override { return input; }
  CAnimationManager& GetAnimationManager() override { return animations; }
  FileSerializer::WaterFileParams& GetWaterParams() override { return water; }
  void AddDefaultWaterSurface() override { ++waterSurfaces; }
  FileSerializer::SceneFileFields& GetFileFields() override { return fields; }
  void SetGroundKeepScale() override { groundKeepsScale = true; }
  FileSerializer::SerializerList& GetSerializers() override { return serializers; }
  void PrepareForSave() override { ++prepares; }
  void EnsureRoot() override { hasRoot = true; }
  bool HasRoot() override { return hasRoot; }
  void AfterSceneDataLoaded() override { ++afterLoads; }
  void RelinkAfterLoad() override { ++relinks; }
  void RegisterTracks() override { ++trackRegistrations; }
  std::vector<uint8_t> RenderSnapshot(TirvaneEngineAPI::ISceneViewer*) override { return snapshot; }
  void ReplaceRoot() override {
    root = new SGNode;
    hasRoot = true;
  }
  void RenameForInsertion(const std::string& md5, const std::string& counter) override {
    renames.push_back(md5 + "|" + counter);
  }
  SGNode* GetRootNode() override { return root.get(); }

  RenderingParam render;
  BakingParam bake;
  InputStageParam input;
  CAnimationManager animations;
  FileSerializer::WaterFileParams water;
  FileSerializer::SceneFileFields fields;
  FileSerializer::SerializerList serializers;
  std::vector<uint8_t> snapshot = {0xFF, 0xD8, 0xFF, 0xD9};
  ref_pointer<SGNode> root;
  std::vector<std::string> renames;
  int waterSurfaces = 0;
  bool groundKeepsScale = false;
  bool hasRoot = false;
  int prepares = 0, afterLoads = 0, relinks = 0, trackRegistrations = 0;
};

// Stands for the viewer that asks for a component file's thumbnail.
class NullViewer : public SceneViewerStub {
 public:
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return nullptr; }
  TirvaneEngineAPI::IScene* GetScene() override { return nullptr; }
};

template <class T>
void Put(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

inline Bytes Leaf(int16_t id, const void* data, size_t size) {
  Bytes out;
  Put(out, id);
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
  return out;
}

inline Bytes FloatLeaf(int16_t id, float value) { return Leaf(id, &value, sizeof value); }

inline Bytes StringLeaf(int16_t id, const std::string& text) {
  Bytes out;
  Put(out, id);
  Put(out, static_cast<int32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// A group with its trailer around children that are complete blocks.
inline Bytes Group(int16_t id, const std::vector<Bytes>& children) {
  Bytes body;
  for (const Bytes& child : children) body.insert(body.end(), child.begin(), child.end());
  Bytes out;
  Put(out, id);
  out.insert(out.end(), body.begin(), body.end());
  Put(out, static_cast<int16_t>(30000));
  Put(out, static_cast<int64_t>(body.size()));
  Put(out, static_cast<int16_t>(-1));
  return out;
}

// Writes an archive whose model entry holds the bytes, through the engine's
// writer.
inline bool WriteModelArchive(const std::string& path, const Bytes& content) {
  FileSerializer::ZipedFileWriter writer(path, 6, nullptr);
  if (!writer.BeginModelEntry()) return false;
  writer.Write(content.data(), 1, static_cast<unsigned>(content.size()));
  return writer.Commit();
}

// Runs a python3 script with the arguments; its standard output, or
// "python3 failed" when it did not end with status 0.
inline std::string RunPython(const std::string& script, const std::vector<std::string>& args) {
  const std::string file = testing_support::TestTempDir() + "check.py";
  if (!testing_support::WriteFileBytes(file, script)) return "python3 failed";
  std::string command = "python3 '" + file + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "python3 failed";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : "python3 failed";
}

// A tree of shared instances `levels` deep under `parent`: each level's group
// holds the next level's group and a reference to it moved one unit along x
// (or, with shared false, a reference to a separate one-triangle group, so
// that the nodes and links are as many but the paths few). The last level
// holds a unit triangle at the origin; with sharing, the triangle's copies
// reach x = levels + 1.
inline void AddLattice(SGNode& parent, int levels, bool shared = true) {
  ref_pointer<SGGeometryTri> triangle = new SGGeometryTri();
  triangle->m_Name = "lattice leaf";
  triangle->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  std::vector<ref_pointer<SGNode>> groups(levels + 1);
  for (auto& g : groups) g = new SGNode();
  groups.back()->AddChild(new SGRenderable(triangle.get(), nullptr));
  ref_pointer<SGNode> side = new SGNode();
  side->AddChild(new SGRenderable(triangle.get(), nullptr));
  for (int i = levels - 1; i >= 0; --i) {
    groups[i]->m_Name = "level " + std::to_string(i);
    groups[i]->AddChild(groups[i + 1]);
    ref_pointer<SGNode> link = (shared ? groups[i + 1] : side)->CreateRefNode();
    link->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(1, 0, 0);
    groups[i]->AddChild(link);
  }
  parent.AddChild(groups.front());
}

}  // namespace scene_file_test
