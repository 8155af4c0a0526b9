// The per-texel bake input of a lightmapped model: positions and normals,
// texel areas, diffuse colour, opacity and emission, rasterised into a
// lightmap record by the model's UVs.
//
// Sections: gathering the triangles; FillPosNM; buildPerPixelData; the
// material fills.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>
#include <utility>

#include "foundation/math/MathHelpers.h"
#include "foundation/system/Timer.h"
#include "lightmap/LightMapInfo.h"
#include "lightmap/data/LMDataSet.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/data/TexelView.h"
#include "lightmap/input/TexelRaster.h"

using LightMapData::CParallelScope;
using LightMapData::CTexelView;
using LightMapRaster::Triangle;

namespace {

const char kUVFailure[] = "buildPerPixelData::获得纹理坐标错误\n";
const char kNotInited[] = "FillPosNM()!info.m_bInited";

// ---- gathering the triangles ------------------------------------------------------------

// The model's triangles [first, end) (clamped to its count) with their UVs
// and texel ranges, in index order; all of them by default. A triangle whose
// UVs cannot be read is left out and the walk goes on; the first such code
// goes to *failure when given (the message is printed once).
std::vector<Triangle> GatherTriangles(LightMapedModel& model, int width, int height, HRESULT* failure, int first = 0,
                                      int end = INT_MAX) {
  std::vector<Triangle> tris;
  const int count = std::min(model.getTriangleCount(), end);
  first = std::max(first, 0);
  tris.reserve(count > first ? static_cast<size_t>(count - first) : 0);
  for (int t = first; t < count; ++t) {
    Triangle tri;
    tri.index = t;
    const HRESULT r = model.getTriangleUV(t, &tri.uv[0], &tri.uv[1], &tri.uv[2]);
    if (r != S_OK) {
      if (failure != nullptr && *failure == 0) {
        std::printf("%s", kUVFailure);
        *failure = r;
      }
      continue;
    }
    if (LightMapRaster::SetRange(tri, width, height)) tris.push_back(tri);
  }
  return tris;
}

template <class Set>
auto ViewOf(CLightMapInfo& info, int band) {
  auto* set = dynamic_cast<Set*>(info.GetOrCreateBand(band));
  using Element = typename Set::Element;
  if (set == nullptr) return CTexelView<Element>();
  set->SetModify(true);
  return set->Lock();
}

// Local corners and world corner normals of each gathered triangle. A
// triangle whose corners have no normal (geometry without normals) takes
// its world face normal at every corner.
struct TriangleGeometry {
  VERTEX3D corner[3];
  VERTEX3D normal[3];
};

// The unit normal of the triangle's world winding; (0, 0, 0) when degenerate.
VERTEX3D WorldFaceNormal(LightMapedModel& model, const VERTEX3D (&corner)[3]) {
  VERTEX3D w[3];
  for (int k = 0; k < 3; ++k) model.localToWorld(&corner[k], &w[k]);
  VERTEX3D face = (w[1] - w[0]) ^ (w[2] - w[0]);
  const float length = face.length();
  return length > 0.0f && std::isfinite(length) ? face / length : VERTEX3D(0, 0, 0);
}

std::vector<TriangleGeometry> GatherGeometry(LightMapedModel& model, const std::vector<Triangle>& tris) {
  std::vector<TriangleGeometry> out(tris.size());
  for (size_t i = 0; i < tris.size(); ++i) {
    const int t = tris[i].index;
    TriangleGeometry& g = out[i];
    const VERTEX3D origin(0, 0, 0);
    g.corner[0] = g.corner[1] = g.corner[2] = origin;
    model.getTriangleVertex(t, &g.corner[0], &g.corner[1], &g.corner[2]);
    bool complete = true;
    for (int k = 0; k < 3; ++k) {
      VERTEX3D n;
      complete = complete && model.getVertexNormal(3 * t + k, &n) == S_OK;
      if (complete) model.localToWorldDir(&n, &g.normal[k]);
    }
    if (!complete) g.normal[0] = g.normal[1] = g.normal[2] = WorldFaceNormal(model, g.corner);
  }
  return out;
}

// The world transform of a scene model whose matrix is affine (last column
// 0, 0, 0, 1) for the texel loop, without the virtual call and the divide:
// it sums the products in the order of Matrixd::preMult, whose w is then
// exactly 1 for a finite point, so the result is the same to the bit.
// Other models and points that are not finite take localToWorld.
class WorldPoint {
 public:
  explicit WorldPoint(LightMapedModel& model) : m_model(model) {
    const auto* scene = dynamic_cast<const LightMapedModel_RavelSG*>(&model);
    if (scene == nullptr) return;
    const MATH_LIB::Matrixd& m = scene->GetWorldMatrix();
    if (m(0, 3) != 0.0f || m(1, 3) != 0.0f || m(2, 3) != 0.0f || m(3, 3) != 1.0f) return;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col) m_row[row][col] = m(row, col);
    m_bAffine = true;
  }
  VERTEX3D operator()(const VERTEX3D& v) const {
    if (!m_bAffine || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      VERTEX3D out;
      m_model.localToWorld(&v, &out);
      return out;
    }
    return VERTEX3D(v.x * m_row[0][0] + v.y * m_row[1][0] + v.z * m_row[2][0] + m_row[3][0],
                    v.x * m_row[0][1] + v.y * m_row[1][1] + v.z * m_row[2][1] + m_row[3][1],
                    v.x * m_row[0][2] + v.y * m_row[1][2] + v.z * m_row[2][2] + m_row[3][2]);
  }

