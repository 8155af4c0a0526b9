#pragma once
// The scene's component library: reusable node trees placed into a scene,
// found again by the path they were read from and shared by reference
// nodes when placed again.
//
// Reading the files is the scene's business (importer, container or
// plug-in); these functions take the reader as a callback.

#include <functional>
#include <string>
#include <vector>

#include "foundation/core/Refobj.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/nodes/SGNode.h"

using AttachmentList = std::vector<ref_pointer<Attatchment>>;
using ComponentLib = std::vector<ref_pointer<SGNode>>;

// Reads a component file into a tree; null when nothing could be read.
using ComponentReader = std::function<ref_pointer<SGNode>(const std::string& path)>;
// Post-processing of a read tree (the scene's imported-model chain); may
// replace the node.
using ComponentProcessor = std::function<void(ref_pointer<SGNode>& node)>;

// Reads a component: the attachments of the read node go to `out`, freed of
// their parents and node GUIDs so that they can be hung on a new node. A
// node without children gives null (its attachments are still handed out).
// Otherwise the node gets its pivot at the bottom centre, vertex normals,
// the path as its name and the processing; its own position is dropped.
ref_pointer<SGNode> LoadComponent(const std::string& path, AttachmentList& out, const ComponentReader& read,
                                  const ComponentProcessor& process);

// The library node named path is placed again as a new reference node of it
// (attachments are handed out on the first placement only); otherwise the
// component is loaded. A result is appended to the library, its position
// dropped. Null when nothing could be read.
using ComponentLoader = std::function<ref_pointer<SGNode>(const std::string& path, AttachmentList& out)>;
ref_pointer<SGNode> GetComponentFromLib(ComponentLib& library, const std::string& path, AttachmentList& out,
                                        const ComponentLoader& load);

// Sets the translation of the node's matrix to 0 (nothing without a matrix).
void DropTranslation(SGNode& node);
