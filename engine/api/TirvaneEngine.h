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
#include "foundation/MathHelpers.h"
#include "foundation/MathLib.h"
#include "foundation/Observer.h"
#include "foundation/PixelTypes.h"
#include "foundation/Refobj.h"
#include "foundation/Timer.h"
#include "foundation/UICallBack.h"
#include "foundation/VertexTypes.h"
#include "foundation/LoadShowAutoScoper.h"

// Memory manager, settings, texts and names.
#include "foundation/Encodings.h"
#include "foundation/MemManager.h"
#include "foundation/ResourceStrings.h"
#include "foundation/Settings.h"

// Parameter records.
#include "foundation/BakingParam.h"
#include "foundation/ImposterGenParam.h"
#include "foundation/RenderingParam.h"

// Scene-graph nodes and geometry, from which programs build trees.
#include "scenegraph/SGGeometry.h"
#include "scenegraph/SGNode.h"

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
#include "scenegraph/AVIGenerator.h"
#include "viewer/VideoCompression.h"
