// Sections: the packing tree; sorting; the packing passes; write-back;
// PackCharts; the comparison functors.

#include "lightmap/unwrap/ChartPacker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "lightmap/data/LightMapedModel.h"
#include "lightmap/unwrap/ChartRaster.h"
#include "lightmap/unwrap/FreeRectPacker.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

// ---- the packing tree ------------------------------------------------------------------

ChartPacker::ChartPacker() { Clear(VERTEX2D(0, 0), VERTEX2D(1, 1)); }

ChartPacker::ChartPacker(VERTEX2D min, VERTEX2D max) { Clear(min, max); }

void ChartPacker::Clear(VERTEX2D min, VERTEX2D max) {
  m_Nodes.clear();
  Node root;
  root.min = min;
  root.max = max;
  const float w = max.x - min.x, h = max.y - min.y;
  root.maxShort = std::min(w, h);
  root.maxLong = std::max(w, h);
  m_Nodes.push_back(root);
}

void ChartPacker::Reset(int mapSize) {
  Clear(VERTEX2D(0, 0), VERTEX2D(1, 1));
  const float corner = 3.0f / static_cast<float>(mapSize);
  VERTEX2D pos;
  int rotated = 0;
  Insert(VERTEX2D(corner, corner), &pos, &rotated);
}

void ChartPacker::Refresh(int node) {
  for (; node >= 0; node = m_Nodes[node].parent) {
    Node& n = m_Nodes[node];
    const Node& a = m_Nodes[n.child[0]];
    const Node& b = m_Nodes[n.child[1]];
    n.maxShort = std::max(a.maxShort, b.maxShort);
    n.maxLong = std::max(a.maxLong, b.maxLong);
  }
}

HRESULT ChartPacker::Insert(VERTEX2D size, VERTEX2D* pos, int* rotated) {
  const float small = std::min(size.x, size.y), large = std::max(size.x, size.y);
  m_Stack.assign(1, 0);
  while (!m_Stack.empty()) {
    const int index = m_Stack.back();
    m_Stack.pop_back();
    const Node node = m_Nodes[index];
    if (node.maxShort < small || node.maxLong < large) continue;
    if (node.child[0] >= 0) {
      // Depth first, the first child (the space to the right) before the
      // second (the space above).
      m_Stack.push_back(node.child[1]);
      m_Stack.push_back(node.child[0]);
      continue;
    }
    float w = size.x, h = size.y;
    const float freeW = node.max.x - node.min.x, freeH = node.max.y - node.min.y;
    int turned = 0;
    if (freeW >= w && freeH >= h) {
      turned = 0;
    } else if (freeW >= h && freeH >= w) {
      turned = 1;
      std::swap(w, h);
    } else {
      continue;
    }
    *pos = node.min;
    *rotated = turned;
    Node right, above;
    right.min = VERTEX2D(node.min.x + w, node.min.y);
    right.max = VERTEX2D(node.max.x, w > h ? node.max.y : node.min.y + h);
    above.min = VERTEX2D(node.min.x, node.min.y + h);
    above.max = VERTEX2D(w > h ? node.min.x + w : node.max.x, node.max.y);
    for (Node* c : {&right, &above}) {
      c->parent = index;
      const float cw = c->max.x - c->min.x, ch = c->max.y - c->min.y;
      c->maxShort = std::min(cw, ch);
      c->maxLong = std::max(cw, ch);
    }
    const int first = static_cast<int>(m_Nodes.size());
    m_Nodes.push_back(right);
    m_Nodes.push_back(above);
    m_Nodes[index].child[0] = first;
    m_Nodes[index].child[1] = first + 1;
    Refresh(index);
    return S_OK;
  }
  return E_FAIL;
}

// ---- sorting ------------------------------------------------------------------------------