 private:
  LightMapedModel& m_model;
  bool m_bAffine = false;
  float m_row[4][3] = {};
};

// Pins what the models' samplers read. A scene model pins its material's
// textures and the lightmaps of every instance of its geometry, so models
// of one geometry and material pin the same textures: they are pinned once
// (a chair placed ten thousand times would otherwise walk its ten thousand
// bake records ten thousand times).
void PinTexturesOnce(const std::vector<LightMapedModel*>& models, int mask, LightMapedModel::LockerList& lockers) {
  std::set<std::pair<const void*, const void*>> pinned;
  for (LightMapedModel* model : models) {
    const auto* scene = dynamic_cast<const LightMapedModel_RavelSG*>(model);
    if (scene && scene->GetGeometry() &&
        !pinned.emplace(scene->GetGeometry(), scene->GetMaterial()).second)
      continue;
    model->lockTextures(mask, &lockers);
  }
}

}  // namespace

// ---- FillPosNM ------------------------------------------------------------------------------------

long LightMapedModel::FillPosNM(CLightMapInfo& info, bool withSelfIllum) {
  return FillPosNMAll({this}, info, withSelfIllum);
}

long LightMapedModel::FillPosNMAll(const std::vector<LightMapedModel*>& models, CLightMapInfo& info,
                                   bool withSelfIllum) {
  if (!info.m_bInited) {
    std::printf("%s", kNotInited);
    return 0;
  }
  const int width = info.m_nWidth, height = info.m_nHeight;
  LockerList lockers;
  PinTexturesOnce(models, withSelfIllum ? 10 : 2, lockers);
  for (LightMapedModel* model : models) {
    model->m_nMapHeight = height;
    model->m_nMapWidth = width;
  }
  const auto normals = ViewOf<LightMapData::CLMDataSetNormal>(info, 8);
  const auto positions = ViewOf<LightMapData::CLMDataSetPosition>(info, 4);
  const auto alpha = ViewOf<LightMapData::CLMDataSetFloat_BYTE>(info, 64);
  const auto colour = withSelfIllum ? ViewOf<LightMapData::CLMDataSetColor>(info, 1) : CTexelView<PixelFloat_RGBLogLuv>();
  info.LockBands(lockers, -1);
  const CTexelView<signed char> states = info.m_pPixelState ? info.m_pPixelState->Lock() : CTexelView<signed char>();
  if (!states || !positions || !normals || !alpha) return 0;
  info.m_pPixelState->SetModify(true);

  // The triangles of all models in model order, their inputs read here so
  // that the workers only read.
  std::vector<Triangle> tris;
  std::vector<TriangleGeometry> geometry;
  for (size_t m = 0; m < models.size(); ++m) {
    std::vector<Triangle> own = GatherTriangles(*models[m], width, height, nullptr);
    const std::vector<TriangleGeometry> ownGeometry = GatherGeometry(*models[m], own);
    for (Triangle& t : own) t.model = static_cast<int>(m);
    tris.insert(tris.end(), own.begin(), own.end());
    geometry.insert(geometry.end(), ownGeometry.begin(), ownGeometry.end());
  }
  std::vector<WorldPoint> toWorld;
  toWorld.reserve(models.size());
  for (LightMapedModel* model : models) toWorld.emplace_back(*model);
  long long hits = 0;
  {
    CParallelScope region;
    hits = LightMapRaster::ForEachCoveredTexel(tris, width, height, true, [&](int i, int r, int c, const VERTEX3D& w) {
      LightMapedModel& model = *models[tris[i].model];
      const TriangleGeometry& g = geometry[i];
      states.At(r, c) = LightMapPixel::kWaiting;
      const VERTEX3D local = g.corner[0] * w.x + g.corner[1] * w.y + g.corner[2] * w.z;
      const VERTEX3D position = toWorld[tris[i].model](local);
      positions.At(r, c) = position;
      if (!std::isfinite(position.x)) std::printf("%f,%f,%f ", position.x, position.y, position.z);
      VERTEX3D n = g.normal[0] * w.x + g.normal[1] * w.y + g.normal[2] * w.z;
      if (!std::isfinite(n.x)) std::printf("%f,%f,%f ", n.x, n.y, n.z);
      const float length = n.length();
      if (length > 0.0f) n /= length;
      // Made in place: a copy of the three bytes would be read back at once
      // after they were written one by one.
      new (&normals.At(r, c)) VERTEX3D_SignedChar(n);
      FloatByte a;
      a.b = 255;
      model.sampleAlpha(tris[i].index, &w, &a.b);
      alpha.At(r, c) = a;
      if (colour) {
        PixelFloat e;
        model.sampleSelfIllum(tris[i].index, &w, &e);
        colour.At(r, c) = PixelFloat_RGBLogLuv(e);
      }
      return true;
    });
  }
  info.m_nTexelCount += static_cast<int>(hits);
  return 0;
}

