#pragma once
// The scene's change word, shared by every subsystem. Observers receive it in
// OnChange; -1 (all bits) is a full reset and so contains every other bit.

#include "platform/WinTypes.h"

namespace SceneChange {
constexpr DWORD kRenderables = 0x1;            // renderables changed
constexpr DWORD kTextureDetail = 0x2;          // texture detail level changed
constexpr DWORD kMaterial = 0x4;               // a material changed
constexpr DWORD kGeometry = 0x20;              // geometry or scene bounds changed
constexpr DWORD kMeshesCut = 0x40;             // the bake cut meshes into pieces (nodes added, geometry replaced)
constexpr DWORD kRenderingParam = 0x80;        // rendering parameters changed
constexpr DWORD kSelection = 0x100;            // selection changed
constexpr DWORD kAnimationSets = 0x200;        // animation sets changed
constexpr DWORD kLights = 0x1000;              // lights, a light's track, or nodes regrouped
constexpr DWORD kAttachments = 0x8000;         // attachments added, deleted or cleared
constexpr DWORD kProbes = 0x10000;             // reflection probes changed
constexpr DWORD kTracks = 0x20000;             // animation tracks changed
constexpr DWORD kMaterialLibrary = 0x400000;   // material library out of date
constexpr DWORD kMaterialDetail = 0x800000;    // material change (with kMaterial)
constexpr DWORD kPages = 0x4000000;            // pages changed
constexpr DWORD kAll = 0xFFFFFFFFu;            // full reset

// Words that are sent as one.
constexpr DWORD kMaterialChanged = kMaterialDetail | kMaterial;           // 0x800004
constexpr DWORD kMaterialLibraryChanged = kMaterialLibrary | kMaterial;   // 0x400004
constexpr DWORD kBakeFinished = kRenderables | kMaterial;                 // 5
constexpr DWORD kLightAdded = kAttachments | kLights;                     // 0x9000
constexpr DWORD kProbeAdded = kAttachments | kProbes;                     // 0x18000
}  // namespace SceneChange
