#include "bake/RadianceManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "foundation/math/MathHelpers.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/input/RadLMGroup.h"

namespace RavelPipeline {

using LightMapData::CLMDataSetColor;
using LightMapData::CLMDataSetFloat;
using LightMapData::CLMDataSetFloat_BYTE;

namespace {

const CRadiance kMissing;  // area -1, black

}  // namespace

// ---- merge tests ------------------------------------------------------------------------------------

bool CRadianceManager::CanMerge(const CRadiance& a, const CRadiance& b) {
  if (a.m_fArea == 0.0f || b.m_fArea == 0.0f) return false;
  if (a.m_fArea < 0.0f || b.m_fArea < 0.0f) return true;
  const float reach = 2.0f * (std::sqrt(a.m_fArea) + std::sqrt(b.m_fArea));
  if ((a.m_Position - b.m_Position).length() > reach) return false;
  const float t = a.m_Normal * b.m_Normal;
  return !(std::fabs(static_cast<double>(t) - 1.0) > 0.1 || t < 0.0f);
}

bool CRadianceManager::CanSkip(const CRadiance& patch, const VERTEX3D& position, float threshold) {
  const double d2 = (patch.m_Position - position).length2();
  const PixelFloat light = patch.m_Color.Get() * static_cast<float>(patch.m_fArea * std::fabs(1.0 / (d2 * 3.1415927)));
  return Illumin(light) <= threshold;
}

// ---- building --------------------------------------------------------------------------------------

CRadiance CRadianceManager::MergePatches(const CRadiance* children[4]) {
  CRadiance parent;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (!CanMerge(*children[i], *children[j])) {
        parent.m_fArea = 0.0f;  // climbs: its own parent fails the test in turn
        return parent;
      }
  VERTEX3D normal, position;
  PixelFloat light;  // sum of area × colour: the merged patch sends what its children sent
  double area = 0.0;
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    const CRadiance& c = *children[i];
    if (c.m_fArea <= 0.0f) continue;
    normal += c.m_Normal;
    position += c.m_Position;
    light += c.m_Color.Get() * c.m_fArea;
    area += c.m_fArea;
    ++n;
  }
  if (n == 0) return parent;
  normal.normalize();
  parent.m_Normal = normal;
  parent.m_Position = position / static_cast<float>(n);
  parent.m_fArea = static_cast<float>(area);
  parent.m_Color = PixelFloat_RGBLogLuv(light * static_cast<float>(1.0 / area));
  parent.m_State = RADIANCE_MERGED;
  return parent;
}

CRadianceManager::Level CRadianceManager::Merge(const Level& source) {
  Level target = HalfOf(source);
  MergeRows(source, target, 0, target.height);
  return target;
}

CRadianceManager::Level CRadianceManager::HalfOf(const Level& source) {
  Level target;
  // Rounded up: an odd last row or column, and a map narrower than the
  // pyramid is tall, keep their light (a missing child counts as none).
  target.width = (source.width + 1) / 2;
  target.height = (source.height + 1) / 2;
  target.cells.assign(static_cast<size_t>(target.width) * target.height, kMissing);
  return target;
}

void CRadianceManager::MergeRows(const Level& source, Level& target, int firstRow, int endRow) {
  for (int r = firstRow; r < std::min(endRow, target.height); ++r)
    for (int c = 0; c < target.width; ++c) {
      const CRadiance* children[4] = {source.At(2 * r, 2 * c), source.At(2 * r + 1, 2 * c),
                                      source.At(2 * r + 1, 2 * c + 1), source.At(2 * r, 2 * c + 1)};
      bool any = false, needed = false;
      for (const CRadiance*& child : children) {
        if (!child) child = &kMissing;
        any |= child->m_fArea >= 0.0f;
        needed |= child->m_fArea == 0.0f || child->m_Color.HasPow();
      }
      if (any && needed) target.cells[static_cast<size_t>(r) * target.width + c] = MergePatches(children);
    }
}

// One lightmap's pyramid, made in pieces: each halving down to the patch
// grid limit in bands of kHalvingRows rows, then the coarser levels, then
// the far fields of the top cells from the texels row by row, then the
// hand-over to the manager.
constexpr int kHalvingRows = 32;

