// Sections: loading; building the distribution; lookup; cube map; drawing.

#include "objects/ies/IesLuminaire.h"

#include "objects/ies/IesSummary.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "objects/cubemap/CubeMap.h"
#include "objects/ies/IesFile.h"
#include "platform/Random.h"

namespace {

constexpr float kDegrees = 57.29577951308232f;
constexpr float kAngleTolerance = 0.01f;  // degrees, as the file's angles are written

struct Slot {
  float angle;
  int row;  // the file row it shows
};

// Into [0, 360).
float Circle(float angle) {
  angle = std::fmod(angle, 360.0f);
  if (angle < 0.0f) angle += 360.0f;
  if (angle >= 360.0f - kAngleTolerance) angle = 0.0f;
  return angle;
}

// A random offset in [-range, range) in steps of range / 1000.
float Jitter(float range) { return range * static_cast<float>(NextRand() % 2000 - 1000) * 0.001f; }

}  // namespace

// ---- loading ------------------------------------------------------------------------

void IesLuminaire::Clear() {
  m_Vertical.clear();
  m_nVertical = 0;
  m_SlotAngles.clear();
  m_nSlots = 0;
  m_Rows.clear();
  m_fPeak = 0.0f;
}

bool IesLuminaire::LoadFromFile(const std::string& path) {
  Clear();
  m_Path = path;
  m_LastError.clear();
  IesFileData data;
  if (!ReadIesFile(path, data, &m_LastError)) return false;
  IesPhotometrics summary;
  PrintIesSummary(ComputePhotometrics(data, summary), data, summary);
  BuildDistribution(data.verticalAngles, static_cast<int>(data.verticalAngles.size()), data.horizontalAngles,
                    static_cast<int>(data.horizontalAngles.size()), data.candela);
  return true;
}

// ---- building the distribution -------------------------------------------------------

bool IesLuminaire::PlaceSlots(const std::vector<float>& h, const std::vector<Row>& rows) {
  const size_t n = h.size();
  std::vector<Slot> slots;
  auto place = [&slots](float angle, size_t row) { slots.push_back({Circle(angle), static_cast<int>(row)}); };
  if (n == 1) {
    // Rotational symmetry.
    for (int j = 0; j < 24; ++j) place(j * 15.0f, 0);
  } else {
    const float first = h[0], last = h[n - 1], lastStep = h[n - 1] - h[n - 2];
    if (first <= kAngleTolerance && last >= 360.0f - kAngleTolerance - lastStep) {
      std::cerr << "PAS DE RECONSTRUCTION" << std::endl;
      for (size_t j = 0; j < n; ++j)
        if (h[j] < 360.0f - kAngleTolerance) place(h[j], j);
    } else if (first <= kAngleTolerance && last <= 90.0f + kAngleTolerance) {
      // Quadrant symmetry: mirrored about the 0-180 and the 90-270 planes.
      for (size_t j = 0; j < n; ++j) place(h[j], j);
      for (size_t j = 0; j < n; ++j) {
        place(180.0f - h[j], j);
        place(180.0f + h[j], j);
        place(360.0f - h[j], j);
      }
    } else if (first <= kAngleTolerance && std::fabs(last - 180.0f) <= kAngleTolerance) {
      // Symmetric about the 0-180 plane.
      for (size_t j = 0; j < n; ++j) place(h[j], j);
      for (size_t j = 0; j < n; ++j) place(360.0f - h[j], j);
    } else if (first <= kAngleTolerance) {
      std::cerr << "Angle min-max (1): " << first << " , " << last << std::endl;
      return false;
    } else if (first <= 90.0f + kAngleTolerance && last <= 270.0f + kAngleTolerance) {
      // Symmetric about the 90-270 plane.
      std::cerr << "Angle min-max (2) : " << first << " , " << last << std::endl;
      for (size_t j = 0; j < n; ++j) place(h[j], j);
      for (size_t j = 0; j < n; ++j) place(180.0f - h[j], j);
    } else if (first <= 90.0f + kAngleTolerance) {
      return false;
    } else {
      std::cerr << "Angle min-max (3) : " << first << " , " << last << std::endl;
      return false;
    }
  }
  // The file's own angles were placed first: they win over their mirrors.
  std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.angle < b.angle; });
  auto same = [](const Slot& a, const Slot& b) { return b.angle - a.angle <= kAngleTolerance; };
  slots.erase(std::unique(slots.begin(), slots.end(), same), slots.end());
  for (const Slot& slot : slots) {
    m_SlotAngles.push_back(slot.angle);
    m_Rows.push_back(rows[slot.row]);
  }
  return true;
}

