#include "viewer/editing/ObjectPainting.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <set>

#include "api/EditingHandles.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "document/SceneData.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/Random.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/Operables.h"

namespace {

// A fraction in [0, 1) in steps of 1/10000.
float RandomFraction() { return static_cast<float>(NextRand() % 10000) * 0.0001f; }

bool Crosses(const VERTEX3D& start, const VERTEX3D& end, const VERTEX3D& centre, float half) {
  const VERTEX3D a(half, half, half);
  VERTEX3D entry, exit;
  return LineSegment(start, end).ClipToBox(SGBoundingBox(centre - a, centre + a), entry, exit);
}

}  // namespace

// ---- the painter ------------------------------------------------------------------------------

void CObjectPainter::UpdateRadius(float factor, TirvaneEngineAPI::ISceneViewer&) {
  if (m_pScene) m_fRadius = m_pScene->GetRadius() * factor * 3.0f;
}

VERTEX3D* CObjectPainter::AddLinePoint() {
  m_Points.emplace_back(0.0f, 0.0f, 0.0f);
  return &m_Points.back();
}

void CObjectPainter::DeleteLinePoint(VERTEX3D* point) {
  for (auto it = m_Points.begin(); it != m_Points.end(); ++it) {
    if (&*it != point) continue;
    m_Points.erase(it);
    return;
  }
}

bool CObjectPainter::HasLinePoint(const VERTEX3D* point) const {
  return std::any_of(m_Points.begin(), m_Points.end(), [point](const VERTEX3D& p) { return &p == point; });
}

void CObjectPainter::ResetPainter() {
  m_Mode = PaintNone;
  m_Points.clear();
}

float CObjectPainter::PathLength() const {
  float length = 0.0f;
  for (auto it = m_Points.begin(); it != m_Points.end() && std::next(it) != m_Points.end(); ++it)
    length += (*std::next(it) - *it).length();
  return length;
}

VERTEX3D CObjectPainter::PointAlongPath(float distance) const {
  // The running length through each segment; the point lies on the first
  // segment whose end is past the distance, measured back from that end.
  float running = 0.0f;
  for (auto it = m_Points.begin(); it != m_Points.end() && std::next(it) != m_Points.end(); ++it) {
    VERTEX3D step = *std::next(it) - *it;
    running += step.length();
    if (running <= distance) continue;
    step.normalize();
    return *it + step * (running - distance);
  }
  return VERTEX3D(0, 0, 0);
}

void CObjectPainter::OnDraw() {
  if (m_Mode == PaintLine && !m_Points.empty()) {
    glPointSize(5.0f);
    glColor3f(1.0f, 1.0f, 0.0f);
    glBegin(GL_POINTS);
    for (const VERTEX3D& p : m_Points) glVertex3f(p.x, p.y, p.z);
    glEnd();
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_LINES);
    for (auto it = m_Points.begin(); it != m_Points.end(); ++it) {
      const VERTEX3D& next = std::next(it) == m_Points.end() ? *it : *std::next(it);
      glVertex3f(it->x, it->y, it->z);
      glVertex3f(next.x, next.y, next.z);
    }
    glEnd();
  } else if (m_Mode == PaintCircle && m_fRadius > 0.0f) {
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric) return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(1.0f, 0.0f, 0.0f);
    glPushMatrix();
    glTranslatef(m_Centre.x, m_Centre.y, m_Centre.z);
    gluCylinder(quadric, m_fRadius, m_fRadius, 0.2 * m_fRadius, 10, 10);
    gluSphere(quadric, 0.01 * m_fRadius, 10, 10);
    glPopMatrix();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gluDeleteQuadric(quadric);
  }
}

ref_pointer<SGNode> CObjectPainter::GenerateObject(TirvaneEngineAPI::IOperaEngine* engine,
                                                   std::vector<PaintObj>& objects) {
  SGNode* source = engine ? engine->GetSelectedNode() : nullptr;
  if (objects.empty() || !source || (m_pScene && m_pScene->IsGround(source))) return nullptr;
  ref_pointer<SGNode> group = new SGNode();
  group->m_Name = "PaintedNode";
  for (const PaintObj& o : objects) {
    ref_pointer<SGNode> copy = source->CreateRefNode();
    if (!copy) continue;
    copy->GetOrCreateTransform() = MATH_LIB::Matrixd::rotate(o.angle, VERTEX3D(0, 0, 1)) *
                                   MATH_LIB::Matrixd::scale(o.scale) * MATH_LIB::Matrixd::translate(o.position);
    copy->DirtyBoundBox();
    group->AddChild(copy);
  }
  group->DirtyBoundBox();
  return group;
}