struct CRadianceManager::MapBuild {
  enum class Phase { kHalvings, kLevels, kFarRows, kDone };
  Level texels;
  Level finest;  // the latest halving; empty until the first
  Level next;    // the halving under way
  bool halving = false;
  int gridLimit = 128;
  int halvings = kLevels - 1;
  Phase phase = Phase::kHalvings;
  int row = 0;
  Pyramid map;
  std::vector<FarField> far;
};

void CRadianceManager::StartLightMap(MapBuild& build, std::vector<CRadiance> texels, int width, int height,
                                     int gridLimit) {
  build = MapBuild();
  build.texels.width = texels.empty() ? 0 : width;
  build.texels.height = texels.empty() ? 0 : height;
  build.texels.cells = std::move(texels);
  build.gridLimit = std::max(gridLimit, 1);
}

bool CRadianceManager::LightMapPiece(MapBuild& build, const std::function<bool()>& timeUp) {
  switch (build.phase) {
    case MapBuild::Phase::kHalvings: {
      const Level& current = build.halvings == kLevels - 1 ? build.texels : build.finest;
      // A map no wider than the limit keeps its texels as level 4.
      if (current.width > build.gridLimit) {
        // A halving in bands of rows until the time is up.
        if (!build.halving) {
          build.next = HalfOf(current);
          build.row = 0;
          build.halving = true;
        }
        for (;;) {
          MergeRows(current, build.next, build.row, build.row + kHalvingRows);
          build.row += kHalvingRows;
          if (build.row >= build.next.height) break;
          if (timeUp()) return false;
          ++m_nBuildPieces;
        }
        build.finest = std::move(build.next);
        build.next = Level();
        build.halving = false;
        ++build.halvings;
        return false;
      }
      if (build.halvings == kLevels - 1) build.finest = build.texels;
      build.phase = MapBuild::Phase::kLevels;
      return false;
    }
    case MapBuild::Phase::kLevels: {
      Pyramid& map = build.map;
      map.level[kLevels - 1] = std::move(build.finest);
      build.finest = Level();
      for (int k = kLevels - 1; k > 0; --k) map.level[k - 1] = Merge(map.level[k]);
      build.far.assign(map.level[0].cells.size(), FarField());
      build.row = 0;
      build.phase = MapBuild::Phase::kFarRows;
      return false;
    }
    case MapBuild::Phase::kFarRows: {
      // The far field of each top cell from the texels under it, a row at
      // a time until the time is up.
      const Level& texels = build.texels;
      const Level& top = build.map.level[0];
      while (build.row < texels.height) {
        const int r = build.row++;
        for (int c = 0; c < texels.width; ++c) {
          const CRadiance& p = texels.cells[static_cast<size_t>(r) * texels.width + c];
          if (!(p.m_fArea > 0.0f)) continue;
          m_dTotalArea += p.m_fArea;
          build.far[static_cast<size_t>(r >> build.halvings) * top.width + (c >> build.halvings)].Add(p);
        }
        if (build.row >= texels.height) break;
        if (timeUp()) return false;
        ++m_nBuildPieces;
      }
      build.phase = MapBuild::Phase::kDone;
      return false;
    }
    case MapBuild::Phase::kDone: {
      const int index = static_cast<int>(m_Maps.size());
      const Level& top = build.map.level[0];
      for (size_t i = 0; i < build.far.size(); ++i)
        if (!build.far[i].Empty())
          m_Tops.push_back({index, static_cast<int>(i) / top.width, static_cast<int>(i) % top.width, build.far[i]});
      m_Maps.push_back(std::move(build.map));
      m_Tree.clear();  // made again when the build ends
      build = MapBuild();
      return true;
    }
  }
  return true;
}

void CRadianceManager::AddLightMap(std::vector<CRadiance> texels, int width, int height, int gridLimit) {
  MapBuild build;
  StartLightMap(build, std::move(texels), width, height, gridLimit);
  while (!LightMapPiece(build, [] { return false; })) {
  }
}

// The texel patches of one lightmap group: its lit texels' reflected
// light per unit area (light × diffuse colour × opacity) with their world
// areas; rows × columns, area -1 where there is none. Made in pieces: the
// diffuse colour and area of each model, then the patches row by row.
struct CRadianceManager::PendingBuild {
  enum class Phase { kGroup, kModels, kRows, kPyramid };
  std::vector<RadLMGroup*> groups;
  BuildParams params;
  size_t group = 0;
  Phase phase = Phase::kGroup;
  size_t model = 0;
  int triangle = 0;  // the model's first triangle not yet covered
  int row = 0;
  ref_pointer<CLMDataSetColor> diffuse;
  ref_pointer<CLMDataSetFloat> area;
  std::vector<CRadiance> patches;
  bool mapStarted = false;
  MapBuild map;
};

