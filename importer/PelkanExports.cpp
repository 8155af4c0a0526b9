// The eight exports of libPelkan.so and the state the library keeps between
// calls: the results of the last import (root, components, page views,
// current view) until fnFreeMem, and the unit and old-version flag of the
// last document read.
//
// Threads: the engine calls fnPelkan, then the getters, then fnFreeMem, and
// trusts the raw root until it has taken its own reference. So that one
// caller's import can never release or replace what another caller is still
// reading, the state is kept per calling thread: each thread sees the results
// of its own last import (one thread, as the engine uses it, sees exactly the
// library's one state). Imports take turns (a second caller waits for the
// first); the slots are guarded by a lock. Reference counts are atomic
// (Refobj), so no lock is needed for them.

#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "LineExport.h"
#include "ModelArchiveImporter.h"
#include "api/PelkanExports.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

struct Results {
  ref_pointer<SGNode> root;
  std::vector<ref_pointer<SGNode>> components;
  std::vector<MATH_LIB::Matrixd> pageViews;
  MATH_LIB::Matrixd currentView;  // identity until an import
  float unitMeter = 0.0254f;
  bool oldVersion = false;
};

struct ModuleState {
  std::mutex mutex;
  std::map<std::thread::id, Results> slots;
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

// A copy of what the calling thread's last import left (the initial values
// before its first import). Runs f on the thread's slot under the lock.
template <class F>
auto WithSlot(F f) {
  ModuleState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.slots.find(std::this_thread::get_id());
  static const Results kInitial;
  return f(it == s.slots.end() ? kInitial : it->second);
}

}  // namespace

#define PELKAN_EXPORT extern "C" __attribute__((visibility("default")))

PELKAN_EXPORT SGNode* fnPelkan(const char* path, UICallBack* progress, CMemManager* memManager, bool doubleSided) {
  if (!memManager) return nullptr;
  std::lock_guard<std::mutex> importing(ImportMutex());
  const auto [unit, old] = WithSlot([](const Results& r) { return std::make_pair(r.unitMeter, r.oldVersion); });
  ModelArchiveImporter importer(progress, memManager, doubleSided, unit, old);
  importer.Load(path ? path : "");
  // The new results gain their references before the old ones are
  // released, outside the lock (deleting a large tree takes a while).
  Results fresh;
  fresh.root = importer.Root();
  fresh.components = importer.Components();
  fresh.pageViews = importer.PageViews();
  fresh.currentView = importer.CurrentView();
  fresh.unitMeter = importer.UnitInMeter();
  fresh.oldVersion = importer.OldVersion();
  SGNode* root = fresh.root.get();
  {
    ModuleState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::swap(s.slots[std::this_thread::get_id()], fresh);
  }
  return root;
}

PELKAN_EXPORT std::vector<ref_pointer<SGNode>> fnGetCompeontLibs() {
  return WithSlot([](const Results& r) { return r.components; });
}

PELKAN_EXPORT float fnUintSizeInMeter() {
  return WithSlot([](const Results& r) { return r.unitMeter; });
}

PELKAN_EXPORT std::vector<MATH_LIB::Matrixd> fnGetAniMatrixes() {
  return WithSlot([](const Results& r) { return r.pageViews; });
}

PELKAN_EXPORT bool fnIsOldVersion() {
  return WithSlot([](const Results& r) { return r.oldVersion; });
}

PELKAN_EXPORT MATH_LIB::Matrixd fnGetCurrentViewMatrix() {
  return WithSlot([](const Results& r) { return r.currentView; });
}

PELKAN_EXPORT void fnFreeMem() {
  // Released outside the lock: deleting a large tree takes a while.
  ref_pointer<SGNode> root;
  std::vector<ref_pointer<SGNode>> components;
  {
    ModuleState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.slots.find(std::this_thread::get_id());
    if (it != s.slots.end()) {
      root.swap(it->second.root);
      components.swap(it->second.components);
      it->second.pageViews.clear();
    }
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