// ---- buildPerPixelData -------------------------------------------------------------------------------

long LightMapedModel::buildPerPixelData(CLightMapInfo& info, LightMapData::CLMDataSetFloat& texelArea,
                                        double* totalArea) {
  *totalArea = 0.0;
  return buildPerPixelDataPart(info, texelArea, 0, getTriangleCount(), totalArea);
}

long LightMapedModel::buildPerPixelDataPart(CLightMapInfo& info, LightMapData::CLMDataSetFloat& texelArea,
                                            int firstTriangle, int endTriangle, double* totalArea) {
  LockerList lockers;
  info.LockBands(lockers, -1);
  const CTexelView<float> area = texelArea.Lock();
  texelArea.SetModify(true);
  HRESULT failure = 0;
  const int width = std::min(m_nMapWidth, area.Width()), height = std::min(m_nMapHeight, area.Height());
  const int end = std::min(getTriangleCount(), endTriangle);
  for (int t = std::max(firstTriangle, 0); t < end; ++t) {
    Triangle tri;
    tri.index = t;
    const HRESULT r = getTriangleUV(t, &tri.uv[0], &tri.uv[1], &tri.uv[2]);
    if (r != S_OK) {
      // Only this triangle is lost; the failure is reported at the end.
      if (failure == 0) std::printf("%s", kUVFailure);
      failure = r;
      continue;
    }
    VERTEX3D c[3], w[3];
    if (getTriangleVertex(t, &c[0], &c[1], &c[2]) != S_OK) continue;
    for (int k = 0; k < 3; ++k) localToWorld(&c[k], &w[k]);
    const float worldArea = ComputeAreaForTriangle(w[0], w[1], w[2]);
    *totalArea += worldArea;
    if (!LightMapRaster::SetRange(tri, width, height)) continue;
    const long long count =
        LightMapRaster::ForEachTexelOf(tri, width, height, 0, height, [](int, int, const VERTEX3D&) { return true; });
    if (count <= 0) continue;
    const float share = static_cast<float>(worldArea / count);
    LightMapRaster::ForEachTexelOf(tri, width, height, 0, height, [&](int row, int col, const VERTEX3D&) {
      area.At(row, col) = share;
      return true;
    });
  }
  return failure;
}

// ---- the material fills ---------------------------------------------------------------------------------

namespace {

// Runs texel(model triangle, row, col, weights) in parallel over every
// covered texel (state not 0) inside a triangle of the model (of its
// triangles [first, end) when given); a triangle whose UVs cannot be read
// is skipped and the first such code returned.
template <class Texel>
HRESULT FillCovered(LightMapedModel& model, CLightMapInfo& info, const CTexelView<signed char>& states, Texel&& texel,
                    int first = 0, int end = INT_MAX) {
  HRESULT failure = 0;
  const std::vector<Triangle> tris = GatherTriangles(model, info.m_nWidth, info.m_nHeight, &failure, first, end);
  CParallelScope region;
  LightMapRaster::ForEachCoveredTexel(tris, info.m_nWidth, info.m_nHeight, true,
                                      [&](int i, int r, int c, const VERTEX3D& w) {
                                        if (states.At(r, c) == LightMapPixel::kUncovered) return false;
                                        texel(tris[i].index, r, c, w);
                                        return true;
                                      });
  return failure;
}

CTexelView<signed char> StatesOf(CLightMapInfo& info) {
  return info.m_pPixelState ? info.m_pPixelState->Lock() : CTexelView<signed char>();
}

}  // namespace