void CObjectPainter::DoPaint(TirvaneEngineAPI::IOperaEngine* engine, TirvaneEngineAPI::ISceneViewer& viewer) {
  SGNode* source = engine ? engine->GetSelectedNode() : nullptr;
  if (!source || !m_pScene) return;
  const VERTEX3D s = source->GetOrCreateTransform().getScale();
  const int n = std::max(0, m_Params.count);
  std::vector<PaintObj> objects(static_cast<size_t>(n));
  // The draws: all positions, then all angles, then all scale factors.
  if (m_Mode == PaintLine && m_Points.size() >= 2) {
    const float length = PathLength();
    for (int i = 0; i < n; ++i) {
      const float at = m_Params.bRandomAlongLine ? RandomFraction() * length : i * length / static_cast<float>(n);
      objects[i].position = PointAlongPath(at);
    }
  } else if (m_Mode == PaintCircle && m_fRadius > 0.0f) {
    for (PaintObj& o : objects) {
      float u = 0.0f, v = 0.0f;
      do {
        u = (RandomFraction() - 0.5f) * 2.0f;
        v = (RandomFraction() - 0.5f) * 2.0f;
      } while (u * u + v * v > 1.0f);
      o.position = m_Centre + VERTEX3D(m_fRadius * u, m_fRadius * v, 0.0f);
    }
  } else {
    return;
  }
  if (m_Params.bDropToSurface) {
    const float h = std::min(m_pScene->GetBoundBox().Min().z, m_pScene->GetRenderingParam().GroundHeight);
    const float depth = h - m_pScene->GetRadius();
    for (PaintObj& o : objects) {
      SGHit hit;
      const VERTEX3D below(o.position.x, o.position.y, depth);
      if (m_pScene->IntersectRay(o.position, below, &viewer, {}, -1.0f, true, &hit)) o.position = hit.m_vPos;
    }
  }
  if (m_Params.bRandomRotation)
    for (PaintObj& o : objects)
      o.angle = m_Params.fRotationMin + (m_Params.fRotationMax - m_Params.fRotationMin) * RandomFraction();
  for (PaintObj& o : objects) {
    const float f =
        m_Params.bRandomScale ? m_Params.fScaleMin + (m_Params.fScaleMax - m_Params.fScaleMin) * RandomFraction() : 1.0f;
    o.scale = s * f;
  }
  ref_pointer<SGNode> group = GenerateObject(engine, objects);
  SGNode* into = engine->GetEdittingNode();
  if (!group || group->Children().empty() || !into) return;
  if (auto* data = dynamic_cast<SceneData*>(m_pScene)) {
    data->AddChildNodes(into, {group.get()});
  } else {
    into->AddChild(group);
  }
  TirvaneEngineAPI::RenIncList instances;
  m_pScene->CollectNodeRenIncs(instances, group.get(), false);
  m_pScene->AddRenIncs(instances);
  // One undo step takes the painted group out again.
  engine->PushCommand(new CCommandDeleteOrNewObj(viewer, TirvaneEngineAPI::MakeNodeHandle(group.get(), m_pScene).get(), false));
}

// ---- the handles --------------------------------------------------------------------------------

bool COperaPaintPathPoint::Valid() const {
  if (!m_Painter || !m_pPoint) return false;
  return m_pPoint == m_Painter->Centre() || m_Painter->HasLinePoint(m_pPoint);
}

void COperaPaintPathPoint::OnDelete(SGNode*) {
  if (!Valid()) return;
  if (m_Mode == PaintCircle) {
    m_Painter->SetMode(PaintNone);
  } else {
    m_Painter->DeleteLinePoint(m_pPoint);
  }
}

void COperaPaintPathPoint::SetPostion(VERTEX3D position) {
  if (Valid()) *m_pPoint = position;
}

VERTEX3D COperaPaintPathPoint::GetPostion() { return Valid() ? *m_pPoint : VERTEX3D(0, 0, 0); }

SGBoundingBox COperaPaintPathPoint::GetBoundBox() {
  const float a = std::max(1.0f, m_pScene ? m_pScene->GetRadius() * 0.02f : 0.0f);
  const VERTEX3D p = GetPostion(), e(a, a, a);
  return SGBoundingBox(p - e, p + e);
}

void CPaintMarkPicker::Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end,
                            SGNode*, TirvaneEngineAPI::IScene* scene) {
  out = nullptr;
  CObjectPainter* painter = scene ? scene->GetObjectPainter() : nullptr;
  if (!painter) return;
  if (painter->GetMode() == PaintLine) {
    const float half = 0.02f * scene->GetRadius();
    for (VERTEX3D& p : painter->PathPoints()) {
      if (!Crosses(start, end, p, half)) continue;
      out = new COperaPaintPathPoint(&p, -1.0f, PaintLine, painter, scene);
      return;
    }
  } else if (painter->GetMode() == PaintCircle && painter->GetRadius() > 0.0f) {
    if (Crosses(start, end, *painter->Centre(), 0.05f * painter->GetRadius()))
      out = new COperaPaintPathPoint(painter->Centre(), painter->GetRadius(), PaintCircle, painter, scene);
  }
}
