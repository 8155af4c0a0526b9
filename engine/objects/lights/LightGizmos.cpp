#include "objects/lights/LightGizmos.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "foundation/math/MathHelpers.h"
#include "objects/lights/LightSources.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A quadric for one figure, freed at the end of the scope.
class Quadric {
 public:
  explicit Quadric(GLenum style) : m_p(gluNewQuadric()) {
    if (m_p) gluQuadricDrawStyle(m_p, style);
  }
  ~Quadric() {
    if (m_p) gluDeleteQuadric(m_p);
  }
  Quadric(const Quadric&) = delete;
  Quadric& operator=(const Quadric&) = delete;
  GLUquadric* get() const { return m_p; }

 private:
  GLUquadric* m_p;
};

void Sphere(double radius, int slices, int stacks, GLenum style) {
  Quadric q(style);
  if (q.get()) gluSphere(q.get(), radius, slices, stacks);
}

// A cone along +z with its base at z = 0, closed at the base.
void Cone(double base, double height, int slices, int stacks) {
  Quadric q(GLU_FILL);
  if (!q.get()) return;
  gluCylinder(q.get(), base, 0.0, height, slices, stacks);
  glPushMatrix();
  glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
  gluDisk(q.get(), 0.0, base, slices, 1);
  glPopMatrix();
}

// The tilt that turns +z onto the direction, in degrees about
// (d.y, -d.x, 0): 90 for a horizontal direction.
float Elevation(const VERTEX3D& d) {
  if (d.z == 0.0f) return 90.0f;
  return static_cast<float>(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) / kPi * 180.0 + 90.0);
}

void Line(float x0, float y0, float z0, float x1, float y1, float z1) {
  glBegin(GL_LINES);
  glVertex3f(x0, y0, z0);
  glVertex3f(x1, y1, z1);
  glEnd();
}

void Triangle(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c) {
  glBegin(GL_TRIANGLES);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, b.y, b.z);
  glVertex3f(c.x, c.y, c.z);
  glEnd();
}

void AreaLightGizmo(LightSource_Area& light) {
  VERTEX3D right, up;
  ComputeRightUp(light.m_Direction, right, up, light.GetRoll());
  const VERTEX3D p = light.m_Position, hw = right * (light.m_fWidth * 0.5f), hh = up * (light.m_fHeight * 0.5f);
  const VERTEX3D corners[4] = {p - hw - hh, p + hw - hh, p + hw + hh, p - hw + hh};
  glBegin(GL_LINES);
  glColor3f(1.0f, 1.0f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    const VERTEX3D& a = corners[i];
    const VERTEX3D& b = corners[(i + 1) % 4];
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
  }
  glColor3f(1.0f, 0.0f, 0.0f);
  const VERTEX3D n = p + light.m_Direction * (0.01f * light.m_fRange);
  glVertex3f(p.x, p.y, p.z);
  glVertex3f(n.x, n.y, n.z);
  glColor3f(0.0f, 0.0f, 1.0f);
  for (const CRadiance& sample : light.m_Samples) {
    const VERTEX3D s = sample.m_Position;
    const VERTEX3D e = s + sample.m_Normal * (0.1f * std::sqrt(std::max(0.0f, sample.m_fArea)));
    glVertex3f(s.x, s.y, s.z);
    glVertex3f(e.x, e.y, e.z);
  }
  glEnd();
}

void IesLightGizmo(LightSource_IES& light) {
  IesLuminaire* luminaire = light.GetLuminaire();
  glPushMatrix();
  const VERTEX3D p = light.GetPos();
  glTranslatef(p.x, p.y, p.z);
  glMultMatrixf(light.GenLocalRotMatrix().ptr());
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor3f(1.0f, 0.0f, 0.0f);
  if (luminaire) luminaire->DrawWeb(light.GetRange().x);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPopMatrix();
}

}  // namespace

void SpotConeSize(float angle, float h, float* base, float* height) {
  const double k = std::tan(angle * 0.5);
  *base = static_cast<float>(std::min(2.0 * h * k, 4.0 * h));
  *height = static_cast<float>(k > 0.0 ? std::max(*base / k, static_cast<double>(h)) : h);
}

