#include "objects/lights/RadAttInc.h"

#include <GL/gl.h>

#include "objects/lights/LightSources.h"

void CRadAttInc::DrawStencil() {
  const VERTEX3D& p = m_Sample.m_Position;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(p.x, p.y, p.z);
  Local_LightSource::DrawSphere(1.1f * GetEffectRange());
  glPopMatrix();
}

SGBoundingBox CRadAttInc::GetBox() const {
  const float r = GetEffectRange();
  return SGBoundingBox(m_Sample.m_Position - VERTEX3D(r, r, r), m_Sample.m_Position + VERTEX3D(r, r, r));
}