HRESULT SortChartsForPacking(const InputStageParam& param, int mapSize, ChartList& charts, ChartList& toPack,
                             ChartList& inCorner) {
  const float c = (1.0f / static_cast<float>(mapSize)) * 3.0f * 0.5f;
  const VERTEX2D corner(c, c);
  toPack.clear();
  inCorner.clear();
  for (auto& chart : charts) {
    chart->m_scaledCoords.resize(chart->m_planarCoords.size());
    for (size_t i = 0; i < chart->m_planarCoords.size(); ++i) {
      const VERTEX2D& p = chart->m_planarCoords[i];
      chart->m_scaledCoords[i] = VERTEX2D(p.x * chart->m_fScale * chart->m_fScaleU, p.y * chart->m_fScale * chart->m_fScaleV);
    }
    CoordBounds(chart->m_scaledCoords, chart->m_min, chart->m_max);
    chart->m_fArea = CoordTriangleArea(chart->m_scaledCoords);
    chart->m_fMaxSide = std::max(chart->m_max.x - chart->m_min.x, chart->m_max.y - chart->m_min.y);
    if (param.SmallestChartArea >= chart->m_fArea) {
      chart->m_bInCorner = 1;
      for (auto& tri : chart->m_triangles) {
        if (tri->m_pmodel == nullptr) {
          std::printf("Pack(): tri_index->m_pmodel gave no model\n");
          return E_FAIL;
        }
        tri->m_pmodel->setTriangleUV(tri->m_nIndex, corner, corner, corner);
      }
      inCorner.push_back(chart);
    } else {
      chart->m_bInCorner = 0;
      toPack.push_back(chart);
    }
  }
  return 0;
}

// ---- the packing passes ----------------------------------------------------------------------

namespace {

constexpr int kRaisePasses = 5;       // bisection toward the last failed scale
// The free rectangles: their bisection's passes, and the largest gain over
// the tree's scale it looks for (they rarely reach 8 % more).
constexpr int kFreeRectPasses = 3;
constexpr double kFreeRectGain = 1.08;
// Up to this many charts the free rectangles are tried: their cost grows with
// the charts times the free rectangles, which grow with the charts.
constexpr size_t kFreeRectCharts = 20000;
constexpr int kRasterPasses = 7;      // bisection of the footprint pack's scale
constexpr double kRasterGain = 1.3;   // the largest scale it tries over the rectangles' one
// Mask rows the footprint search may look at in one PackCharts, over all its
// passes (about a second): past it the best pack found so far stands.
constexpr uint64_t kRasterBudget = 400000000;
// Charts that cover less of their bounding boxes than this are packed by
// their texel footprint as well, where that reaches a larger scale.
constexpr double kFootprintBelowFill = 0.8;
// Up to this many charts a thorough pack tries the footprints whatever the
// charts' shapes.
constexpr size_t kFootprintCharts = 200;
constexpr int kBoxRasterPasses = 5;  // for those, where the gain is smaller
constexpr double kSmallestScale = 1.17549435e-38;

struct Placement {
  VERTEX2D pos;
  int rotated = 0;
};

struct PassResult {
  bool fitted = false;
  double unplacedArea = 0.0;  // area of the failing chart and all after it
};

class Passes {
 public:
  // freeRects: the free rectangles instead of the tree.
  Passes(ChartList& charts, int mapSize, float padding, double areaSum, bool freeRects)
      : m_Charts(charts), m_nMapSize(mapSize), m_fPadding(padding), m_dAreaSum(areaSum), m_bFreeRects(freeRects),
        m_Try(charts.size()) {}

  PassResult Run(double scale) {
    ++m_nPasses;
    return m_bFreeRects ? RunWith(m_FreeRects, scale) : RunWith(m_Tree, scale);
  }

  // Keeps the placements of the last pass as the result.
  void Keep(double scale) {
    m_Best = m_Try;
    m_dBestScale = scale;
  }

  int PassCount() const { return m_nPasses; }

 private:
  template <class Packer>
  PassResult RunWith(Packer& packer, double scale) {
    packer.Reset(m_nMapSize);
    const float f = static_cast<float>(scale);
    double remaining = m_dAreaSum;
    if constexpr (std::is_same_v<Packer, FreeRectPacker>) {
      // The shortest side of the charts from each on.
      m_Shortest.assign(m_Charts.size() + 1, FLT_MAX);
      for (size_t i = m_Charts.size(); i-- > 0;) {
        const ADJACENT_TRIANGLE_GROUP& c = *m_Charts[i];
        const float side = c.m_bInCorner ? FLT_MAX
                                         : std::min(c.m_max.x - c.m_min.x, c.m_max.y - c.m_min.y) * f + m_fPadding;
        m_Shortest[i] = std::min(m_Shortest[i + 1], side);
      }
    }
    for (size_t i = 0; i < m_Charts.size(); ++i) {
      ADJACENT_TRIANGLE_GROUP& chart = *m_Charts[i];
      if constexpr (std::is_same_v<Packer, FreeRectPacker>) packer.DropNarrowerThan(m_Shortest[i]);
      if (!chart.m_bInCorner) {
        const VERTEX2D request(f * (chart.m_max.x - chart.m_min.x) + m_fPadding,
                               f * (chart.m_max.y - chart.m_min.y) + m_fPadding);
        if (!Placed(packer.Insert(request, &m_Try[i].pos, &m_Try[i].rotated))) return {false, remaining};
      }
      remaining -= chart.m_fArea;
    }
    return {true, 0.0};
  }
  static bool Placed(HRESULT hr) { return hr == S_OK; }
  static bool Placed(bool placed) { return placed; }

