#pragma once
// One radiance sample of an area-light placement as the real-time light pass
// binds it: the sample, a power value the pass weighs it with, the world
// matrix of the light's placement and whether the pass draws it.

#include "objects/lights/Radiance.h"
#include "scenegraph/nodes/Attatchment.h"

class CRadAttInc : public IAttatchInc {
 public:
  CRadAttInc(const CRadiance& sample, float area, const MATH_LIB::Matrixd& world, bool drawn)
      : m_Sample(sample), m_fArea(area), m_World(world), m_bDrawn(drawn) {}

  bool IsDynamic() override { return false; }
  bool IsSame(IAttatchInc&) override { return false; }
  Attatchment* GetAttatchment() override { return nullptr; }
  MATH_LIB::Matrixd GetMatrix() override { return m_World; }
  // The stencil sphere (1.1 x the effect range) around the sample, drawn in
  // the current model-view matrix, which is left as found.
  virtual void DrawStencil();

  // The distance at which the brightest channel of the sample's colour
  // times the area value falls to 0.01 by the inverse square law.
  float GetEffectRange() const { return m_Sample.GetEffectRange(m_fArea); }
  // The sample position +/- the effect range on each axis.
  SGBoundingBox GetBox() const;

  const CRadiance& GetSample() const { return m_Sample; }
  float GetArea() const { return m_fArea; }
  bool IsDrawn() const { return m_bDrawn; }

 private:
  CRadiance m_Sample;
  float m_fArea;  // the light's width x height
  MATH_LIB::Matrixd m_World;
  bool m_bDrawn;  // the placement moves, or the light does not take part in baking
};
