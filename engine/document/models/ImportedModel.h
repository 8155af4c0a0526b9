#pragma once
// Post-processing of freshly read trees, the page animation of an import,
// normal smoothing and the node vector's bake classification.
//
// These operate on scene-graph types only; the scene supplies its texture
// manager, progress callback and bounding box through ImportEnv.

#include <functional>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"
#include "scenegraph/animation/AnimationSet.h"
#include "foundation/math/SGBoundingBox.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

class SGTextureManager;
class UICallBack;

// What a tree's post-processing needs of the scene it goes into.
struct ImportEnv {
  UICallBack* ui = nullptr;                   // may be null
  SGTextureManager* textures = nullptr;       // may be null: no texture step
  bool contextReady = false;                  // GL objects are built only then
  std::function<SGBoundingBox()> sceneBox;    // fallback box of an empty tree
  std::function<void()> refreshThumbnails;    // after the GL textures exist
};

// Name of the importer's own root level, which folding keeps.
inline constexpr const char* kImporterRootName = "SketchUp";
inline constexpr const char* kPageAnimationName = "SketchUp Page Animation";
inline constexpr uint32_t kPageKeyStepMs = 3000;

// Folding (imported only): while the root has exactly one child, carries no
// attachments and is not the importer's root level, the child replaces it,
// taking the root's name and the root's placement combined with its own so
// that the content stays where it was; a renderable child is never taken.
// Then a root with a non-identity matrix gets a new identity parent.
void FoldImportedRoot(ref_pointer<SGNode>& root, bool imported);

// The whole chain: folding, empty-group removal, vertex normals (all
// geometry when imported, only geometry without normals otherwise), boxes,
// textures. The root may be replaced.
void ProcessImportedModel(ref_pointer<SGNode>& root, bool imported, bool textureFlag, const ImportEnv& env);

// The camera animation of the importer's page views: one view key every
// kPageKeyStepMs. With derive the views come from each matrix's look-at at
// the distance of its eye from the scene centre; otherwise rows 0, 1 and 2
// of each matrix hold eye, target and up. The matrices are released.
ref_pointer<CAnimationSet> BuildPageAnimationSet(void* owner, const SGBoundingBox& sceneBox,
                                                 std::vector<MATH_LIB::Matrixd>& matrices, bool derive);

// Rebuilds the normals of the instances with weight |1 - smoothing|;
// E_FAIL for no instances or a negative smoothing. The caller redraws them.
HRESULT SmoothNormals(const IRenIncVector& instances, float smoothing, UICallBack* ui);

// Every triangle renderable instance under root, largest estimated area
// first; empty without a root.
RenIncVector CollectNodeVec(SGNode* root);

// Per instance: vertex colours for dynamic or billboard instances and for
// those whose largest triangle is tiny against the scene's smallest extent,
// a lightmap otherwise; the kd-tree exclusion for dynamic or billboard
// instances and for objects tiny against the scene. A flat scene is measured
// against its smallest non-zero extent.
// The default thresholds: triangle area and object size, each relative to
// the squared smallest scene extent. A scene keeps its own pair (the first
// is the coverage threshold the bake set-up lets the user move).
inline constexpr float kVertexColorAreaRatio = 0.001f;
inline constexpr float kTinyObjectRatio = 0.0005f;
void ClassifyForBake(const RenIncVector& instances, const SGBoundingBox& sceneBox,
                     float areaRatio = kVertexColorAreaRatio, float sizeRatio = kTinyObjectRatio);
