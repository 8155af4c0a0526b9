#pragma once
// The engine's public interface for programs built outside the tree: the
// factory InitGlobalEngineObject, the root's interfaces and the types they
// speak in. A program includes this one header (with the repository root and
// its engine/ folder on the include path) and links libCorvex.so alone.

// Platform stand-ins.
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/WinTypes.h"
#include "platform/WindowSystem.h"

// Value types, reference counting, observers, progress.
#include "foundation/math/MathHelpers.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/Observer.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/system/Timer.h"
#include "foundation/system/UICallBack.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/system/LoadShowAutoScoper.h"

// Memory manager, settings, texts and names.
#include "foundation/text/Encodings.h"
#include "foundation/core/MemManager.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/Settings.h"

// Parameter records.
#include "foundation/params/BakingParam.h"
#include "foundation/params/ImposterGenParam.h"
#include "foundation/params/RenderingParam.h"

// Scene-graph nodes and geometry, from which programs build trees.
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

// The root and the interfaces it leads to.
#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "api/ITextureThumbnails.h"
#include "api/IXContext.h"
#include "api/Plugin.h"
#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"

// The bake profile the bake engine hands out.
#include "bake/BakingProfile.h"

// The scene viewer, its cameras, its render state and its video exports.
#include "api/ICameraControl.h"
#include "api/ISceneViewer.h"
#include "render/IShaderState.h"
#include "scenegraph/images/AVIGenerator.h"
#include "viewer/VideoCompression.h"
