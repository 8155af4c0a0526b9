#include "objects/traffic/Traffic.h"

#include <GL/glew.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "api/IScene.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGTreeVisitors.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Null, with the file and the reason printed, when it cannot be opened.
File OpenForReading(const std::string& path, const char* what) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) std::printf("%s \"%s\" cannot be opened (%s)\n", what, path.c_str(), std::strerror(errno));
  return f;
}

void Skip(std::FILE* f, int n) {
  for (int i = 0; i < n; ++i) std::fgetc(f);
}

// One link's points after the count's comma: each point is kept when a
// comma follows it; any other character ends the list (that point is
// dropped) and one more character is passed over.
RoadLink ReadLinkPoints(std::FILE* f) {
  RoadLink link;
  for (;;) {
    VERTEX3D p(0.0f, 0.0f, 0.0f);
    if (std::fscanf(f, "[%f,%f,%f]", &p.x, &p.y, &p.z) == EOF) break;
    if (std::fgetc(f) == ',') {
      link.points.push_back(p);
      continue;
    }
    Skip(f, 1);
    break;
  }
  return link;
}

// A car line: keys, quoted name, [position], angles, [colour], five values.
TFCar ReadCarLine(std::FILE* f) {
  TFCar car;
  std::fscanf(f, "%d,%d,", &car.key[0], &car.key[1]);
  Skip(f, 1);
  for (int c = std::fgetc(f); c != EOF && c != '"'; c = std::fgetc(f)) car.name.push_back(static_cast<char>(c));
  Skip(f, 2);
  std::fscanf(f, "%f,%f,%f", &car.position.x, &car.position.y, &car.position.z);
  Skip(f, 1);
  std::fscanf(f, ",%f,%f,", &car.angleZ, &car.angleY);
  Skip(f, 1);
  int rgb[3] = {0, 0, 0};
  std::fscanf(f, "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]);
  car.colour = PixelFloat(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
  Skip(f, 1);
  std::fscanf(f, ",%d,%f,%d,%d,%d_", &car.extra1, &car.extra2, &car.extra3, &car.extra4, &car.extra5);
  return car;
}

// True when the next line starts a car (not a moment's header, which a line
// feed follows, and not the end of the file). Leaves the position as found.
bool NextIsCarLine(std::FILE* f) {
  const long at = std::ftell(f);
  int minutes = 0;
  float seconds = 0.0f;
  const int read = std::fscanf(f, "%d,%f", &minutes, &seconds);
  const int next = std::fgetc(f);
  std::fseek(f, at, SEEK_SET);
  return read != EOF && next != '\n' && next != EOF;
}

}  // namespace

// ---- the road network -------------------------------------------------------------------------

bool RoadNetwork::LoadFromFile(const std::string& path) {
  m_Links.clear();
  File f = OpenForReading(path, "Road network file");
  if (!f) return false;
  char line[1024];
  for (;;) {
    std::memset(line, 0, sizeof line);
    if (!std::fgets(line, sizeof line, f.get())) break;
    if (std::strcmp(line, "EndLinks") == 0) break;
    const long afterHeader = std::ftell(f.get());
    int count = 0;
    std::fscanf(f.get(), "%d", &count);
    if (std::fgetc(f.get()) != ',') {
      std::fseek(f.get(), afterHeader, SEEK_SET);
      continue;
    }
    if (count <= 0) continue;
    m_Links.push_back(ReadLinkPoints(f.get()));
  }
  return true;
}

void RoadNetwork::Scale(float unit) {
  const float factor = m_fUnit / unit;
  m_fScale = factor;
  for (RoadLink& link : m_Links)
    for (VERTEX3D& p : link.points) p = p * factor;
  for (auto& [key, track] : m_Animation.m_Tracks)
    for (TFCar& car : track.states) car.position = car.position * factor;
  m_fUnit = unit;
}

void RoadNetwork::DrawRoad() {
  glLineWidth(4.0f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_LINES);
  for (const RoadLink& link : m_Links)
    for (size_t i = 1; i < link.points.size(); ++i) {
      glVertex3f(link.points[i - 1].x, link.points[i - 1].y, link.points[i - 1].z);
      glVertex3f(link.points[i].x, link.points[i].y, link.points[i].z);
    }
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
  // Four metres along -x in model units.
  const double x = -(1.0 / m_fUnit) * 4.0;
  glPointSize(10.0f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_POINTS);
  glVertex3d(x, 0.0, 0.0);
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
  glColor3f(0.0f, 1.0f, 0.0f);
  glBegin(GL_LINES);
  glVertex3d(0.0, 0.0, 0.0);
  glVertex3d(x, 0.0, 0.0);
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
  glPointSize(1.0f);
  glColor3f(1.0f, 1.0f, 0.0f);
  glBegin(GL_POINTS);
  for (const auto& [key, track] : m_Animation.m_Tracks)
    for (size_t i = 0; i < track.states.size() && i < 21; ++i)
      glVertex3f(track.states[i].position.x, track.states[i].position.y, track.states[i].position.z);
  glEnd();
}

ref_pointer<SGNode> RoadNetwork::BuildTrafficNode(TirvaneEngineAPI::IScene& scene) {
  if (m_Animation.m_CarModels.empty()) return nullptr;
  return m_Animation.BuildTrafficNode(scene);
}

// ---- the traffic animation -----------------------------------------------------------------

bool TFAnimation::LoadFromFile(const std::string& path, int maxCars) {
  File f = OpenForReading(path, "Traffic file");
  if (!f) return false;
  std::vector<TFAniKeyFrame> moments;
  TFAniKeyFrame moment;
  if (std::fscanf(f.get(), "%d,%f", &moment.minutes, &moment.seconds) != EOF) {
    int carLines = 0;
    for (;;) {
      while (NextIsCarLine(f.get())) {
        TFCar car = ReadCarLine(f.get());
        ++carLines;
        if (!car.name.empty()) moment.cars.push_back(std::move(car));
      }
      moments.push_back(moment);
      if (maxCars > 0 && carLines > maxCars) break;
      moment.cars.clear();
      if (std::fscanf(f.get(), "%d,%f", &moment.minutes, &moment.seconds) == EOF) break;
    }
  }
  f.reset();
  if (moments.empty()) return true;
  int32_t m0 = moments[0].minutes;
  float s0 = moments[0].seconds;
  for (const TFAniKeyFrame& m : moments) {
    m0 = std::min(m0, m.minutes);
    s0 = std::min(s0, m.seconds);
  }
  for (TFAniKeyFrame& m : moments) {
    // In double: minutes far apart would overflow an int.
    const float time = static_cast<float>((static_cast<double>(m.minutes) - m0) * 60.0 + (double{m.seconds} - s0));
    for (TFCar& car : m.cars) {
      if (car.name == " ") continue;
      car.time = time;
      TFCarTrack& track = m_Tracks[car.Key()];
      track.modelName = car.name;
      track.states.push_back(car);
    }
  }
  for (const auto& [key, track] : m_Tracks) m_CarModels[track.modelName] = nullptr;
  return true;
}

ref_pointer<SGNode> TFAnimation::BuildTrafficNode(TirvaneEngineAPI::IScene& scene) {
  ref_pointer<SGNode> traffic = new SGNode();
  traffic->m_Name = "TrafficNode";
  traffic->SetFlag(NodeFlag::kNotCompFlipNM, true);
  if (m_Tracks.empty() || m_CarModels.empty()) return nullptr;
  ref_pointer<SGNode> fallback;
  for (const auto& [name, node] : m_CarModels)
    if (node) {
      fallback = node;
      break;
    }
  if (!fallback) return nullptr;
  std::vector<ref_pointer<SGNode>> cars;
  for (const auto& [key, track] : m_Tracks) {
    ref_pointer<SGNode>& model = m_CarModels[track.modelName];
    ref_pointer<SGNode> shown = (model ? model : fallback)->CreateRefNode();
    if (MATH_LIB::Matrixd* local = shown->GetTransform()) {
      (*local)(3, 0) = 0.0f;
      (*local)(3, 1) = 0.0f;
      (*local)(3, 2) = 0.0f;
    }
    ref_pointer<SGNode> car = new SGNode();
    car->m_Name = "CarNode";
    car->SetFlag(NodeFlag::kHidden, true);
    car->AddChild(shown);
    traffic->AddChild(car);
    cars.push_back(car);
  }
  size_t index = 0;
  for (const auto& [key, track] : m_Tracks) {
    SGNode& car = *cars[index++];
    for (const TFCar& state : track.states) {
      ANITRACK::CAniTrack* path = car.GetOrCreateTrack(scene.GetAniTrackMan(), &scene, true);
      path->m_bLoop = false;
      const MATH_LIB::Matrixd m = MATH_LIB::Matrixd::rotate(state.angleZ, 0.0f, 0.0f, 1.0f) *
                                  MATH_LIB::Matrixd::rotate(state.angleY, 0.0f, 1.0f, 0.0f) *
                                  MATH_LIB::Matrixd::translate(state.position.x, state.position.y, state.position.z);
      path->AddTrackPoint(new ANITRACK::CAniTrackPoint(m, VERTEX3D(), state.time));
    }
  }
  SGAABBBuilder boxes;
  traffic->accept(boxes);
  return traffic;
}
