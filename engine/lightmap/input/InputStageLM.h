#pragma once
// The input stage of the lightmapped geometry.
//
// AssignInstances (the engine's BuildInput) collects the scene's lightmapped
// renderable instances, cuts the meshes too large for the largest lightmap
// into pieces (below), and packs them first-fit into lightmaps of a bounded
// area and triangle budget; Run (the engine's RunInputStages) turns every
// planned lightmap into a prepared RadLMGroup. The assignment travels as a
// list of AssignDownload records, which the assignment buffer writes and
// reads; a variant asks a remote bake service for it instead (nothing in
// the system uses it, and it needs a transport given by the caller).
//
// Ownership: the stage holds its instances, assignment and groups; the
// parameters and the engine are not owned and outlive it.
// Threads: the UI thread; the groups' preparation spreads over OpenMP
// threads inside Run.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/math/SGBoundingBox.h"
#include "foundation/params/AssignDownload.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/LightMapPipeline.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/nodes/SGNode.h"

class SceneData;
class SGGeometryTri;
class SGRenderable;
class SGRenderableInstance;
class UICallBack;

namespace RavelPipeline {

// One instance as the assignment sees it: 12 bytes, little-endian, the
// payload of the remote request.
struct AssignRecord {
  int32_t index;      // in the stage's instance list
  int32_t triangles;  // of the instance's geometry
  float area;         // estimated world surface area
};
static_assert(sizeof(AssignRecord) == 12, "an assignment record is 12 bytes");

using AssignList = std::vector<ref_pointer<AssignDownload>>;
using GroupList = std::vector<ref_pointer<RadLMGroup>>;

// Where the last group build spent its time: wall and process CPU seconds
// of making the models, of unwrapping and packing, and of filling the
// records.
struct InputBuildTimes {
  double modelsWall = 0, modelsCpu = 0;
  double unwrapPackWall = 0, unwrapPackCpu = 0;
  double fillWall = 0, fillCpu = 0;
};

// A lightmap takes instances while its triangle budget is positive.
constexpr int kLightMapTriangleBudget = 4000;

// The side of the lightmap planned for instances of the given world
// surface area (the measure by which meshes are cut, below; not EstArea,
// which counts an unscaled mesh three times and by which the instances are
// only assigned): the parameters' map size, doubled (up to
// kLargestLightMapSide) while the area is more than kMeshPieceFill of what
// the map holds at the planned texel density (the area per map). A single
// object larger than a lightmap (a finely modelled mesh) so keeps its texel
// density instead of being shrunk into one map, and the pieces of a cut
// mesh, each at most kMeshPieceFill of its map, get the maps they were cut
// for when a later bake plans them as the ordinary meshes they are then.
// `largest` bounds the side (a stage's own bound, kLargestLightMapSide).
constexpr int kLargestLightMapSide = 4096;
int PlannedMapSide(const InputStageParam& param, double area, int largest = kLargestLightMapSide);
// The parameters of a group of that area: its map side, and the area per
// map grown with the map (the texel area stays).
InputStageParam GroupParams(const InputStageParam& param, double area, int largest = kLargestLightMapSide);

// ---- meshes larger than the largest lightmap -------------------------------------------------
// A lightmapped mesh whose surface needs more texels at the planned texel
// area than the largest lightmap holds is cut, when the plan is made, into
// pieces of about equal area, each a renderable of its own that fits a
// lightmap (a lightmap group) of its own at the planned density: the later
// stages, scene files and the renderer see ordinary meshes. The cuts run
// along triangle edges (on a grid, along grid lines), so the seams are
// chart borders of the pieces.
//
// A piece is at most sqrt(kMeshPieceFill) of its map's side across (at the
// planned texel) and holds at most kMeshPieceFill of its map's texels; its
// group's packer starts at kPieceDensityStart times the planned density, so
// that the map fills with little more than the planned density.
constexpr double kMeshPieceFill = 0.9;
constexpr double kPieceDensityStart = 1.25;
// A texel area up to this much above the planned one counts as planned; the
// groups are built again at most kCutRounds times for meshes that came out
// coarser.
constexpr double kDensityTolerance = 1.001;
constexpr int kCutRounds = 2;
// The side of the largest lightmap a group may get under these parameters
// and that bound.
int LargestMapSide(const InputStageParam& param, int largest = kLargestLightMapSide);
// World area of the instance's triangles (0 without triangle geometry).
double WorldSurfaceArea(SGRenderableInstance& instance);
// WorldSurfaceArea of every instance (0 for a null entry).
std::vector<double> WorldSurfaceAreas(const std::vector<ref_pointer<SGRenderableInstance>>& instances);
// How a mesh of that world area and world box is cut: into `pieces` pieces
// of maps of mapSide (the largest side, a half or a quarter of it: the one
// whose maps hold the mesh in the fewest texels). One piece while the
// mesh's texels at the planned texel area fit one largest map.
struct MeshPiecePlan {
  int pieces;
  int mapSide;
};
MeshPiecePlan PlanMeshPieces(const InputStageParam& param, double worldArea, const SGBoundingBox& worldBox,
                             int largest = kLargestLightMapSide);
// The triangles of the geometry (placed by world) in pieces that fit maps of
// mapSide: cut into slabs of about equal world area across the longest side
// of the set's world box, and again, until every piece is within the
// limits above or holds one triangle. A cut runs between triangles whose
// farthest corners along that side differ.
std::vector<std::vector<uint32_t>> PartitionTriangles(SGGeometryTri& geometry, const MATH_LIB::Matrixd& world,
                                                      const InputStageParam& param, int mapSide);
// A new geometry of those triangles of the source, in that order, with every
// attribute of the corners they use (indexed when the source is).
ref_pointer<SGGeometryTri> GeometryOfTriangles(SGGeometryTri& source, const std::vector<uint32_t>& triangles);
// Whether the instance's mesh may be cut: a renderable in a child list (of
// a component shown any number of times too), shown by no reference
// renderable, holding a triangle geometry of two triangles or more.
bool CanSplitMesh(SGRenderableInstance& instance);
// Cuts the instance's mesh into pieces for maps of mapSide
// (PartitionTriangles): the renderable keeps the first, and each further
// piece becomes a renderable beside it with its placement, flags, name and
// material. The scene's geometry library (when given) lets go of the whole
// mesh. The renderables of the pieces, the cut one first; empty when
// nothing was cut.
std::vector<SGRenderable*> SplitMesh(SGRenderableInstance& instance, const InputStageParam& param, int mapSide,
                                     SceneData* scene);
// Once the meshes of a plan are cut: the scene (when given) builds its state
// graph again, once, and is told that its geometry changed and meshes were
// cut.
void AfterMeshesCut(SceneData* scene);
// The parameters of a piece's group: the map side, and the area per map at
// which the packer starts at kPieceDensityStart times the planned density.
InputStageParam PieceParams(const InputStageParam& param, int mapSide);

class CInputStageLM : public ILightMapInputStage {
 public:
  CInputStageLM(InputStageParam* param, TirvaneEngineAPI::IBakeEngine* engine);
  ~CInputStageLM() override;

