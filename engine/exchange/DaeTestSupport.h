#pragma once
// Shared pieces of the COLLADA import tests: the process's engine, a scene
// that records what an import does to it, the test documents copied beside
// the images they name, and tree look-ups.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "TestSupport.h"
#include "api/EngineRoot.h"
#include "api/MaterialTemplate.h"
#include "exchange/DaeLoader.h"
#include "foundation/system/UICallBack.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/images/ImageCodec.h"

namespace dae_test {

inline std::string TestData(const std::string& name) { return std::string(TIRVANE_DAE_TESTDATA) + "/" + name; }

// One engine root with a memory manager for the whole test process.
inline TirvaneEngineAPI::iTirvaneEngine* Engine() {
  static CTirvaneEngine* engine = [] {
    setenv("TMPDIR", testing_support::MakeTempSubdir("engine-tmp").c_str(), 1);
    CTirvaneEngine::Parts parts;
    parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
    return new CTirvaneEngine(nullptr, parts);
  }();
  return engine;
}

struct TemplateCall {
  float shininess;
  float bump;
  bool boxProbe, planeProbe, water;
  float opacity;
  VERTEX3D fresnel;
};

// Records the arguments it was made with and the materials it changed.
class RecordingTemplate : public TirvaneEngineAPI::MaterialTemplate {
 public:
  RecordingTemplate(TemplateCall call, std::vector<std::pair<std::string, TemplateCall>>& log) : m_call(call), m_log(log) {}
  bool ApplyToMaterial(SGAdvanceMaterial& material) override {
    m_log.emplace_back(material.m_Name, m_call);
    return false;
  }

 private:
  TemplateCall m_call;
  std::vector<std::pair<std::string, TemplateCall>>& m_log;
};

class RecordingScene : public FakeScene {
 public:
  int startViews = 0;
  VERTEX3D eye, target, up;
  float fov = 0;
  std::vector<std::pair<std::string, TemplateCall>> templates;

  void SetStartView(VERTEX3D e, VERTEX3D t, VERTEX3D u, float f) override {
    ++startViews;
    eye = e, target = t, up = u, fov = f;
  }
  ref_pointer<MaterialTemplate> NewMaterialTemplateHLBump(float shininess, PixelFloat, float bump, bool boxProbe,
                                                          bool planeProbe, bool water, float opacity,
                                                          VERTEX3D fresnel) override {
    return new RecordingTemplate({shininess, bump, boxProbe, planeProbe, water, opacity, fresnel}, templates);
  }
};

class RecordingProgress : public UICallBack {
 public:
  std::vector<std::pair<char, float>> calls;  // 'S' set, '+' step
  void SetProgress(float f) override { calls.emplace_back('S', f); }
  void StepProgress(float d) override { calls.emplace_back('+', d); }
};

// Writes a w x h picture, opaque or with alpha.
inline void WritePicture(const std::string& path, bool alpha) {
  RgbaImage image;
  image.width = image.height = 4;
  image.hasAlpha = alpha;
  image.pixels.assign(image.ByteSize(), 200);
  if (alpha) image.pixels[3] = 10;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_EQ(image_codec::WriteFile(path, image, 4), 0) << path;
}

// The test document copied into a fresh folder with the pictures it names
// (name, with alpha); the copy's path.
inline std::string CopyWithPictures(const std::string& document, const std::vector<std::pair<std::string, bool>>& pictures) {
  const std::string dir = testing_support::MakeTempSubdir(std::filesystem::path(document).stem().string());
  testing_support::WriteFileBytes(dir + document, testing_support::ReadFileBytes(TestData(document)));
  for (const auto& [name, alpha] : pictures) WritePicture(dir + name, alpha);
  return dir + document;
}

inline SGNode* Child(SGNode* node, const std::string& name) {
  if (!node) return nullptr;
  for (auto& c : node->Children()) {
    if (c->m_Name == name) return c.get();
  }
  return nullptr;
}

// Follows a chain of child names from node.
inline SGNode* Path(SGNode* node, const std::vector<std::string>& names) {
  for (const std::string& n : names) node = Child(node, n);
  return node;
}

inline SGGeometryTri* GeometryOf(SGNode* node) {
  auto* r = dynamic_cast<SGRenderable*>(node);
  return r ? AsGeometryTri(r->Geometry().get()) : nullptr;
}

// Every child list below root knows its children as AddChild does: a child
// that passes through another node and leaves it again is still refused as
// a second entry by its parent. Parent pointers are restored afterwards.
inline void ExpectChildrenListedOnce(SGNode* root) {
  std::unordered_set<SGNode*> seen;
  std::vector<SGNode*> todo{root->GetOriNode()};
  ref_pointer<SGNode> passage = new SGNode();
  while (!todo.empty()) {
    SGNode* node = todo.back();
    todo.pop_back();
    if (!seen.insert(node).second) continue;
    const std::vector<ref_pointer<SGNode>> children(node->Children().begin(), node->Children().end());
    for (const ref_pointer<SGNode>& child : children) {
      SGNode* parent = child->Parent();
      passage->AddChild(child);
      passage->RemoveChild(child);
      EXPECT_EQ(node->AddChild(child), nullptr) << "\"" << child->m_Name << "\" taken twice by \"" << node->m_Name << "\"";
      EXPECT_EQ(node->Children().size(), children.size()) << node->m_Name;
      child->Parent() = parent;
      todo.push_back(child->GetOriNode());
    }
  }
}

}  // namespace dae_test
