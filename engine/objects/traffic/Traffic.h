#pragma once
// Traffic from an outside simulation: the road network (the centre lines of
// the road links, read from a road-network file) and the cars' recorded
// states (read from a traffic file), turned into a "TrafficNode" tree with a
// "CarNode" per car that follows a track through its states.
//
// Both readers take the files as the simulation writes them and do not
// report malformed text: a number that fails to parse stays 0 and reading
// goes on from where the parse stopped.
//
// Threads: UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"
#include "scenegraph/nodes/SGNode.h"

namespace TirvaneEngineAPI {
class IScene;
}

struct RoadLink {
  std::vector<VERTEX3D> points;
};

struct TFCar {
  std::string name;
  VERTEX3D position;
  float angleZ = 0.0f;  // radians
  float angleY = 0.0f;  // radians
  PixelFloat colour{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t extra1 = 0;
  float extra2 = 0.0f;
  int32_t extra3 = 0, extra4 = 0, extra5 = 0;
  int32_t key[2] = {0, 0};
  float time = 0.0f;  // seconds from the start, set when the tracks are built

  // The car's identity: the second integer high, the first low (unsigned).
  int64_t Key() const {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(key[1])) << 32) |
                                static_cast<uint32_t>(key[0]));
  }
};

struct TFAniKeyFrame {
  int32_t minutes = 0;
  float seconds = 0.0f;
  std::vector<TFCar> cars;
};

struct TFCarTrack {
  std::vector<TFCar> states;
  std::string modelName;
};

class TFAnimation {
 public:
  // Adds the cars of a traffic file to the tracks (tracks of the same keys
  // grow). False when the file cannot be opened. maxCars <= 0: no limit.
  bool LoadFromFile(const std::string& path, int maxCars);
  // "TrafficNode" with one hidden "CarNode" per track, or null without
  // tracks, car models or any model node.
  ref_pointer<SGNode> BuildTrafficNode(TirvaneEngineAPI::IScene& scene);
  void GetCarInfo(int) {}
  void ShowData() {}

  std::map<int64_t, TFCarTrack> m_Tracks;
  std::map<std::string, ref_pointer<SGNode>> m_CarModels;
};

class RoadNetwork {
 public:
  explicit RoadNetwork(float unit = 1.0f) : m_fUnit(unit) {}
  // Replaces the links with those of the file. False only when the file
  // cannot be opened (the links are cleared then as well).
  bool LoadFromFile(const std::string& path);
  // Every link point and car position into the new unit.
  void Scale(float unit);
  // The links in red, a 4-metre marker along -x, the first states of every
  // car in yellow, in the current GL matrix.
  void DrawRoad();
  ref_pointer<SGNode> BuildTrafficNode(TirvaneEngineAPI::IScene& scene);

  std::vector<RoadLink> m_Links;
  TFAnimation m_Animation;
  float m_fUnit;
  float m_fScale = 1.0f;
};
