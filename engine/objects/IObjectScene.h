#pragma once
// What the scene objects need of the scene besides TirvaneEngineAPI::IScene:
// the scene object implements it. An object that holds only the IScene asks
// for it with dynamic_cast and does without where the scene is of another
// kind.
//
//   GetSceneIntersecter  the kd intersector the bake's shadow rays copy
//   CaptureCubeFaces     the six faces around a point (the hot spots' tour)
//   ExportCameraImage    an image file of the scene from a camera (its top view)
//   ReassignRefProbes    the probes hooked to the renderable instances again

#include <string>

#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

class CCubeMap;
class SGIntersectorKDImp;

namespace TirvaneEngineAPI {
class ISceneViewer;
}

class IObjectScene {
 public:
  virtual ~IObjectScene() = default;

  // The kd intersector over the whole scene, built on demand and kept by the
  // scene; null while the scene has no root.
  virtual SGIntersectorKDImp* GetSceneIntersecter() = 0;
  // The six faces around the centre drawn into the cube's pixel stores, each
  // face faceSize pixels a side (truncated to a multiple of 4), in the
  // viewer's shading state, with the scene's rendering context.
  virtual void CaptureCubeFaces(CCubeMap& cube, VERTEX3D centre, unsigned faceSize,
                                TirvaneEngineAPI::ISceneViewer& viewer) = 0;
  // The scene seen from eye towards target, width x height pixels written to
  // the file through the viewer's image export at supersampling 4, in the
  // viewer's shading state otherwise; 0 once written, the export's error
  // otherwise.
  virtual HRESULT ExportCameraImage(const std::string& file, int width, int height, VERTEX3D eye, VERTEX3D target,
                                    VERTEX3D up, TirvaneEngineAPI::ISceneViewer& viewer) = 0;
  // Asks the render state graph, when there is one, to hook the probe
  // manager again and give every reflecting instance its probe anew.
  virtual void ReassignRefProbes() = 0;
};
