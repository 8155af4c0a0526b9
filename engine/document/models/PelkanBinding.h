#pragma once
// Binding of the model importer library libPelkan.so.
//
// The library is loaded by its absolute path beside libCorvex.so (never by a
// bare name), through one process-wide handle shared by every scene: null
// until a load succeeds, then kept for the process's life. Each export is
// looked up by name at every call. While the library is absent every call
// gives its neutral result; a missing export shows an "err" box and gives
// the same neutral result.
//
// Threads: UI thread only (scenes are constructed there); no lock.

#include <string>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class SGNode;
class UICallBack;
class CMemManager;

namespace PelkanBinding {

// Tries the load when the handle is still null; true when the library is
// bound afterwards. Prints one line when the load fails.
bool EnsureLoaded();
bool IsLoaded();

SGNode* Pelkan(const char* path, UICallBack* progress, CMemManager* memory, bool doubleSided);
std::vector<ref_pointer<SGNode>> GetCompeontLibs();
float UintSizeInMeter();
std::vector<MATH_LIB::Matrixd> GetAniMatrixes();
bool IsOldVersion();
MATH_LIB::Matrixd GetCurrentViewMatrix();
void FreeMem();
// False without a call for a null path or no points; the points are
// emptied afterwards in every case.
bool ExpLinesToDae(const char* path, std::vector<VERTEX3D>& points);

// The absolute path the binding loads: libPelkan.so in the folder of
// libCorvex.so.
std::string LibraryPath();

// Test seams: load from another path, and forget the handle (the library
// itself stays loaded) so that a test can bind again.
void SetLibraryPathForTesting(const std::string& path);
void ForgetHandleForTesting();

}  // namespace PelkanBinding
