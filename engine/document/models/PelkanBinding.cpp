#include "document/models/PelkanBinding.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

#include "api/PelkanExports.h"
#include "scenegraph/nodes/SGNode.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace PelkanBinding {
namespace {

void* g_handle = nullptr;
std::string g_pathOverride;
std::atomic<bool> g_reported{false};

// The export, or null: null without the library, and null after the "err"
// box when the library lacks it.
template <class Fn>
Fn Lookup(const char* name) {
  if (!g_handle) return nullptr;
  void* symbol = dlsym(g_handle, name);
  if (!symbol) {
    MessageBoxA(nullptr, "err", "", MB_OK);
    return nullptr;
  }
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace

std::string LibraryPath() {
  if (!g_pathOverride.empty()) return g_pathOverride;
  const std::string folder = GetModuleFolderOf(reinterpret_cast<const void*>(&LibraryPath));
  return folder.empty() ? std::string() : folder + "libPelkan.so";
}

bool EnsureLoaded() {
  if (g_handle) return true;
  const std::string path = LibraryPath();
  if (!path.empty() && path.front() == '/') g_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Said once per process: every new scene retries the load.
  if (!g_handle && !g_reported.exchange(true)) std::printf("libPelkan.so was not found or could not be loaded\n");
  return g_handle != nullptr;
}

bool IsLoaded() { return g_handle != nullptr; }

SGNode* Pelkan(const char* path, UICallBack* progress, CMemManager* memory, bool doubleSided) {
  auto fn = Lookup<PelkanExports::FnPelkan>(PelkanExports::kPelkan);
  return fn ? fn(path, progress, memory, doubleSided) : nullptr;
}

std::vector<ref_pointer<SGNode>> GetCompeontLibs() {
  auto fn = Lookup<PelkanExports::FnGetCompeontLibs>(PelkanExports::kGetCompeontLibs);
  return fn ? fn() : std::vector<ref_pointer<SGNode>>{};
}

float UintSizeInMeter() {
  auto fn = Lookup<PelkanExports::FnUintSizeInMeter>(PelkanExports::kUintSizeInMeter);
  return fn ? fn() : 1.0f;
}

std::vector<MATH_LIB::Matrixd> GetAniMatrixes() {
  auto fn = Lookup<PelkanExports::FnGetAniMatrixes>(PelkanExports::kGetAniMatrixes);
  return fn ? fn() : std::vector<MATH_LIB::Matrixd>{};
}

bool IsOldVersion() {
  auto fn = Lookup<PelkanExports::FnIsOldVersion>(PelkanExports::kIsOldVersion);
  return fn ? fn() : false;
}

MATH_LIB::Matrixd GetCurrentViewMatrix() {
  auto fn = Lookup<PelkanExports::FnGetCurrentViewMatrix>(PelkanExports::kGetCurrentViewMatrix);
  return fn ? fn() : MATH_LIB::Matrixd();
}

void FreeMem() {
  if (auto fn = Lookup<PelkanExports::FnFreeMem>(PelkanExports::kFreeMem)) fn();
}

bool ExpLinesToDae(const char* path, std::vector<VERTEX3D>& points) {
  bool written = false;
  if (path && !points.empty()) {
    if (auto fn = Lookup<PelkanExports::FnExpLinesToDae>(PelkanExports::kExpLinesToDae)) written = fn(path, points);
  }
  points.clear();
  return written;
}

void SetLibraryPathForTesting(const std::string& path) { g_pathOverride = path; }
void ForgetHandleForTesting() {
  g_handle = nullptr;
  g_reported = false;
}

}  // namespace PelkanBinding
