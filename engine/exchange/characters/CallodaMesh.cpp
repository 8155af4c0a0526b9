// The character attachment: placement, animation and the rebuild after a
// scene file was read. Drawing is in CallodaMeshDraw.cpp, the editing handle
// in CallodaMeshEditing.cpp.

#include "exchange/characters/CallodaMesh.h"

#include <algorithm>
#include <cmath>

#include "api/IAniTrackMan.h"
#include "api/IScene.h"
#include "platform/Random.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"

using MATH_LIB::Matrixd;

namespace {

VERTEX3D Normalised(VERTEX3D v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? VERTEX3D(v.x / length, v.y / length, v.z / length) : v;
}

// A direction carried through m as the placement code carries it (the
// upper rows, divided by the w that they give).
VERTEX3D CarryDirection(const Matrixd& mat, VERTEX3D d) {
  const float* m = mat.ptr();
  float w = d.x * m[3] + d.y * m[7] + d.z * m[11] + m[15];
  if (w == 0.0f) w = 1.0f;
  return Normalised({(d.x * m[0] + d.y * m[4] + d.z * m[8]) / w, (d.x * m[1] + d.y * m[5] + d.z * m[9]) / w,
                     (d.x * m[2] + d.y * m[6] + d.z * m[10]) / w});
}

}  // namespace

CCallodaMesh::CCallodaMesh(VERTEX3D pos)
    : Attatchment(ATT_CHARACTER), position(pos), phase(static_cast<float>(NextRand())) {}

CCallodaMesh::~CCallodaMesh() = default;

Matrixd CCallodaMesh::PlacementMatrix() const {
  return Matrixd::rotate(VERTEX3D(0.0f, -1.0f, 0.0f), direction) * Matrixd::scale(scale) * Matrixd::translate(position);
}

SGBoundingBox CCallodaMesh::GetAttBoundingBox() {
  SGBoundingBox box = boundingBox;
  if (!box.IsEmpty()) box.Transform(PlacementMatrix());
  return box;
}

float CCallodaMesh::GetRadius() {
  const SGBoundingBox box = GetAttBoundingBox();
  if (box.IsEmpty()) return 0.0f;
  const VERTEX3D d = box.Max() - box.Min();
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void CCallodaMesh::Transform(Matrixd m) {
  position = m.preMult(position);
  direction = CarryDirection(m, direction);
  const VERTEX3D s = m.getScale();
  scale = {scale.x * s.x, scale.y * s.y, scale.z * s.z};
}

void CCallodaMesh::SetCompondMatrix(const Matrixd& m, TirvaneEngineAPI::IScene*) {
  position = m.GetPos();
  scale = m.getScale();
  direction = CarryDirection(m, {0.0f, -1.0f, 0.0f});
}

ANITRACK::CAniTrack* CCallodaMesh::GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* man,
                                                    TirvaneEngineAPI::IScene* scene, bool timed) {
  if (!track || track->IsTimed() != timed) track = new ANITRACK::CAniTrack(this, timed);
  if (scene) track->m_fSpeed = 0.01f * scene->GetRadius();
  if (man) man->AddTrack(track.get());
  return track.get();
}

ref_pointer<Attatchment> CCallodaMesh::Clone() {
  ref_pointer<CCallodaMesh> copy = new CCallodaMesh(position);
  for (const auto& mesh : skinnedMeshes) copy->skinnedMeshes.push_back(new SkinnedMesh(*mesh));
  copy->clips = clips;
  copy->currentClip = currentClip;
  copy->direction = direction;
  copy->scale = scale;
  copy->joints = joints;
  copy->keys = keys;
  copy->localPose = localPose;
  copy->boundingBox = boundingBox;
  return copy;
}

void CCallodaMesh::GetMaterialMap(std::map<std::string, ref_pointer<SGAdvanceMaterial>>& map) {
  for (const auto& mesh : skinnedMeshes)
    for (const CCallodaTriangle& list : mesh->triangles)
      if (list.material) map.emplace(list.material->m_Name, list.material);
}