void IesLuminaire::BuildDistribution(const std::vector<float>& vertical, int verticalCount,
                                     const std::vector<float>& horizontal, int horizontalCount,
                                     const std::vector<Row>& rows) {
  Clear();
  const size_t nV = std::min<size_t>(std::max(verticalCount, 0), vertical.size());
  const size_t nH = std::min<size_t>({size_t(std::max(horizontalCount, 0)), horizontal.size(), rows.size()});
  if (nV == 0 || nH == 0) return;
  for (size_t j = 0; j < nH; ++j)
    if (rows[j].size() < nV) return;
  m_Vertical.assign(vertical.begin(), vertical.begin() + nV);
  m_nVertical = static_cast<int>(nV);
  std::vector<Row> fileRows(rows.begin(), rows.begin() + nH);
  for (Row& row : fileRows) row.resize(nV);
  if (!PlaceSlots(std::vector<float>(horizontal.begin(), horizontal.begin() + nH), fileRows)) {
    // A layout that is not read: no slots, a dark light.
    m_SlotAngles.clear();
    m_Rows.clear();
    return;
  }
  m_nSlots = static_cast<int>(m_SlotAngles.size());
  for (const Row& row : m_Rows)
    for (float v : row) m_fPeak = std::max(m_fPeak, v);
  // A peak of 0 leaves a dark light, not a division by zero.
  for (Row& row : m_Rows)
    for (float& v : row) v = m_fPeak > 0.0f ? v / m_fPeak : 0.0f;
}

namespace {

// Finite and not descending.
bool Ascending(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i]) || (i > 0 && values[i] < values[i - 1])) return false;
  return true;
}

// Why the stored distribution does not hold together, or null.
const char* StoredDistributionFault(const std::vector<float>& vertical, int verticalCount,
                                    const std::vector<float>& slots, int slotCount, float peak,
                                    const std::vector<IesLuminaire::Row>& rows) {
  if (verticalCount < 0 || static_cast<size_t>(verticalCount) != vertical.size()) return "vertical count";
  if (slotCount < 0 || static_cast<size_t>(slotCount) != slots.size()) return "horizontal count";
  if (rows.size() != slots.size()) return "row count";
  if (!Ascending(vertical)) return "vertical angles";
  if (!Ascending(slots) || (!slots.empty() && (slots.front() < 0.0f || slots.back() >= 360.0f)))
    return "horizontal angles";
  if (!std::isfinite(peak) || peak < 0.0f) return "peak candela";
  for (const IesLuminaire::Row& row : rows) {
    if (row.size() != vertical.size()) return "row length";
    for (float v : row)
      if (!std::isfinite(v)) return "candela values";
  }
  return nullptr;
}

}  // namespace

bool IesLuminaire::SetStoredDistribution(const std::string& path, const std::vector<float>& vertical,
                                         int verticalCount, const std::vector<float>& slotAngles, int slotCount,
                                         float peak, const std::vector<Row>& rows) {
  Clear();
  m_Path = path;
  m_LastError.clear();
  if (const char* fault = StoredDistributionFault(vertical, verticalCount, slotAngles, slotCount, peak, rows)) {
    m_LastError = "stored IES distribution of \"" + path + "\": bad " + fault;
    return false;
  }
  m_Vertical = vertical;
  m_nVertical = verticalCount;
  m_SlotAngles = slotAngles;
  m_nSlots = slotCount;
  m_Rows = rows;
  m_fPeak = peak;
  return true;
}

// ---- lookup ------------------------------------------------------------------------------

float IesLuminaire::GetIntensity(VERTEX3D d, float verticalJitter, float horizontalJitter) const {
  float vertical = std::atan2(std::sqrt(d.x * d.x + d.y * d.y), -d.z) * kDegrees;
  float horizontal = std::atan2(d.y, d.x) * kDegrees;
  if (verticalJitter > 0.0f || horizontalJitter > 0.0f) {
    vertical = std::clamp(vertical + Jitter(verticalJitter * 180.0f), 0.0f, 180.0f);
    horizontal += Jitter(horizontalJitter * 180.0f);
  }
  return GetIntensityAt(vertical, horizontal);
}

float IesLuminaire::GetIntensityAt(float a, float b) const {
  if (m_Vertical.empty() || m_SlotAngles.empty() || !std::isfinite(a) || !std::isfinite(b)) return 0.0f;
  // Vertical bracket.
  size_t lo = 0, hi = 0;
  float fv = 0.0f;
  const size_t nV = m_Vertical.size();
  if (a < m_Vertical[0]) return 0.0f;
  if (nV > 1) {
    if (a > m_Vertical[nV - 1] + kAngleTolerance) return 0.0f;  // outside what the file measured
    const size_t u = std::upper_bound(m_Vertical.begin(), m_Vertical.end(), a) - m_Vertical.begin();
    if (u == nV) {
      lo = hi = nV - 1;
    } else {
      lo = u - 1;
      hi = u;
      fv = (a - m_Vertical[lo]) / (m_Vertical[hi] - m_Vertical[lo]);
    }
  }
  // Horizontal bracket, round the circle.
  b = Circle(b);
  const size_t n = m_SlotAngles.size();
  const size_t s = std::upper_bound(m_SlotAngles.begin(), m_SlotAngles.end(), b) - m_SlotAngles.begin();
  const size_t lower = s == 0 ? n - 1 : s - 1, upper = s == n ? 0 : s;
  const float lowerAngle = m_SlotAngles[lower] - (s == 0 ? 360.0f : 0.0f);
  const float upperAngle = m_SlotAngles[upper] + (s == n ? 360.0f : 0.0f);
  const float span = upperAngle - lowerAngle;
  const float fh = span > 0.0f ? (b - lowerAngle) / span : 0.0f;
  const Row& rl = m_Rows[lower];
  const Row& ru = m_Rows[upper];
  const float atLower = (1.0f - fv) * rl[lo] + fv * rl[hi];
  const float atUpper = (1.0f - fv) * ru[lo] + fv * ru[hi];
  return 2.0f * ((1.0f - fh) * atLower + fh * atUpper);
}

