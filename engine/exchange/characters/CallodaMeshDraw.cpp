// Drawing a character: the effect-skinned main and depth passes, and the
// fixed-function fast and object-id passes with positions skinned on the
// processor. Each leaves the GL state it changes as it found it, but the
// client arrays, which the plug-in's hooks save around every call.

#include <GL/glew.h>

#include "api/IScene.h"
#include "exchange/characters/CallodaMesh.h"
#include "exchange/characters/SkinnedEffect.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"

using MATH_LIB::Matrixd;

namespace {

ISkinnedEffectBinding* g_binding = nullptr;

// A list without a material draws with the default material.
SGAdvanceMaterial& MaterialOf(const CCallodaTriangle& list) {
  static const ref_pointer<SGAdvanceMaterial> kDefault = new SGAdvanceMaterial();
  return list.material ? *list.material : *kDefault;
}

void ApplyMaterial(const CCallodaTriangle& list) {
  SGAdvanceMaterial& m = MaterialOf(list);
  if (m.m_FeatureMask & MaterialFeature::kSelfIllumColor) glMaterialfv(GL_FRONT, GL_EMISSION, m.m_SelfIllumColor);
  if (m.m_FeatureMask & MaterialFeature::kSpecular) {
    const float specular[4] = {m.m_SpecularColor.r, m.m_SpecularColor.g, m.m_SpecularColor.b, m.m_SpecularColor.a};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  }
  if (m.m_FeatureMask & MaterialFeature::kShininess) glMaterialf(GL_FRONT, GL_SHININESS, m.m_Shininess);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, m.m_Color);
  // The fast frame lights by colour material: the current colour is the
  // diffuse colour there.
  glColor4fv(m.m_Color);
  if (m.m_DiffuseTex && m.m_DiffuseTex->GetID()) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m.m_DiffuseTex->GetID());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
}

void EndMaterial(const CCallodaTriangle& list) {
  SGAdvanceMaterial& m = MaterialOf(list);
  if (m.m_DiffuseTex && m.m_DiffuseTex->GetID()) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
}

// True when some list of the mesh draws in this pass (the others are not
// skinned for it).
bool DrawsInPass(const SkinnedMesh& mesh, bool opaquePass) {
  for (const CCallodaTriangle& list : mesh.triangles)
    if (IsTransparentList(list) != opaquePass && !list.indices.empty()) return true;
  return false;
}

void DrawIndexed(const CCallodaTriangle& list, const Matrixd& matrix) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(matrix.ptr());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.indices.size()), GL_UNSIGNED_INT, list.indices.data());
  glPopMatrix();
}

}  // namespace

void SetSkinnedEffectBinding(ISkinnedEffectBinding* binding) { g_binding = binding; }
ISkinnedEffectBinding* GetSkinnedEffectBinding() { return g_binding; }

bool IsTransparentList(const CCallodaTriangle& list) {
  SGAdvanceMaterial& m = MaterialOf(list);
  return (m.m_FeatureMask & MaterialFeature::kTransparent) && m.m_Color[3] < 1.0f;
}

void CCallodaMesh::DrawSkinned(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                               const Matrixd& world, int shaderType, bool opaquePass) {
  if (!g_binding) return;
  const Matrixd w = PlacementMatrix() * world;
  const int weightsUnit = shaderType == 2 ? 4 : 3;
  // A mesh that never animated draws in its bind pose.
  static const std::vector<Matrixd> kRestPalette(kMaxSkinJoints);
  for (const auto& mesh : skinnedMeshes) {
    const std::vector<Matrixd>& palette = mesh->skinMatrices.empty() ? kRestPalette : mesh->skinMatrices;
    for (const CCallodaTriangle& list : mesh->triangles) {
      if (IsTransparentList(list) == opaquePass || list.indices.empty()) continue;
      mesh->BeginArrays(weightsUnit, weightsUnit + 1);
      if (g_binding->Begin(scene, state, shaderType, list.material.get(), w, palette, mesh->bindShapeMatrix)) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.indices.size()), GL_UNSIGNED_INT, list.indices.data());
        g_binding->End();
      }
      mesh->EndArrays(weightsUnit, weightsUnit + 1);
    }
  }
}

void CCallodaMesh::DrawProcessorSkinned(TirvaneEngineAPI::IScene& scene, const Matrixd& world, bool opaquePass,
                                        bool channel) {
  const Matrixd w = PlacementMatrix() * world;
  std::vector<VERTEX3D> skinned;
  for (const auto& mesh : skinnedMeshes) {
    if (!DrawsInPass(*mesh, opaquePass)) continue;
    mesh->BeginArrays(-1, -1);
    mesh->SkinPositions(skinned);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, skinned.data());
    for (const CCallodaTriangle& list : mesh->triangles) {
      if (IsTransparentList(list) == opaquePass || list.indices.empty()) continue;
      if (channel) {
        const TirvaneEngineAPI::RenderableInfo info = scene.GetRenderableInfo(list.material);
        glColor4f(info.rgba[0], info.rgba[1], info.rgba[2], 1.0f);
        DrawIndexed(list, w);
      } else {
        ApplyMaterial(list);
        DrawIndexed(list, w);
        EndMaterial(list);
      }
    }
    mesh->EndArrays(-1, -1);
  }
}

void CCallodaMesh::DrawFast(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState&, const Matrixd& world,
                            bool opaquePass) {
  DrawProcessorSkinned(scene, world, opaquePass, false);
}

void CCallodaMesh::DrawChannel(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState&,
                               const Matrixd& world, bool opaquePass) {
  DrawProcessorSkinned(scene, world, opaquePass, true);
}
