#pragma once
// CMulSelManager: three per-node properties over everything selected at
// once: lightmap baking, smooth lightmaps and the depth offset (z-depth).
// A property over a selection of any size is summarised as one LMState,
// so that a check box can show on, off or mixed. The selected nodes are the
// operation engine's GetSelectedNodeList. No setter notifies the scene or
// records an undo command. Threads: UI thread.

namespace TirvaneEngineAPI {
class IOperaEngine;
class IScene;
}  // namespace TirvaneEngineAPI

enum LMState {
  LMStateOff = 0,
  LMStateOn = 1,
  LMStateMixed = 2,
  LMStateNone = 4,  // no selected node, or no engine or scene
};

class CMulSelManager {
 public:
  LMState GetEnableLMState(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene);
  // On: baked into a lightmap, else into vertex colours; the subtree
  // inherits the mode again.
  void SetEnableLMState(int enable, TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene);
  // On needs both the lightmap and the smooth bit.
  LMState GetEnableSmoothLMState(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene);
  void SetEnableSmoothLMState(int enable, TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene);
  // The mean depth offset of the selected nodes; -1 without any.
  float GetZDepth(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene);
  // Every selected node's offset; the selection's instances take it over
  // and are filed again in the state graph.
  void SetZDepth(float value, TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::IScene* scene);
};
