#pragma once
// The exports of the model importer library (libPelkan.so) as the engine
// calls them. The importer defines each with C linkage under exactly these
// names; the engine looks each one up by name at every call.

#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class SGNode;
class UICallBack;
class CMemManager;

namespace PelkanExports {

// Reads a KMZ archive or DAE file; the root of a new tree, null on failure.
using FnPelkan = SGNode* (*)(const char* path, UICallBack* progress, CMemManager* memory, bool doubleSided);
using FnGetCompeontLibs = std::vector<ref_pointer<SGNode>> (*)();
using FnUintSizeInMeter = float (*)();
using FnGetAniMatrixes = std::vector<MATH_LIB::Matrixd> (*)();
using FnIsOldVersion = bool (*)();
using FnGetCurrentViewMatrix = MATH_LIB::Matrixd (*)();
using FnFreeMem = void (*)();
using FnExpLinesToDae = bool (*)(const char* path, std::vector<VERTEX3D> points);

inline constexpr const char* kPelkan = "fnPelkan";
inline constexpr const char* kGetCompeontLibs = "fnGetCompeontLibs";
inline constexpr const char* kUintSizeInMeter = "fnUintSizeInMeter";
inline constexpr const char* kGetAniMatrixes = "fnGetAniMatrixes";
inline constexpr const char* kIsOldVersion = "fnIsOldVersion";
inline constexpr const char* kGetCurrentViewMatrix = "fnGetCurrentViewMatrix";
inline constexpr const char* kFreeMem = "fnFreeMem";
inline constexpr const char* kExpLinesToDae = "fnExpLinesToDae";

}  // namespace PelkanExports