long LightMapedModel::FillDiffuseCo(CLightMapInfo& info, LightMapData::CLMDataSetColor& colour) {
  CTimeCounter timer("FillDiffuseCo");
  return FillDiffuseCoPart(info, colour, 0, getTriangleCount());
}

long LightMapedModel::FillDiffuseCoPart(CLightMapInfo& info, LightMapData::CLMDataSetColor& colour, int firstTriangle,
                                        int endTriangle) {
  if (!info.m_bInited) {
    std::printf("%s", kNotInited);
    return 0;
  }
  LockerList lockers;
  info.LockBands(lockers, -1);
  lockTextures(2, &lockers);
  const CTexelView<signed char> states = StatesOf(info);
  const CTexelView<PixelFloat_RGBLogLuv> out = colour.Lock();
  if (!states || !out || out.Width() < info.m_nWidth || out.Height() < info.m_nHeight) return 0;
  info.m_pPixelState->SetModify(true);
  colour.SetModify(true);
  return FillCovered(*this, info, states, [&](int t, int r, int c, const VERTEX3D& w) {
    states.At(r, c) = LightMapPixel::kWaiting;
    PixelFloat d;
    sampleDiffuse(t, &w, &d);
    out.At(r, c) = PixelFloat_RGBLogLuv(d);
  }, firstTriangle, endTriangle);
}

namespace {

// Opacity of one model into band 64; its textures are pinned by the caller.
long FillAlphaPinned(LightMapedModel& model, CLightMapInfo& info) {
  model.m_nMapHeight = info.m_nHeight;
  model.m_nMapWidth = info.m_nWidth;
  const auto alpha = ViewOf<LightMapData::CLMDataSetFloat_BYTE>(info, 64);
  LightMapedModel::LockerList lockers;
  info.LockBands(lockers, -1);
  const CTexelView<signed char> states = StatesOf(info);
  if (!states || !alpha) return 0;
  return FillCovered(model, info, states, [&](int t, int r, int c, const VERTEX3D& w) {
    FloatByte a;
    a.b = 255;
    model.sampleAlpha(t, &w, &a.b);
    alpha.At(r, c) = a;
  });
}

// Emission of one model into band 1; its textures are pinned by the caller.
long FillSelfIllumPinned(LightMapedModel& model, CLightMapInfo& info) {
  const auto colour = ViewOf<LightMapData::CLMDataSetColor>(info, 1);
  LightMapedModel::LockerList lockers;
  info.LockBands(lockers, -1);
  const CTexelView<signed char> states = StatesOf(info);
  if (!states || !colour) return 0;
  info.m_pPixelState->SetModify(true);
  return FillCovered(model, info, states, [&](int t, int r, int c, const VERTEX3D& w) {
    states.At(r, c) = LightMapPixel::kWaiting;
    PixelFloat e;
    model.sampleSelfIllum(t, &w, &e);
    colour.At(r, c) = PixelFloat_RGBLogLuv(e);
  });
}

template <class Fill>
long FillEveryModel(const std::vector<LightMapedModel*>& models, CLightMapInfo& info, int textures, Fill fill) {
  if (!info.m_bInited) {
    std::printf("%s", kNotInited);
    return 0;
  }
  LightMapedModel::LockerList lockers;
  PinTexturesOnce(models, textures, lockers);
  long result = 0;
  for (LightMapedModel* model : models)
    if (const long r = fill(*model, info); r != 0 && result == 0) result = r;
  return result;
}

}  // namespace

long LightMapedModel::FillAlpha(CLightMapInfo& info) {
  CTimeCounter timer("FillAlpha");
  return FillAlphaAll({this}, info);
}

long LightMapedModel::FillSelfIllum(CLightMapInfo& info) { return FillSelfIllumAll({this}, info); }

long LightMapedModel::FillAlphaAll(const std::vector<LightMapedModel*>& models, CLightMapInfo& info) {
  return FillEveryModel(models, info, 2, FillAlphaPinned);
}

long LightMapedModel::FillSelfIllumAll(const std::vector<LightMapedModel*>& models, CLightMapInfo& info) {
  return FillEveryModel(models, info, 8, FillSelfIllumPinned);
}
