#pragma once
// CCallodaMesh: an animated character hung on scene-graph nodes (attachment
// type 7). It holds the character model, a placement (position, per-axis
// scale, facing direction), the clip being played and the time of the last
// update, and it may follow a path track.
//
// Every frame the character plug-in calls Update (pose from the keys, the
// joints' world matrices, the skin matrices) and one drawing operation per
// render pass: DrawSkinned lets the effect skin the vertices (main and depth
// passes), DrawFast and DrawChannel skin positions on the processor and draw
// with fixed-function GL.
//
// Placement matrix: R x S x T (row vectors): turned from (0, -1, 0) to the
// direction, scaled along the world axes, then moved.
// Threads: UI thread only.

#include <map>
#include <string>
#include <vector>

#include "exchange/characters/CharacterModel.h"
#include "scenegraph/animation/Animatable.h"
#include "scenegraph/nodes/Attatchment.h"

namespace TirvaneEngineAPI {
class IShaderState;
}

class CCallodaMesh : public Attatchment, public ANITRACK::CAnimatable {
 public:
  explicit CCallodaMesh(VERTEX3D position = {});
  ~CCallodaMesh() override;

  // ---- Attatchment ---------------------------------------------------------------
  DWORD GetAddDelChangeMask() override { return 0x8004; }
  void DrawLocalBox(float, VERTEX3D, PixelFloat) override {}
  bool bNeedInstantiation() override { return true; }
  // Same position, model, clips, placement; a new phase, time 0, no track,
  // no parents. The vertex arrays are copied, the materials shared.
  ref_pointer<Attatchment> Clone() override;
  VERTEX3D GetPos() override { return position; }
  void SetPos(VERTEX3D p) override { position = p; }
  // Position as a point, direction as a direction (normalised), scale times
  // m's axis lengths.
  void Transform(MATH_LIB::Matrixd m) override;
  // The whole diagonal of GetAttBoundingBox.
  float GetRadius() override;
  ANITRACK::CAniTrack* GetTrack() override { return track.get(); }
  // The diffuse textures of the materials in name order (null entries for
  // materials without one).
  std::vector<ref_pointer<SGTextureImage>> GetAttTextures() override;
  void GetMaterialMap(std::map<std::string, ref_pointer<SGAdvanceMaterial>>& map) override;
  // The model box placed by the placement matrix.
  SGBoundingBox GetAttBoundingBox() override;
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;

  // ---- CAnimatable -----------------------------------------------------------------
  MATH_LIB::Matrixd GetCompondMatrix() override { return PlacementMatrix(); }
  void SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene* scene) override;
  VERTEX3D Center() override { return position; }
  SGBoundingBox GetBoundingBox() override { return GetAttBoundingBox(); }
  ANITRACK::CAniTrack* GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* man, TirvaneEngineAPI::IScene* scene,
                                        bool timed) override;

  // ---- animation -------------------------------------------------------------------
  // Advances to time (seconds) plus the phase, wrapped into the current clip
  // (the whole key time line when the clip has no name). Nothing changes
  // for a character without keys.
  void Update(float time);
  // The local pose at currentTime: per joint a linear blend of its previous
  // and next key (the rest pose stands in for a missing one).
  void EvaluateKeys();
  // After a scene file was read: the current clip's span from the table, the
  // merged keys, the box, the materials from the scene's library.
  void RebuildAfterLoad(TirvaneEngineAPI::IScene& scene);
  // The merged key list and an identity pose per joint, from the joints'
  // keys (the loader and the reader).
  void MergeKeys();
  // Extends boundingBox by every position of every mesh.
  void ExtendBox();
  MATH_LIB::Matrixd PlacementMatrix() const;

  // ---- drawing (GL context current; client state left as found) --------------------
  void DrawSkinned(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                   const MATH_LIB::Matrixd& world, int shaderType, bool opaquePass);
  void DrawFast(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                const MATH_LIB::Matrixd& world, bool opaquePass);
  void DrawChannel(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                   const MATH_LIB::Matrixd& world, bool opaquePass);

  // ---- the model -----------------------------------------------------------------
  std::vector<ref_pointer<SkinnedMesh>> skinnedMeshes;
  std::vector<Joint> joints;
  std::vector<CallodaKey> keys;  // every joint's keys, stably sorted by time
  std::vector<MATH_LIB::Matrixd> localPose;
  uint32_t ancestorCount = 0;
  std::vector<Anikind> clips;

  VERTEX3D position;
  VERTEX3D scale{1.0f, 1.0f, 1.0f};
  VERTEX3D direction{0.0f, -1.0f, 0.0f};
  SGBoundingBox boundingBox;
  Anikind currentClip;
  float currentTime = 0.0f;
  float phase = 0.0f;
  ref_pointer<ANITRACK::CAniTrack> track;

 private:
  void DrawProcessorSkinned(TirvaneEngineAPI::IScene& scene, const MATH_LIB::Matrixd& world, bool opaquePass,
                            bool channel);
};

// True when the triangle list draws in the transparent pass (its material
// is marked transparent and its colour's alpha is below 1).
bool IsTransparentList(const CCallodaTriangle& list);

// Why a character read from a file cannot be animated or drawn safely ("" when
// it can): keys, parents, joint maps or indices that leave their lists.
std::string CheckCharacter(const CCallodaMesh& character);
