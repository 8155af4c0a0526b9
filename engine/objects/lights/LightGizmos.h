#pragma once
// The selection gizmos of the lights, drawn with immediate-mode GL in the
// current model-view matrix (the frame of the light's position), and the
// LightShape figures that draw the same gizmos for given values:
//
//   point        a small sphere and rays about it, as long as a fifth of
//                the range
//   spot         three arrows along the direction and the outer and inner
//                cones as wire frames
//   IES          the luminaire's web, as large as the range
//   area         the rectangle, its normal, and each radiance sample's
//                normal
//   directional  nothing (LightShapeDirectional draws five arrows)
//
// Colours are set with glColor3f; the GL state is left as drawn. Threads:
// the thread of the current GL context.

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class Local_LightSource;

// The light's gizmo by its kind; nothing for an unknown kind.
void DrawLightGizmo(Local_LightSource& light);

void DrawPointLightGizmo(const VERTEX3D& position, float range);
void DrawSpotLightGizmo(const VERTEX3D& position, const VERTEX3D& direction, float outerCone, float innerCone,
                        float range);
// Five arrows of the given length along the direction from the offset on,
// and a wire sphere.
void DrawDirectionalShape(const VERTEX3D& direction, float length, float offset, const VERTEX3D& position);

// The spot gizmo's cone of the full angle for the half length h: its base
// radius and height (min(2h tan(angle / 2), 4h), at least h high).
void SpotConeSize(float angle, float h, float* base, float* height);

class LightShape : public Refobj {
 public:
  ~LightShape() override = default;
  // Draws the figure; 1.
  virtual int Draw() = 0;
};

class LightShapePoint : public LightShape {
 public:
  LightShapePoint(const VERTEX3D& position, float range) : m_Position(position), m_fRange(range) {}
  int Draw() override;

 private:
  VERTEX3D m_Position;
  float m_fRange;
};

class LightShapeSpot : public LightShape {
 public:
  LightShapeSpot(const VERTEX3D& position, const VERTEX3D& direction, float outerCone, float innerCone, float range)
      : m_Position(position), m_Direction(direction), m_fOuter(outerCone), m_fInner(innerCone), m_fRange(range) {}
  int Draw() override;

 private:
  VERTEX3D m_Position, m_Direction;
  float m_fOuter, m_fInner, m_fRange;
};

class LightShapeDirectional : public LightShape {
 public:
  LightShapeDirectional(const VERTEX3D& direction, float length, float offset, const VERTEX3D& position)
      : m_Direction(direction), m_fLength(length), m_fOffset(offset), m_Position(position) {}
  int Draw() override;

 private:
  VERTEX3D m_Direction;
  float m_fLength, m_fOffset;
  VERTEX3D m_Position;
};