CRadianceManager::CRadianceManager() = default;
CRadianceManager::~CRadianceManager() = default;

void CRadianceManager::Build(const std::vector<RadLMGroup*>& groups, const BuildParams& params) {
  StartBuild(groups, params);
  while (!ContinueBuild([] { return false; })) {
  }
}

void CRadianceManager::StartBuild(std::vector<RadLMGroup*> groups, const BuildParams& params) {
  m_pBuild = std::make_unique<PendingBuild>();
  m_pBuild->groups = std::move(groups);
  m_pBuild->params = params;
}

bool CRadianceManager::ContinueBuild(const std::function<bool()>& timeUp) {
  while (m_pBuild) {
    if (BuildPiece(timeUp)) return true;
    if (timeUp()) return false;
  }
  return true;
}

bool CRadianceManager::BuildPiece(const std::function<bool()>& timeUp) {
  PendingBuild& build = *m_pBuild;
  ++m_nBuildPieces;
  if (build.group >= build.groups.size()) {
    std::printf("Num deleted %d", Prune(static_cast<float>(build.params.pruneFraction * m_dTotalArea)));
    m_pBuild.reset();
    return true;
  }
  switch (build.phase) {
    case PendingBuild::Phase::kGroup: StartGroup(build); break;
    case PendingBuild::Phase::kModels: AddModelCoverage(build, timeUp); break;
    case PendingBuild::Phase::kRows: AddTexelRows(build, timeUp); break;
    case PendingBuild::Phase::kPyramid: {
      if (!build.mapStarted) {
        const CLightMapInfo& info = build.groups[build.group]->GetRecord();
        build.diffuse = nullptr;
        build.area = nullptr;
        StartLightMap(build.map, std::move(build.patches), info.m_nWidth, info.m_nHeight, build.params.gridLimit);
        build.patches = {};
        build.mapStarted = true;
      }
      if (!LightMapPiece(build.map, timeUp)) break;
      build.mapStarted = false;
      ++build.group;
      build.phase = PendingBuild::Phase::kGroup;
      break;
    }
  }
  return false;
}

void CRadianceManager::StartGroup(PendingBuild& build) {
  RadLMGroup* group = build.groups[build.group];
  if (!group) {
    m_Maps.emplace_back();
    ++build.group;
    return;
  }
  CLightMapInfo& info = group->GetRecord();
  if (!info.m_bInited) std::printf("FillPosNM()!info.m_bInited");
  build.phase = PendingBuild::Phase::kPyramid;  // an empty lightmap when it has no texels
  const int w = info.m_nWidth, h = info.m_nHeight;
  if (!info.m_bInited || w <= 0 || h <= 0 || !info.m_pPixelState) return;
  build.diffuse = new CLMDataSetColor(w, h, info.m_pPixelState.get(), false);
  build.area = new CLMDataSetFloat(w, h, info.m_pPixelState.get());
  // A surface without a material is drawn with the default one, white, and
  // reflects as white (as the path tracer has it); the others their
  // diffuse colour and texture.
  build.diffuse->Fill(PixelFloat(1, 1, 1, 1));
  build.model = 0;
  build.triangle = 0;
  build.phase = PendingBuild::Phase::kModels;
}

// The triangles of a model whose coverage is one piece: a few hundredths of
// a second of a mesh of a million triangles, and enough texel rows to keep
// the team of the diffuse fill busy.
constexpr int kCoverageTriangles = 1 << 16;

void CRadianceManager::AddModelCoverage(PendingBuild& build, const std::function<bool()>& timeUp) {
  RadLMGroup& group = *build.groups[build.group];
  const auto& models = group.GetModels();
  CLightMapInfo& info = group.GetRecord();
  // A part of a model's triangles is one piece: the rest wait for the next
  // step when the time is up.
  while (build.model < models.size()) {
    const auto& model = models[build.model];
    auto* bound = dynamic_cast<LightMapedModel_RavelSG*>(model.get());
    const int count = model->getTriangleCount();
    const int first = build.triangle;
    const int end = count - first > kCoverageTriangles ? first + kCoverageTriangles : count;
    double ignored = 0.0;
    if (!bound || bound->GetMaterial()) model->FillDiffuseCoPart(info, *build.diffuse, first, end);
    model->buildPerPixelDataPart(info, *build.area, first, end, &ignored);
    build.triangle = end;
    if (build.triangle >= count) {
      build.triangle = 0;
      ++build.model;
    }
    if (build.model >= models.size()) break;
    if (timeUp()) return;
    ++m_nBuildPieces;
  }
  build.row = 0;
  build.phase = PendingBuild::Phase::kRows;
}

