// The light kinds: construction, placement, transforms, the path track and
// the stencil sphere. Their evaluation for baking is in LightEvaluation.cpp.

#include "objects/lights/LightSources.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <mutex>

#include "api/IAniTrackMan.h"
#include "api/IScene.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/math/MathHelpers.h"
#include "objects/ies/IesLuminaire.h"
#include "objects/lights/OperateableLightSource.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// Row-vector point transform with the homogeneous divide.
VERTEX3D TransformPoint(const VERTEX3D& p, const MATH_LIB::Matrixd& m) {
  const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  return VERTEX3D(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                  p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]) /
         w;
}

// The same without the translation row (directions are not normalised).
VERTEX3D TransformDirection(const VERTEX3D& d, const MATH_LIB::Matrixd& m) {
  const float w = d.x * m[3] + d.y * m[7] + d.z * m[11] + m[15];
  return VERTEX3D(d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
                  d.x * m[2] + d.y * m[6] + d.z * m[10]) /
         w;
}

// How far the matrix turns the X axis about Z (0 when it lies along Z).
float ZTurn(const MATH_LIB::Matrixd& m) {
  VERTEX3D x = TransformDirection(VERTEX3D(1.0f, 0.0f, 0.0f), m);
  return std::atan2(x.y, x.x);
}

// The new roll, wound as close to the old one as the new angle allows; the
// old roll plus the matrix's Z turn where the angle is not defined (sine
// and cosine both about 0 against the length of the carried axis).
float CarriedRoll(float roll, float sine, float cosine, float axisLength2, const MATH_LIB::Matrixd& m) {
  const float angle = std::atan2(sine, cosine);
  if (!(sine * sine + cosine * cosine > 1e-10f * axisLength2) || !std::isfinite(angle)) return roll + ZTurn(m);
  return roll + std::remainder(angle - roll, kTwoPi);
}

}  // namespace

// ---- base -------------------------------------------------------------------------

Local_LightSource::Local_LightSource(float distanceToModel)
    : Attatchment(ATT_LIGHT), m_fDstToModel(distanceToModel) {}

Local_LightSource::~Local_LightSource() {
  if (m_Track && m_Track->GetOwner() == static_cast<ANITRACK::CAnimatable*>(this)) m_Track->SetOwner(nullptr);
}

float Local_LightSource::GetRadius() { return 0.3f * GetAttBoundingBox().GetDiagonalLength(); }

ref_pointer<TirvaneEngineAPI::OperateableObject> Local_LightSource::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  return new OperaStateMachine::OperateableLightSource(this, &scene);
}

void Local_LightSource::SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene*) {
  SetPos(m.getTrans());
}

ANITRACK::CAniTrack* Local_LightSource::GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* manager,
                                                         TirvaneEngineAPI::IScene* scene, bool) {
  if (m_Track) return m_Track.get();
  m_Track = new ANITRACK::CAniTrack(this);
  if (scene) {
    m_Track->m_fSpeed = 0.01f * scene->GetRadius();
    scene->Notify(SceneChange::kLights);
  }
  if (manager) manager->AddTrack(m_Track.get());
  return m_Track.get();
}

void Local_LightSource::ClearTrack(TirvaneEngineAPI::IAniTrackMan* manager, TirvaneEngineAPI::IScene* scene) {
  if (!m_Track) return;
  if (manager) manager->RemoveTrack(m_Track.get());
  if (scene) scene->Notify(SceneChange::kLights);
  if (m_Track->GetOwner() == static_cast<ANITRACK::CAnimatable*>(this)) m_Track->SetOwner(nullptr);
  m_Track = nullptr;
}

void Local_LightSource::DrawSphere(float radius) {
  static GLUquadric* quadric = nullptr;
  static std::once_flag made;
  std::call_once(made, [] {
    quadric = gluNewQuadric();
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricTexture(quadric, GL_FALSE);
  });
  gluSphere(quadric, radius, 10, 5);
}

void Local_LightSource::DrawStencilSphere(float radius) {
  const VERTEX3D p = GetPos();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(p.x, p.y, p.z);
  DrawSphere(radius);
  glPopMatrix();
}

// ---- point ------------------------------------------------------------------------

LightSource_Point::LightSource_Point() : Local_LightSource(1.0f) {}

LightSource_Point::LightSource_Point(VERTEX3D position, PixelFloat colour, float range, float attenuation,
                                     float distanceToModel, float intensity)
    : Local_LightSource(distanceToModel),
      m_Position(position),
      m_Color(colour),
      m_fRange(range),
      m_fAttenuation(attenuation),
      m_fIntensity(intensity) {}

void LightSource_Point::Transform(MATH_LIB::Matrixd m) { m_Position = TransformPoint(m_Position, m); }

// ---- spot and IES -------------------------------------------------------------------

LightSource_Spot::LightSource_Spot() : Local_LightSource(1.0f) {}