  // ---- CInputStage -----------------------------------------------------------
  // Builds the groups again from the assignment (the mask is not looked
  // at). On a failure while building (an unwrap or pack failure, memory)
  // the user is told to lower the resolution, the groups are dropped and
  // E_FAIL is returned.
  HRESULT Run(int typeMask) override;
  int GetType() override { return TirvaneEngineAPI::kInputLightMap; }
  size_t GetGroupCount() override { return m_Groups.size(); }
  TirvaneEngineAPI::IBakeGroup* GetGroup(int index) override;
  // Covered texels of the enabled groups with an initialised record.
  unsigned GetWorkCount() override;

  // ---- ILightMapInputStage ----------------------------------------------------
  // E_FAIL without scene or root; 0 otherwise (no instances: no plan).
  // The scene is left as it is: a mesh that needs more than a largest map
  // is planned alone and counted as the pieces it will be cut into, and it
  // is cut when the groups are built (a bake the user does not start
  // changes nothing).
  HRESULT AssignInstances(SceneData* scene, InputStageParam& param) override;
  // A mesh to be cut counts as its pieces.
  unsigned GetPlannedLightMapCount() override;
  // Oversized objects' maps counted at their larger side, a mesh to be cut
  // at its pieces' maps.
  uint64_t GetPlannedTexelCount(int side) override;

  // One prepared group per planned lightmap that holds an instance (indices
  // outside the instance list are left out); plans first when there is no
  // plan. Exceptions of the groups pass through.
  HRESULT BuildGroups(InputStageParam* param, GroupList& groups, SceneData* scene, bool makeImages, UICallBack* ui);