void CRadianceManager::AddTexelRows(PendingBuild& build, const std::function<bool()>& timeUp) {
  CLightMapInfo& info = build.groups[build.group]->GetRecord();
  const int w = info.m_nWidth, h = info.m_nHeight;
  const int lightBands = build.params.lightBands;
  CLightMapInfo::LockerList pins;
  info.LockBands(pins, lightBands | TirvaneEngineAPI::DB_POSITION | TirvaneEngineAPI::DB_NORMAL |
                           TirvaneEngineAPI::DB_ALPHA);
  const auto colours = build.diffuse->Lock();
  const auto areas = build.area->Lock();
  if (!colours || !areas) {
    build.patches.clear();
    build.phase = PendingBuild::Phase::kPyramid;
    return;
  }
  // The patches grow a row at a time in storage taken at once, so that the
  // pages of a large map are first touched row by row, not in one piece.
  if (build.row == 0) {
    build.patches.clear();
    build.patches.reserve(static_cast<size_t>(w) * h);
  }
  // One row is one piece: the rest wait for the next step when the time is up.
  for (;;) {
    const int row = build.row++;
    build.patches.resize(static_cast<size_t>(row + 1) * w, kMissing);
    for (int col = 0; col < w; ++col) {
      const DataRef ref = info.GetDataRef(row, col, nullptr, -1);
      if (!ref.m_pState || *ref.m_pState == LightMapPixel::kUncovered || !ref.m_pPosition || !ref.m_pNormal) continue;
      const float alpha = ref.m_pAlpha ? ref.m_pAlpha->tofloat() : 1.0f;
      const PixelFloat c =
          info.GetTexelColor(row, col, lightBands) * build.params.lightScale * colours.At(row, col).Get() * alpha;
      const float a = areas.At(row, col);
      if (!(Illumin(c) > 0.0f) || !(a > 0.0f) || !std::isfinite(a)) continue;
      build.patches[static_cast<size_t>(row) * w + col] =
          CRadiance(*ref.m_pPosition, *ref.m_pNormal, PixelFloat_RGBLogLuv(c), a, RADIANCE_TEXEL);
    }
    if (build.row >= h) {
      build.phase = PendingBuild::Phase::kPyramid;
      return;
    }
    if (timeUp()) return;
    ++m_nBuildPieces;
  }
}

int CRadianceManager::Prune(float smallArea) {
  int removed = 0;
  for (Pyramid& map : m_Maps)
    for (int k = kLevels - 1; k > 0; --k) {
      Level& parents = map.level[k - 1];
      Level& children = map.level[k];
      for (int r = 0; r < parents.height; ++r)
        for (int c = 0; c < parents.width; ++c) {
          CRadiance& parent = parents.cells[static_cast<size_t>(r) * parents.width + c];
          // Only a parent that stands for its children may replace them:
          // one of area 0 (a failed merge) would lose their light.
          if (parent.m_fArea <= 0.0f) continue;
          const int rows[4] = {2 * r, 2 * r + 1, 2 * r + 1, 2 * r};
          const int cols[4] = {2 * c, 2 * c, 2 * c + 1, 2 * c + 1};
          bool small = false;
          for (int i = 0; i < 4; ++i)
            if (const CRadiance* child = children.At(rows[i], cols[i]))
              small |= child->m_fArea > 0.0f && child->m_fArea <= smallArea;
          if (!small) continue;
          for (int i = 0; i < 4; ++i)
            if (rows[i] < children.height && cols[i] < children.width)
              children.cells[static_cast<size_t>(rows[i]) * children.width + cols[i]] = kMissing;
          parent.m_State = RADIANCE_FINAL;
          removed += 4;
        }
    }
  BuildTree();
  return removed;
}

// ---- the tree over the top cells --------------------------------------------------------------------

