#pragma once
// The editing handles of scene geometry, made for the scene's picking: the
// scene sits below the editing code, which defines these.

#include <vector>

#include "api/OperateableObject.h"

class SGNode;
class SGRenderableInstance;

namespace TirvaneEngineAPI {

class IScene;
class ISceneViewer;
class IXCommand;

// A handle of a node of the editing group (OperatableSGNode).
ref_pointer<OperateableObject> MakeNodeHandle(SGNode* node, IScene* scene);
// A handle of one directly picked instance (OperatableSGDirSelRenInc).
ref_pointer<OperateableObject> MakeInstanceHandle(SGRenderableInstance* instance, IScene* scene);
// One handle of several (OperatableMulObj).
ref_pointer<OperateableObject> MakeGroupHandle(std::vector<ref_pointer<OperateableObject>> members);
// The undoable removal (deleted true) or addition of a handle's objects in
// the viewer's current editing group (CCommandDeleteOrNewObj).
ref_pointer<IXCommand> MakeDeleteOrNewCommand(ISceneViewer& viewer, OperateableObject* object, bool deleted);

}  // namespace TirvaneEngineAPI
