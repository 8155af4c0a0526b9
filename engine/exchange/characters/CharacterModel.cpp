// The character model's own operations: key matrices, the clip table, skin
// matrices, processor skinning, the consistency check and the client arrays.

#include "exchange/characters/CharacterModel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "exchange/DaeLoaderInternal.h"

using MATH_LIB::Matrixd;

Matrixd CallodaKey::Matrix() const {
  Matrixd m;
  if (values && values->size() >= 16) std::memcpy(m.ptr(), values->data(), 16 * sizeof(float));
  return m;
}

std::vector<Anikind> DefaultClipTable() {
  return {{"交谈", 0.0f, 10.0f}, {"走动", 10.3f, 15.35f}, {"跑步", 16.0f, 20.4f}};
}

void SkinnedMesh::UpdateSkinMatrices(const std::vector<Joint>& joints) {
  skinMatrices.clear();
  skinMatrices.reserve(inverseBindMatrices.size());
  for (size_t i = 0; i < inverseBindMatrices.size(); ++i) {
    const size_t j = i < jointMap.size() ? static_cast<size_t>(jointMap[i]) : joints.size();
    skinMatrices.push_back(j < joints.size() ? inverseBindMatrices[i] * joints[j].worldMatrix : inverseBindMatrices[i]);
  }
}

void SkinnedMesh::SkinPositions(std::vector<VERTEX3D>& out) const {
  if (out.size() != positions.size()) out.resize(positions.size());
  for (size_t v = 0; v < positions.size(); ++v) {
    const VERTEX3D q = bindShapeMatrix.preMult(positions[v]);
    if (skinMatrices.empty()) {
      // A character that never animated stands in its bind pose.
      out[v] = q;
      continue;
    }
    VERTEX3D sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) {
      const size_t joint = static_cast<size_t>(jointIndices[v][static_cast<size_t>(k)]);
      const float w = weights[v][static_cast<size_t>(k)];
      if (joint >= skinMatrices.size()) continue;
      const VERTEX3D p = skinMatrices[joint].preMult(q);
      sum = {sum.x + w * p.x, sum.y + w * p.y, sum.z + w * p.z};
    }
    out[v] = sum;
  }
}

std::string SkinnedMesh::Check(size_t jointCount) const {
  const size_t n = positions.size();
  if ((!normals.empty() && normals.size() != n) || (!texCoords.empty() && texCoords.size() != n) ||
      weights.size() != n || jointIndices.size() != n) {
    return "the vertex arrays of a skinned mesh differ in length";
  }
  if (jointMap.size() != inverseBindMatrices.size()) return "a skin's joint map and inverse bind matrices differ in length";
  if (jointMap.size() > kMaxSkinJoints) {
    return "a skin has " + std::to_string(jointMap.size()) + " joints, more than the " +
           std::to_string(kMaxSkinJoints) + " the effects can blend";
  }
  // A NaN or an infinity would spread through every pose and the bounds.
  const auto finiteMatrix = [](const Matrixd& m) { return dae_loader::Finite(m.ptr(), 16); };
  if (!finiteMatrix(nodeMatrix) || !finiteMatrix(bindShapeMatrix) ||
      !std::all_of(inverseBindMatrices.begin(), inverseBindMatrices.end(), finiteMatrix)) {
    return "a skin matrix holds a number that is not finite";
  }
  const auto finite = [](const auto& v) { return dae_loader::Finite(v); };
  if (!std::all_of(positions.begin(), positions.end(), finite) || !std::all_of(normals.begin(), normals.end(), finite) ||
      !std::all_of(texCoords.begin(), texCoords.end(), finite) ||
      !std::all_of(weights.begin(), weights.end(), [](const auto& w) { return dae_loader::Finite(w.data(), 4); })) {
    return "a skinned mesh holds a vertex value that is not finite";
  }
  for (int32_t j : jointMap)
    if (j < 0 || static_cast<size_t>(j) >= std::max<size_t>(jointCount, 1)) return "a skin maps to a missing joint";
  for (const auto& slots : jointIndices)
    for (int32_t j : slots)
      if (j < 0 || (static_cast<size_t>(j) >= jointMap.size() && j != 0)) return "a vertex names a missing skin joint";
  for (const CCallodaTriangle& list : triangles) {
    if (list.indices.size() % 3 != 0) return "a triangle list is not a whole number of triangles";
    for (uint32_t i : list.indices)
      if (i >= n) return "a triangle index lies past the vertices";
  }
  return {};
}

void SkinnedMesh::BeginArrays(int weightsUnit, int jointsUnit) const {
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  if (!normals.empty()) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, normals.data());
  }
  glClientActiveTexture(GL_TEXTURE0);
  if (!texCoords.empty()) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (weightsUnit > 0) {
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(weightsUnit));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, 0, weights.data());
  }
  if (jointsUnit > 0) {
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(jointsUnit));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_INT, 0, jointIndices.data());
  }
  glClientActiveTexture(GL_TEXTURE0);
}

void SkinnedMesh::EndArrays(int weightsUnit, int jointsUnit) const {
  glDisableClientState(GL_VERTEX_ARRAY);
  if (!normals.empty()) glDisableClientState(GL_NORMAL_ARRAY);
  if (!texCoords.empty()) {
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  for (int unit : {weightsUnit, jointsUnit}) {
    if (unit <= 0) continue;
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTexture(GL_TEXTURE0);
}
