#include "render/water/WaterSurface.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "render/water/FFTHeightmap.h"
#include "render/water/PerlinNoiseHeightmap.h"
#include "scenegraph/materials/TextureHelpers.h"

namespace {
// Two numbers differ unless equal or both not a number (a record holding a
// NaN would otherwise differ from its own copy, and every time step would
// build its surfaces again).
bool Differs(float a, float b) { return a != b && !(std::isnan(a) && std::isnan(b)); }
}  // namespace

bool WaterGenParam::operator!=(const WaterGenParam& o) const {
  return m_Enabled != o.m_Enabled || m_Size != o.m_Size || Differs(m_Persistence, o.m_Persistence) ||
         m_Octaves != o.m_Octaves || m_Frequency != o.m_Frequency || Differs(m_Amplitude, o.m_Amplitude) ||
         m_NormalMode != o.m_NormalMode || m_HeightMode != o.m_HeightMode || Differs(m_Wind.x, o.m_Wind.x) ||
         Differs(m_Wind.y, o.m_Wind.y) || m_Exponent != o.m_Exponent;
}

namespace WATER_ENGINE {

namespace {
constexpr uint32_t kGLRGB = 0x1907;
constexpr uint32_t kGLRGB8 = 0x8051;
constexpr uint32_t kGLUnsignedByte = 0x1401;
}  // namespace

// ---- normal map ------------------------------------------------------------------

cNormalmapFDRaw::cNormalmapFDRaw() : m_Texture(new SGTextureImage(false)) {
  std::string name;
  GenWaterTextureName(name);
  m_Texture->SetName(name);
  m_Texture->SetNoCompress(true);
  m_Texture->SetNoMipMapGen(true);
}

int cNormalmapFDRaw::Bind(iHeightmap* map) {
  if (!map) return 0;
  m_pHeightmap = map;
  m_nSize = map->GetSize();
  if (m_nSize == -1) return 0;
  TextureMap* pixels = m_Texture ? m_Texture->GetTextureMap() : nullptr;
  if (!pixels) return 0;
  pixels->ClearDataInMemAndDisk();
  return pixels->Alloc(m_nSize, m_nSize, kGLRGB8, kGLRGB, kGLUnsignedByte, 3, nullptr) == 0 ? 1 : 0;
}

int cNormalmapFDRaw::Update() {
  if (!m_pHeightmap || (m_nMode == 1 && !m_Texture)) return 0;
  const float* h = m_pHeightmap->GetHeights();
  if (!h || !m_Texture || !m_Texture->GetTextureMap()) return 0;
  const int n = m_pHeightmap->GetSize();
  TextureMap& map = *m_Texture->GetTextureMap();
  if (n <= 0 || map.Width() != n || map.Height() != n) return 0;
  const float sigma = m_fScale;
  const bool central = m_nMode == 1;
  {
    TextureMap::TexelView view(map, true);
    if (!view.IsValid()) return 0;
    auto H = [h, n](int i, int j) {
      i = (i % n + n) % n;
      j = (j % n + n) % n;
      return h[static_cast<size_t>(i) * n + j];
    };
#pragma omp parallel for schedule(static) if (n >= kParallelSide)
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        float dx, dy;
        if (central) {
          dx = sigma * (2 * H(i, j + 1) + H(i + 1, j + 1) + H(i - 1, j + 1)) / 4 -
               sigma * (2 * H(i, j - 1) + H(i + 1, j - 1) + H(i - 1, j - 1)) / 4;
          dy = sigma * (2 * H(i + 1, j) + H(i + 1, j + 1) + H(i + 1, j - 1)) / 4 -
               sigma * (2 * H(i - 1, j) + H(i - 1, j - 1) + H(i - 1, j + 1)) / 4;
        } else {
          dx = sigma * H(i, j + 1) - sigma * H(i, j);
          dy = sigma * H(i + 1, j) - sigma * H(i, j);
        }
        // A scale too large for a float leaves the slope flat rather than
        // not a number.
        if (!std::isfinite(dx)) dx = 0.0f;
        if (!std::isfinite(dy)) dy = 0.0f;
        const float l = std::sqrt(dx * dx + dy * dy + 1.0f);
        view.Set(i, j, PixelFloat((-dx / l + 1) / 2, (-dy / l + 1) / 2, (1 / l + 1) / 2, 1.0f));
      }
    }
  }
  m_Texture->InvalidatePreview();
  m_Texture->UpdateGLObject();
  return 1;
}