void CRadianceManager::FarField::Add(const CRadiance& patch) {
  const PixelFloat sent = patch.m_Color.Get() * patch.m_fArea;
  const double w = Illumin(sent);
  if (!(w > 0.0) || !std::isfinite(w)) return;
  const float side = 0.5f * std::sqrt(patch.m_fArea);
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], patch.m_Position[k] - side);
    hi[k] = std::max(hi[k], patch.m_Position[k] + side);
    axis[2 * k] += sent * std::max(patch.m_Normal[k], 0.0f);
    axis[2 * k + 1] += sent * std::max(-patch.m_Normal[k], 0.0f);
  }
  centre = (centre * static_cast<float>(weight) + patch.m_Position * static_cast<float>(w)) *
           static_cast<float>(1.0 / (weight + w));
  weight += w;
  if (w > brightestWeight) brightest = patch, brightestWeight = w;
}

void CRadianceManager::FarField::Add(const FarField& other) {
  if (other.Empty()) return;
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], other.lo[k]);
    hi[k] = std::max(hi[k], other.hi[k]);
  }
  for (int k = 0; k < 6; ++k) axis[k] += other.axis[k];
  centre = (centre * static_cast<float>(weight) + other.centre * static_cast<float>(other.weight)) *
           static_cast<float>(1.0 / (weight + other.weight));
  weight += other.weight;
  if (other.brightestWeight > brightestWeight) brightest = other.brightest, brightestWeight = other.brightestWeight;
}

// Far away the patches of a group lie in about one direction and distance:
// each sends area × colour × cos_e, and cos_e splits over the axes (exactly
// for walls, floors and ceilings).
bool CRadianceManager::FarField::Light(const VERTEX3D& position, const VERTEX3D& normal, PixelFloat& light) const {
  VERTEX3D toward = centre - position;
  const float d2 = toward.length2();
  if (!(d2 > 0.0f)) return false;
  toward = toward / std::sqrt(d2);
  const float cosR = toward * normal;
  if (!(cosR > 0.0f)) return false;
  PixelFloat sent(0, 0, 0, 0);
  for (int k = 0; k < 3; ++k) {
    sent += axis[2 * k] * std::max(-toward[k], 0.0f);
    sent += axis[2 * k + 1] * std::max(toward[k], 0.0f);
  }
  light = sent * (cosR / (d2 * 3.1415927f));
  return Illumin(light) > 0.0f;
}

int CRadianceManager::BuildNode(int first, int count) {
  const int index = static_cast<int>(m_Tree.size());
  m_Tree.emplace_back();
  FarField far;
  for (int i = first; i < first + count; ++i) far.Add(m_Tops[static_cast<size_t>(m_TreeOrder[i])].far);
  m_Tree[index].far = far;
  m_Tree[index].first = first;
  m_Tree[index].count = count;
  if (count == 1) return index;
  // Halve along the longest side of the box around the cells' centres.
  VERTEX3D lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (int i = first; i < first + count; ++i) {
    const VERTEX3D c = m_Tops[static_cast<size_t>(m_TreeOrder[i])].far.centre;
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
  }
  const VERTEX3D extent = hi - lo;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  const int half = count / 2;
  std::nth_element(m_TreeOrder.begin() + first, m_TreeOrder.begin() + first + half, m_TreeOrder.begin() + first + count,
                   [&](int a, int b) {
                     return m_Tops[static_cast<size_t>(a)].far.centre[axis] < m_Tops[static_cast<size_t>(b)].far.centre[axis];
                   });
  const int left = BuildNode(first, half);
  const int right = BuildNode(first + half, count - half);
  m_Tree[index].left = left;
  m_Tree[index].right = right;
  return index;
}

void CRadianceManager::BuildTree() {
  m_Tree.clear();
  m_TreeOrder.clear();
  for (int i = 0; i < static_cast<int>(m_Tops.size()); ++i) m_TreeOrder.push_back(i);
  if (m_TreeOrder.empty()) return;
  m_Tree.reserve(2 * m_TreeOrder.size());
  BuildNode(0, static_cast<int>(m_TreeOrder.size()));
}

// ---- gathering --------------------------------------------------------------------------------------