void DrawPointLightGizmo(const VERTEX3D& p, float range) {
  const float s = 0.2f * range, t = 0.001f * s;
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLineWidth(1.0f);
  glColor3f(1.0f, 1.0f, 1.0f);
  glPushMatrix();
  glTranslatef(p.x, p.y, p.z);
  Sphere(0.1 * s, 60, 2, GLU_FILL);
  glPopMatrix();
  for (float zSign : {1.0f, -1.0f}) {
    for (int angle = 0; angle < 180; angle += 10) {
      glPushMatrix();
      glTranslatef(p.x, p.y, p.z);
      glRotatef(static_cast<float>(angle), 1.0f, 0.0f, zSign);
      Line(0, 0.8f + t, 0, 0, s + t + 0.2f, 0);
      Triangle({0.1f, s + t, 0}, {0, s + t + 0.3f, 0}, {-0.1f, s + t, 0});
      glPopMatrix();
    }
  }
}

void DrawSpotLightGizmo(const VERTEX3D& p, const VERTEX3D& d, float outerCone, float innerCone, float range) {
  const float s = 0.2f * range, h = 0.5f * s, t = 0.1f * s;
  const float length = d.length();
  const VERTEX3D q = length > 0.0f ? p + d * (h / length) : p;
  const float e = Elevation(d);
  glColor3f(1.0f, 1.0f, 1.0f);
  glLineWidth(1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPushMatrix();
  glTranslatef(q.x, q.y, q.z);
  glRotatef(e - 180.0f, d.y, -d.x, 0.0f);
  for (float y : {-0.3f, 0.0f, 0.3f}) Line(0, y, t, 0, y, t + s);
  const float u = t + s, v = s + 0.3f + t;
  Triangle({0, 0.4f, u}, {0, 0.3f, v}, {0, 0.2f, u});
  Triangle({0, -0.1f, u}, {0, 0, v}, {0, 0.1f, u});
  Triangle({0, -0.4f, u}, {0, -0.3f, v}, {0, -0.2f, u});
  glPopMatrix();

  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glPushMatrix();
  glTranslatef(q.x, q.y, q.z);
  glRotatef(e, d.y, -d.x, 0.0f);
  glTranslatef(0.0f, 0.0f, -h);
  float base = 0.0f, height = 0.0f;
  SpotConeSize(outerCone, h, &base, &height);
  Cone(base, height, 10, 2);
  glTranslatef(0.0f, 0.0f, -h);
  SpotConeSize(innerCone, h, &base, &height);
  Cone(base, height, 10, 2);
  glPopMatrix();
}

void DrawDirectionalShape(const VERTEX3D& d, float c, float o, const VERTEX3D& p) {
  const float c1 = 0.1f * c, head = 0.3f * c1;
  glLineWidth(2.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPushMatrix();
  glTranslatef(p.x, p.y, p.z);
  glRotatef(Elevation(d) - 180.0f, d.y, -d.x, 0.0f);
  const float starts[5][2] = {{0, -c1}, {0, 0}, {0, c1}, {-c1, 0}, {c1, 0}};
  for (const auto& s : starts) {
    Line(s[0], s[1], o, s[0], s[1], o + c);
    Triangle({s[0] - head, s[1], o + c}, {s[0], s[1], o + c + c1}, {s[0] + head, s[1], o + c});
  }
  Sphere(0.1 * c1, 10, 10, GLU_LINE);
  glPopMatrix();
}

void DrawLightGizmo(Local_LightSource& light) {
  if (auto* area = dynamic_cast<LightSource_Area*>(&light)) {
    AreaLightGizmo(*area);
  } else if (auto* ies = dynamic_cast<LightSource_IES*>(&light)) {
    IesLightGizmo(*ies);
  } else if (auto* spot = dynamic_cast<LightSource_Spot*>(&light)) {
    DrawSpotLightGizmo(spot->GetPos(), spot->GetDirection(), spot->m_fOuterCone, spot->m_fInnerCone, spot->m_fRange);
  } else if (auto* point = dynamic_cast<LightSource_Point*>(&light)) {
    DrawPointLightGizmo(point->GetPos(), point->m_fRange);
  }
}

int LightShapePoint::Draw() {
  DrawPointLightGizmo(m_Position, m_fRange);
  return 1;
}

int LightShapeSpot::Draw() {
  DrawSpotLightGizmo(m_Position, m_Direction, m_fOuter, m_fInner, m_fRange);
  return 1;
}

int LightShapeDirectional::Draw() {
  DrawDirectionalShape(m_Direction, m_fLength, m_fOffset, m_Position);
  return 1;
}