// ---- surface ---------------------------------------------------------------------

void CWaterSurface::Generate(const WaterGenParam& param) {
  m_Param = param;
  if (param.m_HeightMode == WATER_HEIGHT_VALUE_NOISE) {
    ref_pointer<cPerlinNoiseHeightmap> map = new cPerlinNoiseHeightmap;
    map->Generate(param.m_Size, param.m_Persistence, param.m_Octaves, param.m_Frequency);
    m_Heightmap = map.get();
  } else if (param.m_HeightMode == WATER_HEIGHT_FFT) {
    ref_pointer<cFFTHeightmap> map = new cFFTHeightmap;
    // In float: twice the largest int does not fit an int.
    map->SetExponent(2.0f * static_cast<float>(param.m_Exponent));
    const float wind[2] = {param.m_Wind.x, param.m_Wind.y};
    map->Init(param.m_Size, static_cast<int>(param.m_Frequency * 0.3), wind, param.m_Amplitude);
    m_Heightmap = map.get();
  }
  ref_pointer<cNormalmapFDRaw> normals = new cNormalmapFDRaw;
  normals->Bind(m_Heightmap.get());
  normals->SetMode(param.m_NormalMode);
  normals->SetScale(param.m_Amplitude);
  // The map shows the new heights at once (a water material drawn before
  // the next update would sample an empty map).
  normals->Update();
  m_Normalmap = normals.get();
}

void CWaterSurface::Update(float time) {
  if (m_Heightmap) m_Heightmap->Update(time);
  if (m_Normalmap) m_Normalmap->Update();
}

// ---- manager ---------------------------------------------------------------------

void CWaterSurfaceMan::AddSurface(CWaterSurface* surface) {
  if (!surface) return;
  auto same = [surface](const ref_pointer<CWaterSurface>& s) { return s.get() == surface; };
  if (std::none_of(m_Surfaces.begin(), m_Surfaces.end(), same)) m_Surfaces.push_back(surface);
}

void CWaterSurfaceMan::Update(float time, const VERTEX3D& wind) {
  const float c = std::sqrt(wind.x * wind.x + wind.y * wind.y);
  m_Param.m_Wind = c > 0.0f ? VERTEX2D(wind.x / c, wind.y / c) : VERTEX2D(wind.x, wind.y);
  for (const ref_pointer<CWaterSurface>& surface : m_Surfaces) {
    if (surface->GetParam() != m_Param) surface->Generate(WaterGenParam(m_Param));
    iHeightmap* heights = surface->GetHeightmap();
    iNormalmap* normals = surface->GetNormalmap();
    if (!heights || !normals) continue;
    heights->Update(time);
    normals->Update();
  }
}

CWaterSurface* CWaterSurfaceMan::FindNearestSurface(const VERTEX3D& point) const {
  CWaterSurface* nearest = nullptr;
  float best = 0.0f;
  for (const ref_pointer<CWaterSurface>& surface : m_Surfaces) {
    const VERTEX3D d = surface->GetPosition() - point;
    const float distance = std::sqrt(d * d);
    if (!nearest || distance < best) {
      nearest = surface.get();
      best = distance;
    }
  }
  return nearest;
}

SGTextureImage* CWaterSurfaceMan::GetWaterTexture() {
  if (m_Surfaces.empty()) {
    ref_pointer<CWaterSurface> surface = new CWaterSurface;
    surface->Generate(WaterGenParam(m_Param));
    AddSurface(surface.get());
  }
  CWaterSurface* nearest = FindNearestSurface(VERTEX3D(0, 0, 0));
  iNormalmap* normals = nearest ? nearest->GetNormalmap() : nullptr;
  return normals ? normals->GetTexture() : nullptr;
}

}  // namespace WATER_ENGINE
