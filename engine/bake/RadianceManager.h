#pragma once
// The patch pyramid of the radiosity bake: every lit lightmap texel is a
// small emitting patch (its direct light times its diffuse colour and
// opacity), merged bottom-up into five coarser levels where neighbouring
// patches are close and face the same way. A receiving point walks the
// pyramid from the coarsest level and collects links: patches whose light
// is small enough to be taken whole, or the finest ones where it is not.
//
//   CRadianceManager   the pyramid of all lightmaps of a bake
//   RadianceLink       one accepted patch with the light it sends
//
// Each lightmap keeps a pyramid of its own size: level 4 is the first
// halving of the map that is at most the patch grid limit wide (the texel
// level itself when the map is no wider), each level above halves it
// again, rounded up so that no texel is left out and level 0 has a cell
// even for a map of a few texels. A parent's children are, in this order, (2r, 2c), (2r + 1, 2c),
// (2r + 1, 2c + 1), (2r, 2c + 1).
//
// Far patches are gathered as a whole: a bounding-volume tree over the
// top cells of all lightmaps keeps, per node, a box, its light per axis
// direction and its brightest texel patch. (A top cell of a lightmap packed
// with charts from across the scene spans much of it and is rarely far
// enough to be taken whole.) A node whose box is small beside
// its distance to the receiver becomes one link (shadowed by one ray to that
// patch), so a receiver visits about log(top cells) nodes plus the pyramids
// of the cells near it, instead of the top of every pyramid.
//
// The build can also go in pieces (StartBuild, then ContinueBuild until it
// reports the pyramid complete), so that a bake step keeps to its time:
// a piece is the coverage of its lightmap by a part of a model's
// triangles (kCoverageTriangles of them), one row of texel
// patches, a band of rows of a halving of a lightmap's patches, its
// coarser levels, one row of its far fields, or the tree at the end. The
// pieces give the same pyramid as Build.
//
// Threads: Build, the pieces and Clear on one thread; GatherLinks only reads, from any
// number of threads at once, each with its own link list.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "objects/lights/Radiance.h"

namespace RavelPipeline {

class RadLMGroup;

struct RadianceLink {
  CRadiance patch;
  PixelFloat light;
};

class CRadianceManager {
 public:
  static constexpr int kLevels = 5;

  CRadianceManager();
  ~CRadianceManager();
  CRadianceManager(const CRadianceManager&) = delete;
  CRadianceManager& operator=(const CRadianceManager&) = delete;

  struct BuildParams {
    int lightBands = 0x81;     // the bands whose sum a patch reflects
    int gridLimit = 128;       // widest level 4
    float lightScale = 1.0f;
    float pruneFraction = 0.0f;  // of the total area: children this small are dropped
  };

  // Builds the pyramid of the groups (lightmap index = position in the
  // list); expects an empty manager.
  void Build(const std::vector<RadLMGroup*>& groups, const BuildParams& params);
  // The same build in pieces: StartBuild takes the groups (expects an
  // empty manager), each ContinueBuild does pieces until timeUp() is true
  // after one, and returns true once the pyramid is complete. The groups
  // must stay until then; Clear abandons the build.
  void StartBuild(std::vector<RadLMGroup*> groups, const BuildParams& params);
  bool ContinueBuild(const std::function<bool()>& timeUp);
  bool Building() const { return m_pBuild != nullptr; }
  // Pieces done since this manager was made.
  int64_t BuildPieces() const { return m_nBuildPieces; }
  // Adds one lightmap from its texel patches (rows × columns, area -1 for
  // none); for groups built elsewhere and for tests.
  void AddLightMap(std::vector<CRadiance> texels, int width, int height, int gridLimit);
  // Drops children of parents that have a child of at most `smallArea`
  // (the parent then counts as final); returns 4 × the parents pruned.
  // Ends the build: the tree over the top cells is made here.
  int Prune(float smallArea);
  // Largest ratio of a node's box diagonal to its distance for which the
  // node is taken whole; 0 walks every pyramid from its top.
  void SetFarRatio(float ratio) { m_fFarRatio = ratio; }

  // Appends the links of a receiving point with unit normal: a link is
  // taken whole when its patch is final, or smaller than refineFraction of
  // the total area with a light below linkThreshold, or on level 4.
  void GatherLinks(std::vector<RadianceLink>& links, const VERTEX3D& position, const VERTEX3D& normal,
                   float linkThreshold, float refineFraction) const;

