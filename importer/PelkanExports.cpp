// The eight exports of libPelkan.so and the state the library keeps between
// calls: the results of the last import (root, components, page views,
// current view) until fnFreeMem, and the unit and old-version flag of the
// last document read.
//
// Threads: imports run one at a time (a second caller waits for the first);
// the state is guarded, so getters may be called from any thread. Reference
// counts are atomic (Refobj), so no lock is needed for them.

#include <cstdio>
#include <mutex>
#include <type_traits>

#include "LineExport.h"
#include "ModelArchiveImporter.h"
#include "api/PelkanExports.h"
#include "scenegraph/SGNode.h"

namespace {

struct ModuleState {
  std::mutex mutex;
  ref_pointer<SGNode> root;
  std::vector<ref_pointer<SGNode>> components;
  std::vector<MATH_LIB::Matrixd> pageViews;
  MATH_LIB::Matrixd currentView;  // identity until an import
  float unitMeter = 0.0254f;
  bool oldVersion = false;
};

// Destroyed when the library is unloaded, releasing what it still holds.
ModuleState& State() {
  static ModuleState state;
  return state;
}

std::mutex& ImportMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

#define PELKAN_EXPORT extern "C" __attribute__((visibility("default")))

PELKAN_EXPORT SGNode* fnPelkan(const char* path, UICallBack* progress, CMemManager* memManager, bool doubleSided) {
  if (!memManager) return nullptr;
  std::lock_guard<std::mutex> importing(ImportMutex());
  ModuleState& s = State();
  float unit;
  bool old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    unit = s.unitMeter;
    old = s.oldVersion;
  }
  ModelArchiveImporter importer(progress, memManager, doubleSided, unit, old);
  importer.Load(path ? path : "");
  // The new results gain their references before the old ones are
  // released, outside the lock (deleting a large tree takes a while).
  ref_pointer<SGNode> root = importer.Root();
  std::vector<ref_pointer<SGNode>> components = importer.Components();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root.swap(root);
    s.components.swap(components);
    s.pageViews = importer.PageViews();
    s.currentView = importer.CurrentView();
    s.unitMeter = importer.UnitInMeter();
    s.oldVersion = importer.OldVersion();
    return s.root.get();
  }
}

PELKAN_EXPORT std::vector<ref_pointer<SGNode>> fnGetCompeontLibs() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().components;
}

PELKAN_EXPORT float fnUintSizeInMeter() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().unitMeter;
}

PELKAN_EXPORT std::vector<MATH_LIB::Matrixd> fnGetAniMatrixes() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().pageViews;
}

PELKAN_EXPORT bool fnIsOldVersion() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().oldVersion;
}

PELKAN_EXPORT MATH_LIB::Matrixd fnGetCurrentViewMatrix() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().currentView;
}

PELKAN_EXPORT void fnFreeMem() {
  // Released outside the lock: deleting a large tree takes a while.
  ref_pointer<SGNode> root;
  std::vector<ref_pointer<SGNode>> components;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    root.swap(State().root);
    components.swap(State().components);
    State().pageViews.clear();
  }
}

PELKAN_EXPORT bool fnExpLinesToDae(const char* daePath, std::vector<VERTEX3D> points) {
  std::string error;
  const bool written = daePath && WriteLinesDocument(daePath, points, error);
  if (!written) std::printf("fnExpLinesToDae: %s\n", daePath ? error.c_str() : "no path");
  return written;
}

// The engine calls these through the types it declares.
static_assert(std::is_same_v<decltype(&fnPelkan), PelkanExports::FnPelkan>);
static_assert(std::is_same_v<decltype(&fnGetCompeontLibs), PelkanExports::FnGetCompeontLibs>);
static_assert(std::is_same_v<decltype(&fnUintSizeInMeter), PelkanExports::FnUintSizeInMeter>);
static_assert(std::is_same_v<decltype(&fnGetAniMatrixes), PelkanExports::FnGetAniMatrixes>);
static_assert(std::is_same_v<decltype(&fnIsOldVersion), PelkanExports::FnIsOldVersion>);
static_assert(std::is_same_v<decltype(&fnGetCurrentViewMatrix), PelkanExports::FnGetCurrentViewMatrix>);
static_assert(std::is_same_v<decltype(&fnFreeMem), PelkanExports::FnFreeMem>);
static_assert(std::is_same_v<decltype(&fnExpLinesToDae), PelkanExports::FnExpLinesToDae>);