LightSource_Spot::LightSource_Spot(VERTEX3D position, VERTEX3D direction, PixelFloat colour, float range,
                                   float outerCone, float innerCone, float falloff, float attenuation,
                                   float distanceToModel, float intensity)
    : Local_LightSource(distanceToModel),
      m_Position(position),
      m_Direction(direction),
      m_Color(colour),
      m_fRange(range),
      m_fOuterCone(outerCone),
      m_fInnerCone(innerCone),
      m_fFalloff(falloff),
      m_fAttenuation(attenuation),
      m_fIntensity(intensity) {}

void LightSource_Spot::Transform(MATH_LIB::Matrixd m) {
  m_Position = TransformPoint(m_Position, m);
  m_Direction = TransformDirection(m_Direction, m);
}

LightSource_IES::LightSource_IES() {
  m_fOuterCone = kTwoPi;
  m_fInnerCone = kTwoPi;
}

LightSource_IES::LightSource_IES(VERTEX3D position, VERTEX3D direction, PixelFloat colour, float range,
                                 float falloff, float attenuation, float distanceToModel, std::string iesPath,
                                 float intensity)
    : LightSource_Spot(position, direction, colour, range, kTwoPi, kTwoPi, falloff, attenuation, distanceToModel,
                       intensity),
      m_Luminaire(new IesLuminaire()) {
  m_Luminaire->LoadFromFile(iesPath);
}

LightSource_IES::~LightSource_IES() = default;

// The luminaire's frame goes where the matrix carries it: the roll is the
// angle at which the luminaire's X axis, carried along, lies in the frame
// that turns straight down onto the new direction. For a turn about Z this
// adds the Z turn to the roll, for any direction.
void LightSource_IES::Transform(MATH_LIB::Matrixd m) {
  const VERTEX3D carried = TransformDirection(TransformDirection(VERTEX3D(1.0f, 0.0f, 0.0f), GenLocalRotMatrix()), m);
  LightSource_Spot::Transform(m);
  const MATH_LIB::Matrixd down =
      MATH_LIB::Matrixd::transposed(MATH_LIB::Matrixd::rotate(VERTEX3D(0.0f, 0.0f, -1.0f), m_Direction));
  const VERTEX3D local = TransformDirection(carried, down);
  m_fRoll = CarriedRoll(m_fRoll, local.y, local.x, carried.length2(), m);
}

MATH_LIB::Matrixd LightSource_IES::GenLocalRotMatrix() {
  return MATH_LIB::Matrixd::rotate(m_fRoll, VERTEX3D(0.0f, 0.0f, 1.0f)) *
         MATH_LIB::Matrixd::rotate(VERTEX3D(0.0f, 0.0f, -1.0f), m_Direction);
}

// ---- area -----------------------------------------------------------------------------

LightSource_Area::LightSource_Area() : Local_LightSource(1.0f) {}

LightSource_Area::LightSource_Area(VERTEX3D position, VERTEX3D direction, PixelFloat colour, float distanceToModel,
                                   float width, float height, float range, float intensity)
    : Local_LightSource(distanceToModel),
      m_Position(position),
      m_Direction(direction),
      m_Color(colour),
      m_fIntensity(intensity),
      m_fWidth(width),
      m_fHeight(height),
      m_fRange(range) {}

void LightSource_Area::RectangleAxes(VERTEX3D normal, float roll, VERTEX3D& right, VERTEX3D& up) {
  normal.normalize();
  ComputeRightUp(normal, right, up, roll);
  right.normalize();
  up.normalize();
}

// The rectangle goes where the matrix carries it: the roll is the one that
// turns the new direction's unrolled right axis onto the carried right axis
// (ComputeRightUp turns by minus the roll). For a light facing down and a
// turn about Z this adds the Z turn to the roll; a wall light turned about
// Z keeps its roll, since its unrolled axes turn with it.
void LightSource_Area::Transform(MATH_LIB::Matrixd m) {
  VERTEX3D right, up;
  RectangleAxes(m_Direction, m_fRoll, right, up);
  const VERTEX3D carried = TransformDirection(right, m);
  m_Position = TransformPoint(m_Position, m);
  m_Direction = TransformDirection(m_Direction, m);
  VERTEX3D unrolled, unit = m_Direction;
  unit.normalize();
  RectangleAxes(m_Direction, 0.0f, unrolled, up);
  m_fRoll = CarriedRoll(m_fRoll, -((unrolled ^ carried) * unit), unrolled * carried, carried.length2(), m);
}

// ---- directional ------------------------------------------------------------------------

LightSource_Directional::LightSource_Directional() : Local_LightSource(1.0f) {}

LightSource_Directional::LightSource_Directional(VERTEX3D direction, PixelFloat colour, float intensity)
    : Local_LightSource(1.0f), m_Direction(direction), m_Color(colour), m_fIntensity(intensity) {}

void LightSource_Directional::Transform(MATH_LIB::Matrixd m) {
  m_Position = TransformPoint(m_Position, m);
  m_Direction = TransformDirection(m_Direction, m);
}
