#pragma once
// A small scene in a viewer without a GL context, for the editing tests:
// named children of the root (boxes, one group with a child), handles of
// them by name, and a text of the scene and the selection to compare.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api/EditingHandles.h"
#include "document/SceneData.h"
#include "foundation/system/UICallBack.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "viewer/SceneViewer.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/Operables.h"
#include "viewer/editing/SelectionSet.h"

namespace editing_test {

using TirvaneEngineAPI::OperateableObject;

// Remembers the status-bar notices.
class NoticeCallBack : public UICallBack {
 public:
  void ShowStatusText(std::string text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

inline ref_pointer<SGNode> NamedBox(const std::string& name, VERTEX3D min, VERTEX3D max,
                                    SGAdvanceMaterial* material = nullptr) {
  // A closed box of twelve triangles, wound outward.
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  for (int i = 0; i < 8; ++i)
    geometry->Vertices().push_back(VERTEX3D(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z));
  geometry->Indices() = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  geometry->Normals().assign(8, VERTEX3D(0, 0, 1));
  geometry->BoundBox() = SGBoundingBox(min, max);
  ref_pointer<SGNode> node = new SGRenderable(geometry.get(), material);
  node->m_Name = name;
  return node;
}

class EditingScene {
 public:
  // Children of the root: boxes named by names, one unit apart along x
  // (every tenth one a group holding a box named <name>.in).
  // The viewer may be a test's own (a scripted pick ray); the scene owns it.
  explicit EditingScene(const std::vector<std::string>& names, CSceneViewer* own = nullptr)
      : viewer(own ? own : new CSceneViewer(nullptr)) {
    viewer->SetUICallBack(&callback);
    // The empty scene's placeholder goes.
    while (!scene->GetRoot()->Children().empty()) scene->DeleteNode(scene->GetRoot()->Children().front().get());
    float x = 0.0f;
    for (const std::string& name : names) {
      ref_pointer<SGNode> node;
      if (name.rfind("G", 0) == 0) {
        node = new SGNode();
        node->m_Name = name;
        node->AddChild(NamedBox(name + ".in", VERTEX3D(x, 0, 0), VERTEX3D(x + 1, 1, 1), material.get()));
      } else {
        node = NamedBox(name, VERTEX3D(x, 0, 0), VERTEX3D(x + 1, 1, 1), name == "A" || name == "C" ? material.get() : nullptr);
      }
      scene->AddChildNode(scene->GetRoot(), node.get());
      x += 2.0f;
    }
    viewer->SetScene(scene.get());
  }
  ~EditingScene() { viewer->SetUICallBack(nullptr); }

  OperaStateMachine::COperationEngine& Engine() { return *viewer->GetOperationEngine(); }
  CSelectionSet& Selection() { return *viewer->GetSelectionSet(); }

  SGNode* Find(const std::string& name) {
    std::vector<SGNode*> stack{scene->GetRoot()};
    while (!stack.empty()) {
      SGNode* n = stack.back();
      stack.pop_back();
      if (n->m_Name == name) return n;
      for (auto& c : n->Children()) stack.push_back(c.get());
    }
    return nullptr;
  }
  ref_pointer<OperateableObject> Handle(const std::string& name) {
    return TirvaneEngineAPI::MakeNodeHandle(Find(name), scene.get());
  }
  void Select(const std::vector<std::string>& names) {
    Engine().SetSelection(nullptr);
    for (const auto& n : names) Selection().AddToSelection(Handle(n));
  }

  // The root's named children, sorted: name, [h] hidden, [l] locked, and
  // the corner of the world box rounded to 0.01 ("empty" for no box).
  std::string Describe() {
    std::vector<std::string> parts;
    for (auto& child : scene->GetRoot()->Children()) {
      if (!child || child->m_Name.empty()) continue;
      const SGBoundingBox box = child->GetBoundingBox();
      char text[160];
      std::snprintf(text, sizeof text, "%s%s%s@", child->m_Name.c_str(), child->HasFlag(NodeFlag::kHidden) ? "[h]" : "",
                    child->HasFlag(NodeFlag::kLocked) ? "[l]" : "");
      char where[96] = "empty";
      if (box.IsValidate())
        std::snprintf(where, sizeof where, "%.2f,%.2f,%.2f", Round(box.Min().x), Round(box.Min().y), Round(box.Min().z));
      parts.push_back(std::string(text) + where);
    }
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
  }
  // The selected nodes' names in selection order ("#n" for n instances
  // picked directly).
  std::string DescribeSelection() {
    std::string out;
    int direct = 0;
    for (auto& s : Selection().GetSelectionList()) {
      if (auto* node = dynamic_cast<OperaStateMachine::OperatableSGNode*>(s.get())) {
        out += (out.empty() ? "" : " ") + node->GetNode()->m_Name;
      } else {
        ++direct;
      }
    }
    if (direct) out += (out.empty() ? "#" : " #") + std::to_string(direct);
    return out;
  }
  // done/kept of the history.
  std::string DescribeHistory() {
    return std::to_string(Engine().GetDoneCount()) + "/" + std::to_string(Engine().GetHistorySize());
  }

  NoticeCallBack callback;
  ref_pointer<SGAdvanceMaterial> material{new SGAdvanceMaterial()};
  ref_pointer<SceneData> scene{new SceneData(nullptr, nullptr)};
  ref_pointer<CSceneViewer> viewer;

 private:
  static float Round(float v) {
    const float r = std::round(v * 100.0f) / 100.0f;
    return r == 0.0f ? 0.0f : r;  // no "-0.00"
  }
};

// Names N0, N1, ... of n boxes.
inline std::vector<std::string> BoxNames(int n) {
  std::vector<std::string> names;
  names.reserve(n);
  for (int i = 0; i < n; ++i) names.push_back("N" + std::to_string(i));
  return names;
}

// A viewer whose pick ray is a function of the window point: a drag is a
// list of window points with known rays.
class ScriptedViewer : public CSceneViewer {
 public:
  using Ray = std::function<void(int x, int y, VERTEX3D* from, VERTEX3D* to)>;
  explicit ScriptedViewer(Ray r) : CSceneViewer(nullptr), ray(std::move(r)) {}
  void GetPickRay(int x, int y, VERTEX3D* from, VERTEX3D* to) override { ray(x, y, from, to); }
  Ray ray;
};

// Looking straight down: the window point (x, y) is the world point
// (x, y) / 100 seen from z = 50.
inline void TopDownRay(int x, int y, VERTEX3D* from, VERTEX3D* to) {
  *from = VERTEX3D(x * 0.01f, y * 0.01f, 50.0f);
  *to = VERTEX3D(x * 0.01f, y * 0.01f, -50.0f);
}

// Looking along +y from y = -50: the window point (x, y) is the world point
// (x / 100, z = -y / 100), the window's y growing downward.
inline void FrontRay(int x, int y, VERTEX3D* from, VERTEX3D* to) {
  *from = VERTEX3D(x * 0.01f, -50.0f, -y * 0.01f);
  *to = VERTEX3D(x * 0.01f, 50.0f, -y * 0.01f);
}

}  // namespace editing_test