void CRadianceManager::GatherLinks(std::vector<RadianceLink>& links, const VERTEX3D& position,
                                   const VERTEX3D& normal, float linkThreshold, float refineFraction) const {
  if (m_Tree.empty()) {
    for (int i = 0; i < static_cast<int>(m_Maps.size()); ++i) {
      const Level& top = m_Maps[static_cast<size_t>(i)].level[0];
      for (int r = 0; r < top.height; ++r)
        for (int c = 0; c < top.width; ++c) GatherCell(i, r, c, links, position, normal, linkThreshold, refineFraction);
    }
    return;
  }
  // Depth first; a median split keeps the depth at about log2(top cells).
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const MapNode& node = m_Tree[static_cast<size_t>(stack[--top])];
    const FarField& far = node.far;
    double gap2 = 0.0;  // squared distance from the receiver to the box
    for (int k = 0; k < 3; ++k) {
      const double out = std::max({static_cast<double>(far.lo[k]) - position[k], static_cast<double>(position[k]) - far.hi[k], 0.0});
      gap2 += out * out;
    }
    const double diagonal2 = (far.hi - far.lo).length2();
    if (m_fFarRatio > 0.0f && diagonal2 <= static_cast<double>(m_fFarRatio) * m_fFarRatio * gap2) {
      PixelFloat light;
      if (far.Light(position, normal, light)) links.push_back({far.brightest, light});
      continue;
    }
    if (node.left < 0 || top + 2 > static_cast<int>(std::size(stack))) {
      for (int i = node.first; i < node.first + node.count; ++i) {
        const TopCell& cell = m_Tops[static_cast<size_t>(m_TreeOrder[static_cast<size_t>(i)])];
        GatherCell(cell.map, cell.row, cell.col, links, position, normal, linkThreshold, refineFraction);
      }
      continue;
    }
    stack[top++] = node.right;
    stack[top++] = node.left;
  }
}

void CRadianceManager::GatherCell(int index, int row, int col, std::vector<RadianceLink>& links,
                                  const VERTEX3D& position, const VERTEX3D& normal, float linkThreshold,
                                  float refineFraction) const {
  const Pyramid& map = m_Maps[static_cast<size_t>(index)];
  const CRadiance& patch = map.level[0].cells[static_cast<size_t>(row) * map.level[0].width + col];
  if (patch.m_fArea >= 0.0f) RefineLink(map, patch, 0, row, col, position, normal, links, linkThreshold, refineFraction);
}

void CRadianceManager::RefineLink(const Pyramid& map, const CRadiance& patch, int depth, int row, int col,
                                  const VERTEX3D& position, const VERTEX3D& normal, std::vector<RadianceLink>& links,
                                  float linkThreshold, float refineFraction) const {
  const int finest = kLevels - 1;
  PixelFloat light;
  bool ok = false;
  if (patch.m_fArea > 0.0f) {
    ok = patch.ComputeRadiance(position, normal, light, true);
    const bool coarseEnough = static_cast<double>(patch.m_fArea) < refineFraction * m_dTotalArea &&
                              Illumin(light) < linkThreshold;
    if (ok && (patch.m_State == RADIANCE_FINAL || coarseEnough || depth >= finest)) {
      links.push_back({patch, light});
      return;
    }
    if (!ok) {
      if (depth >= finest) return;
      // Far from a patch turned away, its children are turned away too.
      if (depth >= 2 && (position - patch.m_Position).length2() > 4.0f * patch.m_fArea) return;
    }
  }
  if (depth >= finest) return;
  const Level& below = map.level[depth + 1];
  const int rows[4] = {2 * row, 2 * row + 1, 2 * row + 1, 2 * row};
  const int cols[4] = {2 * col, 2 * col, 2 * col + 1, 2 * col + 1};
  bool anyChild = false;
  for (int i = 0; i < 4; ++i) {
    const CRadiance* child = below.At(rows[i], cols[i]);
    if (!child || child->m_fArea < 0.0f) continue;
    anyChild = true;
    RefineLink(map, *child, depth + 1, rows[i], cols[i], position, normal, links, linkThreshold, refineFraction);
  }
  // A patch whose children are gone stands for them itself.
  if (!anyChild && ok) links.push_back({patch, light});
}

int CRadianceManager::CountPatches() const {
  int count = 0;
  for (const Pyramid& map : m_Maps)
    for (const Level& level : map.level)
      for (const CRadiance& p : level.cells) count += p.m_fArea >= 0.0f ? 1 : 0;
  return count;
}

void CRadianceManager::Clear() {
  m_pBuild.reset();
  m_Maps.clear();
  m_Tops.clear();
  m_Tree.clear();
  m_TreeOrder.clear();
  m_dTotalArea = 0.0;
}

}  // namespace RavelPipeline