// ---- cube map ------------------------------------------------------------------------------

ref_pointer<CCubeMap> IesLuminaire::BuildCubeMap() const {
  if (m_Vertical.empty() || m_SlotAngles.empty()) return nullptr;
  ref_pointer<CCubeMap> cube = new CCubeMap();
  cube->SetFaceSize(256);
  // A float format: the values run to 2.
  cube->CreateFaces(GL_LUMINANCE16F_ARB, GL_LUMINANCE, GL_FLOAT, true);
  for (int f = 0; f < 6; ++f) {
    CCubeMapFace* face = cube->GetFace(f);
    if (!face || !face->HasPixels()) return nullptr;
    TextureMap& store = *face->GetPixelStore();
    const int width = store.Width(), height = store.Height();
    for (int j = 0; j < height; ++j) {
      for (int k = 0; k < width; ++k) {
        VERTEX3D direction;
        CubeFaceDirection(VERTEX2D(float(k) / width, float(j) / height), f, direction);
        const float value = GetIntensity(direction, 0.0f, 0.0f);
        store.SetFloatData(j, k, PixelFloat(value, value, value, 1.0f));
      }
    }
  }
  cube->UploadFaces();
  cube->ReleaseFaces();
  return cube;
}

// ---- drawing ---------------------------------------------------------------------------------

std::vector<std::vector<VERTEX3D>> IesLuminaire::WebStrips(float size) const {
  std::vector<std::vector<VERTEX3D>> strips;
  const size_t n = m_SlotAngles.size();
  auto point = [&](size_t slot, size_t v) {
    const float r = size * m_Rows[slot][v];
    const float h = m_SlotAngles[slot] / kDegrees, a = m_Vertical[v] / kDegrees;
    return VERTEX3D(r * std::sin(a) * std::cos(h), r * std::sin(a) * std::sin(h), -r * std::cos(a));
  };
  for (size_t i = 0; i < n; ++i) {
    const size_t next = (i + 1) % n;
    std::vector<VERTEX3D> strip;
    strip.reserve(2 * m_Vertical.size());
    for (size_t v = 0; v < m_Vertical.size(); ++v) {
      strip.push_back(point(i, v));
      strip.push_back(point(next, v));
    }
    strips.push_back(std::move(strip));
  }
  return strips;
}

void IesLuminaire::DrawWeb(float size) const {
  for (const auto& strip : WebStrips(size)) {
    glBegin(GL_QUAD_STRIP);
    for (const VERTEX3D& p : strip) glVertex3f(p.x, p.y, p.z);
    glEnd();
  }
}

void IesLuminaire::DrawWebWire(float size) const {
  glPushAttrib(GL_POLYGON_BIT | GL_CURRENT_BIT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor3f(1.0f, 0.0f, 0.0f);
  DrawWeb(size);
  glPopAttrib();
}

void IesLuminaire::DrawAxesIcon(float length) const {
  glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
  const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 80.0f);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  GLUquadric* quadric = gluNewQuadric();
  struct Arrow {
    float r, g, b;
    float angle, x, y, z;  // turns the cylinders' +Z onto the axis
  };
  const Arrow arrows[] = {{1, 0, 0, 90, 0, 1, 0}, {0, 1, 0, -90, 1, 0, 0}, {0, 0, 1, 0, 0, 0, 1}};
  for (const Arrow& arrow : arrows) {
    glPushMatrix();
    glRotatef(arrow.angle, arrow.x, arrow.y, arrow.z);
    glColor3f(arrow.r, arrow.g, arrow.b);
    gluCylinder(quadric, 0.01 * length, 0.01 * length, 0.8 * length, 10, 10);
    glTranslatef(0.0f, 0.0f, 0.8f * length);
    gluCylinder(quadric, 0.02 * length, 0.0, 0.2 * length, 10, 10);
    glPopMatrix();
  }
  gluDeleteQuadric(quadric);
  glPopAttrib();
}