  int CountPatches() const;
  int LightMapCount() const { return static_cast<int>(m_Maps.size()); }
  double TotalArea() const { return m_dTotalArea; }
  void Clear();

  // The merge test of two patches: a missing one never blocks, one whose
  // own children failed always does; otherwise close (no farther apart
  // than twice the sum of their sides) and facing within about 25 degrees.
  static bool CanMerge(const CRadiance& a, const CRadiance& b);
  // Luminance of area × colour / (pi d²) at the point is at most the
  // threshold.
  static bool CanSkip(const CRadiance& patch, const VERTEX3D& position, float threshold);

 private:
  struct Level {
    int width = 0, height = 0;
    std::vector<CRadiance> cells;  // rows × columns, area -1 where empty
    const CRadiance* At(int row, int col) const {
      return row < height && col < width ? &cells[static_cast<size_t>(row) * width + col] : nullptr;
    }
  };
  struct Pyramid {
    Level level[kLevels];  // 0 coarsest
  };
  // What a group of patches sends far away: per axis direction (+x, -x,
  // +y, -y, +z, -z) the sum of area × colour × the normal's part along it.
  struct FarField {
    VERTEX3D lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    VERTEX3D centre;        // weighted by luminance × area
    double weight = 0.0;    // sum of luminance × area
    PixelFloat axis[6];
    CRadiance brightest;    // the shadow ray of the whole goes to it
    double brightestWeight = -1.0;
    void Add(const CRadiance& patch);
    void Add(const FarField& other);
    bool Empty() const { return weight <= 0.0; }
    // The light the whole sends to a receiving point; false when none.
    bool Light(const VERTEX3D& position, const VERTEX3D& normal, PixelFloat& light) const;
  };
  struct TopCell {
    int map = 0, row = 0, col = 0;
    FarField far;  // of the texels under the cell
  };
  struct MapNode {
    FarField far;
    int first = 0, count = 0;  // leaves: a range of m_TreeOrder
    int left = -1, right = -1;
  };

  struct PendingBuild;
  struct MapBuild;
  // One lightmap's pyramid in pieces: StartLightMap takes the texel
  // patches, each LightMapPiece does one piece and returns true once the
  // lightmap is added.
  static void StartLightMap(MapBuild& build, std::vector<CRadiance> texels, int width, int height, int gridLimit);
  bool LightMapPiece(MapBuild& build, const std::function<bool()>& timeUp);
  // One piece of the pending build; true when the build has ended.
  bool BuildPiece(const std::function<bool()>& timeUp);
  void StartGroup(PendingBuild& build);
  void AddModelCoverage(PendingBuild& build, const std::function<bool()>& timeUp);
  void AddTexelRows(PendingBuild& build, const std::function<bool()>& timeUp);

  static Level Merge(const Level& source);
  // Merge in parts: the empty coarser level, then the merge of its rows
  // [firstRow, endRow).
  static Level HalfOf(const Level& source);
  static void MergeRows(const Level& source, Level& target, int firstRow, int endRow);
  static CRadiance MergePatches(const CRadiance* children[4]);
  void RefineLink(const Pyramid& map, const CRadiance& patch, int depth, int row, int col, const VERTEX3D& position,
                  const VERTEX3D& normal, std::vector<RadianceLink>& links, float linkThreshold,
                  float refineFraction) const;
  void GatherCell(int map, int row, int col, std::vector<RadianceLink>& links, const VERTEX3D& position,
                  const VERTEX3D& normal, float linkThreshold, float refineFraction) const;
  void BuildTree();
  int BuildNode(int first, int count);

  std::vector<Pyramid> m_Maps;
  std::vector<TopCell> m_Tops;     // the lit top cells of all lightmaps
  std::vector<MapNode> m_Tree;     // root first; empty until the build ends
  std::vector<int> m_TreeOrder;    // indices of m_Tops, grouped by leaf
  float m_fFarRatio = 0.25f;
  double m_dTotalArea = 0.0;
  std::unique_ptr<PendingBuild> m_pBuild;  // null when no build is under way
  int64_t m_nBuildPieces = 0;
};

}  // namespace RavelPipeline