  const AssignList& GetAssignments() const { return m_Assignments; }
  const std::vector<ref_pointer<SGRenderableInstance>>& GetInstances() const { return m_Instances; }
  RadLMGroup* GetLMGroup(int index) { return m_Groups[index].get(); }
  GroupList& Groups() { return m_Groups; }
  // A group for lightmap data read from a scene file: the stage's
  // parameters, no instances, appended to the stage's groups.
  ref_pointer<RadLMGroup> NewLoadedGroup();
  // The scene of a stage read from its file without an engine (not owned).
  void SetFileScene(SceneData* scene) { m_pFileScene = scene; }
  // The message of the last failed Run (the packer's reason when a pack
  // did not fit); empty after a successful one.
  const std::string& LastFailure() const { return m_strLastFailure; }
  const InputBuildTimes& LastBuildTimes() const { return m_Times; }
  // The side of the largest lightmap the stage plans (kLargestLightMapSide;
  // tests lower it so that a small mesh needs several maps). Set before
  // AssignInstances.
  void SetLargestMapSide(int side) { m_nLargestSide = side; }

  // ---- the assignment ---------------------------------------------------------
  // First fit in record order: a record goes to the first lightmap whose
  // remaining area exceeds its area while the lightmap's triangle budget is
  // positive (or that is still empty); else to a new one.
  static AssignList ComputeAssignLocal(float maxArea, int count, const AssignRecord* records);

 private:
  // Collects the instances and plans them. With cut, the meshes that need
  // more than a largest map are cut first (SplitLargeMeshes); without, they
  // are only noted (m_PendingCuts).
  HRESULT Plan(SceneData* scene, InputStageParam& param, bool cut);
  // The instances whose meshes need more than a largest map at the planned
  // texel area (areas are their EstAreas): noted in m_PendingCuts, and with
  // cut, cut (SplitMesh). True when a mesh was cut (the instances are then
  // to be collected again).
  bool SplitLargeMeshes(SceneData* scene, const InputStageParam& param, const std::vector<float>& areas, bool cut);
  // The cut planned for the instance's mesh, or null.
  const MeshPiecePlan* PendingCut(const SGRenderableInstance& instance) const;
  // After a pack: the meshes alone in a largest map (or a piece's) whose
  // texels came out coarser than planned (by more than kDensityTolerance)
  // are cut, as a mesh larger by that much would be. True when one was cut
  // (the plan is then to be made again).
  bool CutShortMeshes(SceneData* scene, const InputStageParam& param, const GroupList& groups,
                      const std::vector<std::exception_ptr>& failures);
  // The group parameters of a planned lightmap: a piece's (PieceParams) or
  // GroupParams of its members' world surface area.
  InputStageParam PlanParams(const InputStageParam& param, const RadLMGroup::InstanceList& members,
                             double worldArea) const;
  SceneData* Scene() const;
  UICallBack* UI() const;

  ILightMapPipeline* m_pPipeline;  // not owned; null for an engine of another kind
  InputStageParam* m_pParam;  // not owned
  SceneData* m_pFileScene = nullptr;  // not owned
  GroupList m_Groups;
  AssignList m_Assignments;
  std::vector<ref_pointer<SGRenderableInstance>> m_Instances;
  std::vector<double> m_WorldAreas;  // WorldSurfaceArea of each instance of the plan
  bool m_bMakeImages = false;
  std::string m_strLastFailure;
  InputBuildTimes m_Times;
  // The pieces of cut meshes and the side of their maps (each node held, so
  // that no other node takes its address).
  struct Piece {
    ref_pointer<SGNode> node;
    int mapSide;
  };
  std::map<const SGNode*, Piece> m_PieceSides;
  // The meshes planned but not yet cut, by their renderable.
  std::map<const SGNode*, MeshPiecePlan> m_PendingCuts;
  int m_nLargestSide = kLargestLightMapSide;
};

// ---- the assignment buffer ---------------------------------------------------------
// int32 mark 1, then per lightmap: int16 map id, int32 count, count × int32
// instance indices; little-endian, packed.
std::vector<unsigned char> SerializeRetDownloadsToBuffer(const AssignList& list);
// Replaces the list by the buffer's content: nothing for a null buffer or
// another mark; reading ends at a block that would run past the size or
// has a negative count.
void BufferToRetDownloads(AssignList& list, size_t size, const unsigned char* buffer);

// ---- the remote assignment --------------------------------------------------------------
// Sends the request document and gives back the reply document; 0 or a
// negative error.
using RemoteXmlCall = std::function<int(const std::string& request, std::string& reply, const std::string& user)>;

// Reply counts that do not match the request.
constexpr int kRemoteAssignMismatch = -7;

// The assignment computed by the remote service through call: the
// transport's error when it fails; kRemoteAssignMismatch unless the reply
// holds "NumMaps" lightmaps in "OutDataSize" bytes that place every record
// exactly once (each index below count); out is left empty then.
int ComputeAssignRemote(const AssignRecord* records, int count, float maxArea, AssignList& out,
                        const std::string& user, const RemoteXmlCall& call);

}  // namespace RavelPipeline
