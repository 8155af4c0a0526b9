// CDaeLoader: the light table from the light techniques and the geometry
// table of unindexed triangle geometry.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "exchange/DaeLoaderInternal.h"

namespace {

using dae_loader::DecodeInto;
using dae_loader::Finite;

const char* const kLightProfiles[] = {"PointLight", "SpotLight", "AreaLight", "IESLight"};

void ReadLightParameters(const Collada::Technique& t, DaeLightRecord& r) {
  auto number = [&](const char* name, float& value) {
    if (const Collada::Element* e = t.Child(name)) value = Collada::ToFloat(e->text);
  };
  auto vector = [&](const char* name, VERTEX3D& value) {
    if (const Collada::Element* e = t.Child(name)) DecodeInto(e->text, value.ptr(), sizeof(float) * 3);
  };
  number("Range", r.range);
  number("LightPower", r.power);
  vector("Position", r.position);
  if (r.kind != DaeLightRecord::Kind::kArea) number("Attenuation", r.attenuation);
  if (r.kind != DaeLightRecord::Kind::kPoint) vector("Direction", r.direction);
  if (r.kind == DaeLightRecord::Kind::kSpot) {
    number("Falloff", r.falloff);
    number("Phi", r.phi);
    number("Theta", r.theta);
  }
  if (r.kind == DaeLightRecord::Kind::kArea) {
    number("Width", r.width);
    number("Height", r.height);
    float level = 0.0f;
    number("SubDivLevel", level);
    r.subDivLevel = static_cast<int>(level);
    const Collada::Element* model = t.Child("Model");
    const std::string m = model ? model->text : std::string();
    r.divisionModel = m == "DivHeight" ? 2 : m == "DivWidth" ? 1 : 0;
  }
  if (r.kind == DaeLightRecord::Kind::kIES) {
    if (const Collada::Element* e = t.Child("Filename")) r.iesFile = e->text;
  }
}

template <class T>
bool AllFinite(const std::vector<T>& values) {
  return std::all_of(values.begin(), values.end(), [](const T& v) { return Finite(v); });
}

// The lights of the table with every number finite.
bool Finite(const DaeLightRecord& r) {
  const float numbers[] = {r.colour.r, r.colour.g, r.colour.b, r.range, r.power, r.attenuation,
                           r.falloff,  r.phi,      r.theta,    r.width, r.height};
  return Finite(r.position) && Finite(r.direction) &&
         std::all_of(std::begin(numbers), std::end(numbers), [](float f) { return std::isfinite(f); });
}

const Collada::ResolvedInput* FindUVSet(const std::vector<Collada::ResolvedInput>& inputs, int set) {
  for (const auto& in : inputs) {
    if (in.semantic == "TEXCOORD" && in.set == set) return &in;
  }
  return nullptr;
}

}  // namespace

size_t DropNonFiniteValues(SGGeometryTri& geometry, std::vector<VERTEX2D>* extra) {
  std::vector<VERTEX3D>& positions = geometry.Vertices();
  std::vector<VERTEX3D>& normals = geometry.Normals();
  std::vector<VERTEX2D>& coords = geometry.DiffuseCoords();
  if (!AllFinite(normals)) normals.clear();
  if (!AllFinite(coords)) coords.clear();
  if (extra && !AllFinite(*extra)) extra->clear();
  const size_t triangles = positions.size() / 3;
  size_t kept = 0;
  for (size_t t = 0; t < triangles; ++t) {
    if (!Finite(positions[3 * t]) || !Finite(positions[3 * t + 1]) || !Finite(positions[3 * t + 2])) continue;
    if (kept != t) {
      auto move = [&](auto& list) {
        if (!list.empty()) std::copy_n(list.begin() + 3 * t, 3, list.begin() + 3 * kept);
      };
      move(positions);
      move(normals);
      move(coords);
      if (extra) move(*extra);
    }
    ++kept;
  }
  auto cut = [&](auto& list) {
    if (!list.empty()) list.resize(3 * kept);
  };
  cut(positions);
  cut(normals);
  cut(coords);
  if (extra) cut(*extra);
  return triangles - kept;
}

// ---- lights ------------------------------------------------------------------------

void CDaeLoader::LoadLights(const Collada::Document& doc) {
  const auto& hooks = GetDaeSceneObjectHooks();
  size_t unmade = 0;
  for (const Collada::Light& light : doc.lights) {
    const Collada::Technique* tech = nullptr;
    DaeLightRecord r;
    for (int k = 0; k < 4 && !tech; ++k) {
      tech = Collada::FindTechnique(light.extras, kLightProfiles[k]);
      r.kind = static_cast<DaeLightRecord::Kind>(k);
    }
    if (!tech || m_lights.count(light.id)) continue;
    r.id = light.id;
    r.colour = PixelFloat(light.color[0], light.color[1], light.color[2], 1.0f);
    ReadLightParameters(*tech, r);
    if (r.kind == DaeLightRecord::Kind::kIES && !r.iesFile.empty()) {
      r.iesFile = ResolveDaeImageFile(m_path, r.iesFile);
      // Only plain files: reading a pipe or a device would never end.
      std::error_code ec;
      if (std::filesystem::exists(r.iesFile, ec) && !std::filesystem::is_regular_file(r.iesFile, ec)) {
        m_warnings.push_back("light \"" + light.id + "\": \"" + r.iesFile + "\" is no plain file; it is not read");
        r.iesFile.clear();
      }
    }
    // Into the engine's frame.
    r.position = m_frame.Point(r.position);
    r.direction = m_frame.Direction(r.direction);
    r.range *= m_frame.scale;
    r.width *= m_frame.scale;
    r.height *= m_frame.scale;
    if (!Finite(r)) {
      m_warnings.push_back("light \"" + light.id + "\" has values that are no finite numbers: it is left out");
      continue;
    }
    LightEntry& entry = m_lights[light.id];
    entry.record = r;
    if (hooks.makeLight) entry.light = hooks.makeLight(r);
    if (!entry.light) ++unmade;
  }
  if (unmade) {
    m_warnings.push_back(std::to_string(unmade) + " lights are kept as records: the engine cannot make them yet");
  }
}