std::vector<ref_pointer<SGTextureImage>> CCallodaMesh::GetAttTextures() {
  std::map<std::string, ref_pointer<SGAdvanceMaterial>> map;
  GetMaterialMap(map);
  std::vector<ref_pointer<SGTextureImage>> out;
  for (const auto& [name, material] : map) out.push_back(material->m_DiffuseTex);
  return out;
}

// ---- animation ------------------------------------------------------------------------

void CCallodaMesh::Update(float time) {
  if (keys.empty() || joints.empty()) return;
  float x = time + phase;
  float start = 0.0f;
  float length = keys.back().time;
  if (!currentClip.name.empty()) {
    start = currentClip.start;
    length = currentClip.end - currentClip.start;
  }
  // Whole spans dropped towards zero (as a 32-bit integer would, without
  // its overflow on a very short span).
  if (length > 0.0f && x > length) x -= std::trunc(x / length) * length;
  currentTime = start + x;
  EvaluateKeys();
  for (size_t j = 0; j < joints.size(); ++j) {
    // Parents precede their children: one pass in list order.
    joints[j].worldMatrix = j == 0 ? localPose[0] : localPose[j] * joints[static_cast<size_t>(joints[j].parentIndex)].worldMatrix;
  }
  for (const auto& mesh : skinnedMeshes) mesh->UpdateSkinMatrices(joints);
}

void CCallodaMesh::EvaluateKeys() {
  const size_t n = joints.size();
  std::vector<int32_t> prev(n, -1), next(n, -1);
  localPose.resize(n);
  for (size_t j = 0; j < n; ++j) localPose[j] = joints[j].localMatrix;
  // The last key of each joint at or before the time, then the first after.
  size_t s = 0;
  while (s < keys.size() && !(keys[s].time > currentTime)) {
    prev[static_cast<size_t>(keys[s].jointIndex)] = static_cast<int32_t>(s);
    ++s;
  }
  if (s == keys.size() && s > 0) s = keys.size() - 1;
  size_t found = 0;
  for (size_t k = s; k < keys.size() && found < n; ++k) {
    int32_t& slot = next[static_cast<size_t>(keys[k].jointIndex)];
    if (slot < 0 && keys[k].time > currentTime) {
      slot = static_cast<int32_t>(k);
      ++found;
    }
  }
  for (size_t j = 0; j < n; ++j) {
    const Matrixd a = prev[j] >= 0 ? keys[static_cast<size_t>(prev[j])].Matrix() : joints[j].localMatrix;
    const Matrixd b = next[j] >= 0 ? keys[static_cast<size_t>(next[j])].Matrix() : joints[j].localMatrix;
    const float t0 = prev[j] >= 0 ? keys[static_cast<size_t>(prev[j])].time : keys.front().time;
    const float t1 = next[j] >= 0 ? keys[static_cast<size_t>(next[j])].time : keys.back().time;
    if (t0 == t1) {
      localPose[j] = a;
      continue;
    }
    const float f = (currentTime - t0) / (t1 - t0);
    for (int e = 0; e < 16; ++e) localPose[j].ptr()[e] = (1.0f - f) * a.ptr()[e] + f * b.ptr()[e];
  }
}

void CCallodaMesh::MergeKeys() {
  if (joints.empty()) return;
  keys.clear();
  for (const Joint& j : joints) keys.insert(keys.end(), j.keys.begin(), j.keys.end());
  std::stable_sort(keys.begin(), keys.end(), [](const CallodaKey& a, const CallodaKey& b) { return a.time < b.time; });
  localPose.assign(joints.size(), Matrixd());
}

void CCallodaMesh::ExtendBox() {
  for (const auto& mesh : skinnedMeshes)
    for (const VERTEX3D& p : mesh->positions) boundingBox.AddPoint(p);
}

void CCallodaMesh::RebuildAfterLoad(TirvaneEngineAPI::IScene& scene) {
  for (const Anikind& clip : clips) {
    if (clip.name == currentClip.name) {
      currentClip = clip;
      break;
    }
  }
  MergeKeys();
  ExtendBox();
  for (const auto& mesh : skinnedMeshes) {
    for (CCallodaTriangle& list : mesh->triangles) {
      if (!list.material) continue;
      // A name the library does not know keeps the material read with it.
      if (SGAdvanceMaterial* known = scene.FindMaterial(list.material->m_Name)) list.material = known;
    }
  }
}
