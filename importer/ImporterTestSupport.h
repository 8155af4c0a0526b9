#pragma once
// Shared pieces of the importer's tests: the generated test archives and
// what their manifest says of them, the library loaded afresh, and walks
// over imported trees.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/PelkanExports.h"
#include "exchange/DaeTestSupport.h"
#include "foundation/core/MemManager.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace importer_test {

using dae_test::Child;
using dae_test::Path;

inline std::string Kmz(const std::string& name) { return std::string(TIRVANE_KMZ_TESTDATA) + "/" + name; }

inline CMemManager* Memory() { return dae_test::Engine()->GetMemManager(); }

// house.manifest: "key value..." lines written by the generator.
class Manifest {
 public:
  Manifest() {
    std::ifstream in(Kmz("house.manifest"));
    std::string line;
    while (std::getline(in, line)) {
      const size_t space = line.find(' ');
      if (space != std::string::npos) m_values[line.substr(0, space)] = line.substr(space + 1);
    }
  }
  std::vector<double> Numbers(const std::string& key) const {
    std::vector<double> out;
    auto it = m_values.find(key);
    if (it == m_values.end()) return out;
    std::istringstream in(it->second);
    double v;
    while (in >> v) out.push_back(v);
    return out;
  }
  double Number(const std::string& key) const {
    const std::vector<double> v = Numbers(key);
    return v.empty() ? std::nan("") : v.front();
  }

 private:
  std::map<std::string, std::string> m_values;
};

// Visits every node shown below root (root included), entering reference
// nodes' content as often as it is shown; depth first, without recursion.
inline void ForEachShown(SGNode* root, const std::function<void(SGNode&)>& visit) {
  std::vector<SGNode*> todo{root};
  while (!todo.empty()) {
    SGNode* n = todo.back();
    todo.pop_back();
    visit(*n);
    for (auto& c : n->Children()) todo.push_back(c.get());
  }
}

// Triangles drawn below root, every reference counted.
inline long ShownTriangles(SGNode* root) {
  long triangles = 0;
  ForEachShown(root, [&](SGNode& n) {
    if (auto* r = dynamic_cast<SGRenderable*>(&n); r && r->Geometry()) triangles += r->Geometry()->PrimitiveCount();
  });
  return triangles;
}

// The first node of that name below root (root included), or null.
inline SGNode* FindShown(SGNode* root, const std::string& name) {
  SGNode* found = nullptr;
  ForEachShown(root, [&](SGNode& n) {
    if (!found && n.m_Name == name) found = &n;
  });
  return found;
}

// The importer library loaded from a fresh copy of its file, so that each
// test starts from the library's initial state. Never unloaded: engine
// objects it made may outlive the test.
class FreshLibrary {
 public:
  FreshLibrary() {
    const std::string copy = testing_support::MakeTempSubdir("pelkan") + "libPelkan.so";
    std::filesystem::copy_file(TIRVANE_PELKAN_LIBRARY, copy);
    m_handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_handle, nullptr) << dlerror();
  }
  template <class Fn>
  Fn Get(const char* name) const {
    return m_handle ? reinterpret_cast<Fn>(dlsym(m_handle, name)) : nullptr;
  }
  SGNode* Pelkan(const std::string& path, UICallBack* progress = nullptr, bool doubleSided = false) const {
    return Get<PelkanExports::FnPelkan>(PelkanExports::kPelkan)(path.c_str(), progress, Memory(), doubleSided);
  }
  std::vector<ref_pointer<SGNode>> Components() const {
    return Get<PelkanExports::FnGetCompeontLibs>(PelkanExports::kGetCompeontLibs)();
  }
  float Unit() const { return Get<PelkanExports::FnUintSizeInMeter>(PelkanExports::kUintSizeInMeter)(); }
  std::vector<MATH_LIB::Matrixd> Pages() const {
    return Get<PelkanExports::FnGetAniMatrixes>(PelkanExports::kGetAniMatrixes)();
  }
  bool Old() const { return Get<PelkanExports::FnIsOldVersion>(PelkanExports::kIsOldVersion)(); }
  MATH_LIB::Matrixd View() const {
    return Get<PelkanExports::FnGetCurrentViewMatrix>(PelkanExports::kGetCurrentViewMatrix)();
  }
  void FreeMem() const { Get<PelkanExports::FnFreeMem>(PelkanExports::kFreeMem)(); }
  bool Lines(const std::string& path, std::vector<VERTEX3D> points) const {
    return Get<PelkanExports::FnExpLinesToDae>(PelkanExports::kExpLinesToDae)(path.c_str(), std::move(points));
  }

 private:
  void* m_handle = nullptr;
};

}  // namespace importer_test