// ---- geometry ---------------------------------------------------------------------

void CDaeLoader::LoadGeometries(const Collada::Document& doc) {
  // Built on all threads, gathered in document order.
  const long count = static_cast<long>(doc.geometries.size());
  std::vector<DaeGeometryEntry> entries(doc.geometries.size());
  std::vector<LightmapUVList> uvs(doc.geometries.size());
  std::vector<std::string> faults(doc.geometries.size());
  std::vector<size_t> dropped(doc.geometries.size(), 0);
#pragma omp parallel for schedule(dynamic) if (count > 1)
  for (long i = 0; i < count; ++i) {
    try {
      entries[i] = BuildGeometryEntry(doc.geometries[i], uvs[i], dropped[i]);
    } catch (const Fault& fault) {
      faults[i] = fault.message;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!faults[i].empty()) throw Fault{faults[i]};
    if (dropped[i]) {
      m_warnings.push_back("geometry \"" + doc.geometries[i].id +
                           "\": triangles left out for corners that are no finite points: " +
                           std::to_string(dropped[i]));
    }
    for (auto& [geometry, list] : uvs[i]) m_lightmapUVs.emplace(geometry, std::move(list));
    if (!entries[i].front.empty()) m_geometries.emplace(doc.geometries[i].id, std::move(entries[i]));
  }
}

DaeGeometryEntry CDaeLoader::BuildGeometryEntry(const Collada::Geometry& g, LightmapUVList& lightmapUVs,
                                                size_t& dropped) const {
  DaeGeometryEntry entry;
  if (!g.isMesh) return entry;
  entry.name = g.id;
  const Collada::Mesh& mesh = g.mesh;
  for (size_t i = 0; i < mesh.primitives.size(); ++i) {
    const Collada::Primitives& prim = mesh.primitives[i];
    if (!prim.IsSurface()) continue;  // lines and line strips
    const std::vector<Collada::ResolvedInput> inputs = Collada::ResolveInputs(mesh, prim);
    const Collada::ResolvedInput* pos = Collada::FindResolved(inputs, "POSITION");
    const Collada::ResolvedInput* nor = Collada::FindResolved(inputs, "NORMAL");
    const Collada::ResolvedInput* uv = Collada::FindFirstUVSet(inputs);
    const Collada::ResolvedInput* lm = m_own ? FindUVSet(inputs, 1) : nullptr;
    if (!pos) continue;
    auto check = [&](const Collada::ResolvedInput* in, size_t components, const char* what) {
      if (in && !in->source->Holds(components)) {
        throw Fault{"geometry \"" + g.id + "\": its " + what + " source \"" + in->source->id + "\" has fewer than " +
                    std::to_string(components) + " numbers per element"};
      }
    };
    check(pos, 3, "position");
    check(nor, 3, "normal");
    check(uv, 2, "texture-coordinate");
    check(lm, 2, "light-map coordinate");

    const std::vector<uint32_t> corners = Collada::TriangleCorners(prim);
    const unsigned stride = prim.Stride();
    const size_t n = corners.size() / stride;
    if (n == 0) continue;
    ref_pointer<SGGeometryTri> geo = new SGGeometryTri();
    geo->m_Name = g.id;
    unsigned long mask = GeoAttr::kPosition;
    if (nor) mask |= GeoAttr::kNormal;
    if (uv) mask |= GeoAttr::kDiffuseCoord;
    geo->InitBuffer(mask, static_cast<unsigned>(n));
    auto index = [&](const Collada::ResolvedInput* in, size_t k) { return corners[k * stride + in->offset]; };
    VERTEX3D* vertices = geo->VertexBuffer();
    for (size_t k = 0; k < n; ++k) {
      const uint32_t v = index(pos, k);
      const auto& s = *pos->source;
      vertices[k] = m_frame.Point(VERTEX3D(s.Value(v, 0), s.Value(v, 1), s.Value(v, 2)));
    }
    if (nor) {
      VERTEX3D* normals = geo->NormalBuffer();
      for (size_t k = 0; k < n; ++k) {
        const uint32_t v = index(nor, k);
        const auto& s = *nor->source;
        normals[k] = m_frame.Direction(VERTEX3D(s.Value(v, 0), s.Value(v, 1), s.Value(v, 2)));
      }
    } else {
      std::printf("no normal");
    }
    if (uv) {
      VERTEX2D* coords = geo->DiffuseCoordBuffer();
      for (size_t k = 0; k < n; ++k) coords[k] = VERTEX2D(uv->source->Value(index(uv, k), 0), uv->source->Value(index(uv, k), 1));
    }
    std::vector<VERTEX2D> lightmapCoords;
    if (lm) {
      lightmapCoords.resize(n);
      for (size_t k = 0; k < n; ++k) {
        lightmapCoords[k] = VERTEX2D(lm->source->Value(index(lm, k), 0), lm->source->Value(index(lm, k), 1));
      }
    }
    // The unit can carry large numbers past the float range too.
    dropped += DropNonFiniteValues(*geo, &lightmapCoords);
    if (geo->Vertices().empty()) continue;
    if (!lightmapCoords.empty()) lightmapUVs.emplace_back(geo.get(), std::move(lightmapCoords));
    geo->ReBuildBoundBox();
    geo->m_Name = g.id + std::to_string(i);
    entry.front[static_cast<int>(i)] = geo;
  }
  return entry;
}
