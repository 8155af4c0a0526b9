#include "KdTriAccel.h"

#include <cmath>
#include <cstring>

namespace {

int DominantAxis(const VERTEX3D& n) {
  const float x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
  if (x > y && x > z) return 0;
  if (y > z) return 1;
  return 2;
}

}  // namespace

CKdTriAccel CKdTriAccel::FromCorners(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c) {
  const VERTEX3D eb = b - a, ec = c - a;
  VERTEX3D n = ec ^ eb;
  n.normalize();
  CKdTriAccel r;
  const int k = DominantAxis(n), u = (k + 1) % 3, v = (k + 2) % 3;
  r.k = static_cast<int8_t>(k);
  r.nU = n[u] / n[k];
  r.nV = n[v] / n[k];
  r.nD = (n * a) / n[k];
  const float inv = 1.0f / (ec[u] * eb[v] - eb[u] * ec[v]);
  r.betaV = ec[u] * inv;
  r.betaU = -ec[v] * inv;
  r.aU = a[u];
  r.gammaU = eb[v] * inv;
  r.gammaV = -eb[u] * inv;
  r.aV = a[v];
  return r;
}

bool CKdTriAccel::IsFinite() const {
  const float all[] = {nU, nV, nD, betaV, betaU, aU, gammaU, gammaV, aV};
  for (float f : all) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

bool CKdTriAccel::Intersect(const VERTEX3D& o, const VERTEX3D& d, float& t, float& beta, float& gamma,
                            float tMax) const {
  const int u = (k + 1) % 3, v = (k + 2) % 3;
  const float tt = (nD - o[k] - nU * o[u] - nV * o[v]) / (d[k] + nU * d[u] + nV * d[v]);
  if (!(tMax > tt) || !(static_cast<double>(tt) > kKdMinDistance)) return false;
  const float hu = tt * d[u] + o[u] - aU;
  const float hv = tt * d[v] + o[v] - aV;
  const float b = hv * betaV + hu * betaU;
  if (!(b >= 0.0f)) return false;
  const float g = hv * gammaV + hu * gammaU;
  if (!(g >= 0.0f) || !(b + g <= 1.0f)) return false;
  t = tt;
  beta = b;
  gamma = g;
  return true;
}

void PackTriangle(float* group, int width, int lane, const CKdTriAccel& acc, const VERTEX3D& a,
                  const VERTEX3D& faceNormal, uint32_t word) {
  const int k = acc.k, u = (k + 1) % 3, v = (k + 2) % 3;
  // The accel plane is N / N[k]; it is turned to agree with the face normal.
  VERTEX3D n;
  n[k] = 1.0f;
  n[u] = acc.nU;
  n[v] = acc.nV;
  if (n * faceNormal < 0.0f) n = -n;
  VERTEX3D bary, gam;
  bary[u] = acc.betaU;
  bary[v] = acc.betaV;
  gam[u] = acc.gammaU;
  gam[v] = acc.gammaV;
  const float rows[kKdWordRow] = {n.x, n.y, n.z, a.x, a.y, a.z, bary.x, bary.y, bary.z, gam.x, gam.y, gam.z};
  for (int r = 0; r < kKdWordRow; ++r) group[r * width + lane] = rows[r];
  std::memcpy(group + kKdWordRow * width + lane, &word, sizeof(word));
  for (int r = 0; r < 3; ++r) group[(kKdNormalRow + r) * width + lane] = faceNormal[r];
}

void RefineBarycentric(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c, const VERTEX3D& origin,
                       const VERTEX3D& dir, float& u, float& v) {
  const VERTEX3D e = b - a, f = c - a;
  const VERTEX3D p = dir ^ f;
  const float r = 1.0f / (e * p);
  const VERTEX3D t = origin - a;
  const VERTEX3D q = t ^ e;
  u = (t * p) * r;
  v = (dir * q) * r;
}