 public:
  double BestScale() const { return m_dBestScale; }
  const std::vector<Placement>& Best() const { return m_Best; }

 private:
  ChartList& m_Charts;
  int m_nMapSize;
  float m_fPadding;
  double m_dAreaSum;
  bool m_bFreeRects;
  ChartPacker m_Tree;
  FreeRectPacker m_FreeRects{VERTEX2D(0, 0), VERTEX2D(1, 1)};
  std::vector<Placement> m_Try, m_Best;
  std::vector<float> m_Shortest;  // scratch of the free rectangles' passes
  double m_dBestScale = 0.0;
  int m_nPasses = 0;
};

// The shrink after a failed pass: 0.9 when the first charts did not fit,
// up to 0.99 when only small ones were left over.
double ShrinkFactor(double unplaced, double sum) {
  if (!(sum > 0.0)) return 0.9;
  const float m = std::sqrt(static_cast<float>(std::max(unplaced, 0.0) / sum));
  const float x = 1.0f - m;
  const float t = 0.0009f * x * x + 0.09f * x + 0.9f;
  return std::clamp(t, 0.9f, 0.99f);
}

// The largest scale at which the charts' cells (padding included) do not
// exceed the free area of the map: no larger scale can fit. Negative when
// even cells of the padding alone exceed it.
double CellAreaBound(const ChartList& charts, int mapSize, double padding) {
  const double corner = 3.0 / mapSize;
  double a = 0.0, b = 0.0, c = -(1.0 - corner * corner);
  for (const auto& chart : charts) {
    if (chart->m_bInCorner) continue;
    const double w = chart->m_max.x - chart->m_min.x, h = chart->m_max.y - chart->m_min.y;
    a += w * h;
    b += padding * (w + h);
    c += padding * padding;
  }
  if (c >= 0.0) return -1.0;
  if (!(a > 0.0)) return b > 0.0 ? -c / b : HUGE_VAL;
  return (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
}

// The largest scale at which every chart fits across the map (turned if
// need be) beside the reserved corner.
double ExtentBound(const ChartList& charts, int mapSize, double padding) {
  const double corner = 3.0 / mapSize;
  double bound = HUGE_VAL;
  for (const auto& chart : charts) {
    if (chart->m_bInCorner) continue;
    const double w = chart->m_max.x - chart->m_min.x, h = chart->m_max.y - chart->m_min.y;
    const double longer = std::max(w, h), shorter = std::min(w, h);
    if (longer > 0.0) bound = std::min(bound, (1.0 - padding) / longer);
    if (shorter > 0.0) bound = std::min(bound, (1.0 - corner - padding) / shorter);
  }
  return bound;
}

std::string Describe(size_t charts, int mapSize, int padding) {
  return std::to_string(charts) + " charts in a " + std::to_string(mapSize) + "x" + std::to_string(mapSize) +
         " lightmap with " + std::to_string(padding) + " texels of padding";
}

// ---- write-back ------------------------------------------------------------------------------------

// Writes every packed chart's UVs, as `place` sets them from the chart's
// scaled coordinates, to the chart and its models.
template <class Place>
HRESULT WriteCharts(ChartList& charts, int mapSize, Place&& place) {
  const float corner = (1.0f / static_cast<float>(mapSize)) * 3.0f * 0.5f;
  for (size_t i = 0; i < charts.size(); ++i) {
    ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
    if (chart.m_bInCorner) continue;
    chart.m_lightmapUVs = chart.m_scaledCoords;
    place(i, chart);
    for (VERTEX2D& uv : chart.m_lightmapUVs) {
      // Rounding may carry a corner on the map's edge a hair past it; a
      // corner without finite position goes to the reserved corner.
      uv.x = std::isfinite(uv.x) ? std::clamp(uv.x, 0.0f, 1.0f) : corner;
      uv.y = std::isfinite(uv.y) ? std::clamp(uv.y, 0.0f, 1.0f) : corner;
    }
    for (size_t k = 0; k < chart.m_triangles.size(); ++k) {
      TRIANGLE_INDEX& tri = *chart.m_triangles[k];
      if (tri.m_pmodel == nullptr) {
        std::printf("Pack(): tri_index->m_pmodel gave no model\n");
        return E_FAIL;
      }
      if (3 * k + 2 < chart.m_lightmapUVs.size())
        tri.m_pmodel->setTriangleUV(tri.m_nIndex, chart.m_lightmapUVs[3 * k], chart.m_lightmapUVs[3 * k + 1],
                                    chart.m_lightmapUVs[3 * k + 2]);
    }
  }
  return 0;
}

HRESULT WriteBack(ChartList& charts, const std::vector<Placement>& places, double scale, float padding, int mapSize) {
  const float f = static_cast<float>(scale);
  return WriteCharts(charts, mapSize, [&](size_t i, ADJACENT_TRIANGLE_GROUP& chart) {
    chart.m_packPos = places[i].pos + VERTEX2D(padding, padding);
    chart.m_bRotated = places[i].rotated;
    const VERTEX2D pos = chart.m_packPos;
    for (VERTEX2D& uv : chart.m_lightmapUVs) {
      const VERTEX2D p = (uv - chart.m_min) * f;
      uv = chart.m_bRotated ? VERTEX2D(pos.x + p.y, pos.y + p.x) : VERTEX2D(pos.x + p.x, pos.y + p.y);
    }
  });
}

HRESULT WriteRaster(ChartList& charts, const std::vector<RasterPlace>& places, double scale, int mapSize) {
  return WriteCharts(charts, mapSize, [&](size_t i, ADJACENT_TRIANGLE_GROUP& chart) {
    chart.m_packPos = VERTEX2D(static_cast<float>(places[i].x) / mapSize, static_cast<float>(places[i].y) / mapSize);
    chart.m_bRotated = places[i].turn;
    for (VERTEX2D& uv : chart.m_lightmapUVs) uv = RasterChartUV(chart, places[i], scale, mapSize, uv);
  });
}

// The share of the charts' bounding boxes that their triangles cover.
double BoxFill(const ChartList& charts) {
  double area = 0.0, boxes = 0.0;
  for (const auto& chart : charts) {
    if (chart->m_bInCorner) continue;
    area += chart->m_fArea;
    boxes += static_cast<double>(chart->m_max.x - chart->m_min.x) * (chart->m_max.y - chart->m_min.y);
  }
  return boxes > 0.0 ? area / boxes : 1.0;
}

// The largest scale above `fitted` (found by bisection in a few passes) at
// which the charts' texel footprints pack; 0 when none above it does. Each
// pass may spend an equal share of what the passes before it left of the
// budget: a pass that runs out counts as one that did not fit, and the
// passes after it look below its scale.
double RasterScale(const ChartList& charts, int mapSize, int padding, double fitted, double areaSum,
                   std::vector<RasterPlace>& places, uint64_t budget, int passes) {
  // No scale covers more than the map, nor puts a chart beyond its width.
  double hi = areaSum > 0.0 ? 1.0 / std::sqrt(areaSum) : fitted * 2.0;
  hi = std::min({hi, ExtentBound(charts, mapSize, 0.0), fitted * kRasterGain});
  double lo = fitted, found = 0.0;
  std::vector<RasterPlace> trial;
  for (int pass = 0; pass < passes && hi > lo * 1.005; ++pass) {
    const double mid = std::sqrt(lo * hi);
    bool over = false;
    uint64_t used = 0;
    const uint64_t share = budget / static_cast<uint64_t>(passes - pass);
    const bool fits = RasterPackCharts(charts, mapSize, padding, mid, trial, share, &over, &used) && !over;
    budget -= std::min(budget, used);
    if (fits) {
      lo = found = mid;
      places.swap(trial);
    } else {
      hi = mid;
    }
  }
  return found;
}

}  // namespace

// ---- PackCharts ----------------------------------------------------------------------------------------

HRESULT PackCharts(ChartList& toPack, int mapSize, float areaPerMap, int padding, float* texelArea,
                   PackReport* report, int maxShrinkPasses, bool thorough) {
  PackReport local;
  PackReport& out = report ? *report : local;
  out = PackReport();
  if (mapSize <= 0) {
    out.message = "Pack: the lightmap size is " + std::to_string(mapSize);
    return E_FAIL;
  }
  const float e = static_cast<float>(1.0 / mapSize) * static_cast<float>(padding);
  double f = areaPerMap > 0.0f ? std::sqrt(1.0f / areaPerMap) * 2.5f : 1.0;
  std::printf("Packing...\n");
  double sum = 0.0;
  float longest = 0.0f;
  for (const auto& chart : toPack) {
    sum += chart->m_fArea;
    if (!chart->m_bInCorner) longest = std::max(longest, chart->m_fMaxSide);
  }
  std::stable_sort(toPack.begin(), toPack.end(), MaxSideCompareFunctor());

  const double bound = CellAreaBound(toPack, mapSize, e);
  if (bound < 0.0) {
    out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) +
                  ": the padding alone fills the map; use a larger lightmap or fewer objects per lightmap";
    std::printf("%s\n", out.message.c_str());
    return E_FAIL;
  }
  f = std::min({f, bound, ExtentBound(toPack, mapSize, e)});
  std::printf("Packing..");
  if (!(f > kSmallestScale)) {
    out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) + ": no scale to start from";
    std::printf("%s\n", out.message.c_str());
    return E_FAIL;
  }

  const double start = f;
  Passes passes(toPack, mapSize, e, sum, false);
  double failed = 0.0;  // the smallest scale known not to fit
  bool fitted = false;
  for (int pass = 0; pass < maxShrinkPasses; ++pass) {
    const PassResult result = passes.Run(f);
    if (result.fitted) {
      passes.Keep(f);
      fitted = true;
      break;
    }
    failed = f;
    f *= ShrinkFactor(result.unplacedArea, sum);
    // Charts smaller than a quarter texel bake nothing useful.
    if (!(f > kSmallestScale) || !(f * longest >= 0.25 / mapSize)) break;
  }
  out.passes = passes.PassCount();
  if (!fitted) {
    if (f > kSmallestScale && f * longest >= 0.25 / mapSize) {
      out.retryAreaPerMap = static_cast<float>(6.25 / (f * f));
      out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) + " found no fit in " +
                    std::to_string(out.passes) + " passes; retry with an area per lightmap of " +
                    std::to_string(out.retryAreaPerMap);
    } else {
      out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) +
                    " do not fit even at a quarter texel each; use a larger lightmap or fewer objects per lightmap";
    }
    std::printf("%s\n", out.message.c_str());
    return E_FAIL;
  }
  // Raise the scale toward the last failure while passes find room.
  for (int pass = 0; failed > 0.0 && pass < kRaisePasses; ++pass) {
    const double mid = std::sqrt(passes.BestScale() * failed);
    if (passes.Run(mid).fitted) passes.Keep(mid);
    else failed = mid;
  }
  out.passes = passes.PassCount();
  out.fitted = true;
  out.scale = passes.BestScale();
  // The tree's cuts fix the free space early: where it did not fit at the
  // starting scale, the free rectangles (which fill more of the map with
  // many charts of mixed sizes) search between its scale and the start.
  // The footprint search below starts from the tree's scale either way.
  const double treeScale = out.scale;
  const std::vector<Placement>* rectPlaces = &passes.Best();
  Passes wider(toPack, mapSize, e, sum, true);
  if (failed > 0.0 && toPack.size() <= kFreeRectCharts) {
    double lo = treeScale, hi = std::min(start, treeScale * kFreeRectGain);
    for (int pass = 0; pass < kFreeRectPasses && hi > lo * 1.001; ++pass) {
      const double mid = std::sqrt(lo * hi);
      if (wider.Run(mid).fitted) {
        wider.Keep(mid);
        lo = mid;
      } else {
        hi = mid;
      }
    }
    if (wider.BestScale() > treeScale) {
      out.scale = wider.BestScale();
      rectPlaces = &wider.Best();
    }
    out.passes += wider.PassCount();
  }

  // Ragged charts (curved surfaces) leave much of their rectangles empty:
  // packed by their footprints they interlock, at a larger scale.
  HRESULT written = 0;
  std::vector<RasterPlace> footprints;
  const bool ragged = BoxFill(toPack) < kFootprintBelowFill;
  // A pack that fitted at the starting scale keeps it (the texel area the
  // plan gives); only ragged charts are raised above it.
  const double raster = ragged || (thorough && failed > 0.0 && toPack.size() <= kFootprintCharts)
                            ? RasterScale(toPack, mapSize, padding, treeScale, sum, footprints, kRasterBudget,
                                          ragged ? kRasterPasses : kBoxRasterPasses)
                            : 0.0;
  if (raster > out.scale) {
    out.scale = raster;
    written = WriteRaster(toPack, footprints, out.scale, mapSize);
  } else {
    written = WriteBack(toPack, *rectPlaces, out.scale, e, mapSize);
  }
  if (written != 0) return written;
  if (texelArea) *texelArea = static_cast<float>((1.0 / (static_cast<double>(mapSize) * mapSize)) / (out.scale * out.scale));
  return 0;
}

bool DestCompareFunctor::operator()(const ref_pointer<SGRenderableInstance>& a,
                                    const ref_pointer<SGRenderableInstance>& b) const {
  return a && b && a->EstArea() > b->EstArea();
}
