#pragma once
// The editing handles of scene geometry, made for the scene's picking: the
// scene sits below the editing code, which defines these.

#include "api/OperateableObject.h"

class SGNode;
class SGRenderableInstance;

namespace TirvaneEngineAPI {

class IScene;

// A handle of a node of the editing group (OperatableSGNode).
ref_pointer<OperateableObject> MakeNodeHandle(SGNode* node, IScene* scene);
// A handle of one directly picked instance (OperatableSGDirSelRenInc).
ref_pointer<OperateableObject> MakeInstanceHandle(SGRenderableInstance* instance, IScene* scene);

}  // namespace TirvaneEngineAPI
