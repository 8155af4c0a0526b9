#pragma once
// The texture-list driver of an imposter material: the stored views of a
// tree (one snapshot per view direction) and the choice of the view closest
// to the current line of sight.

#include <atomic>
#include <cstddef>
#include <map>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/math/VertexTypes.h"
#include "scenegraph/materials/ITexListAniDriver.h"
#include "scenegraph/materials/SGTextureImage.h"

// One stored view of an imposter.
struct CImposterData {
  CImposterData(SGTextureImage* texture, const VERTEX3D& direction, const VERTEX3D& size)
      : m_Texture(texture), m_Direction(direction), m_Size(size) {}

  ref_pointer<SGTextureImage> m_Texture;  // the snapshot seen from this view
  VERTEX3D m_Direction;                   // unit vector from the eye to the target
  VERTEX3D m_Size;                        // width, height and depth range of the view
  MATH_LIB::Matrixd m_View;
  MATH_LIB::Matrixd m_Projection;
  VERTEX3D m_Target;
  VERTEX3D m_Eye;
};

class CImposterTexAniDriver : public ITexListAniDriver {
 public:
  CImposterTexAniDriver() { ++s_Live; }
  CImposterTexAniDriver(const CImposterTexAniDriver& other) : ITexListAniDriver(), m_Views(other.m_Views) { ++s_Live; }
  CImposterTexAniDriver& operator=(const CImposterTexAniDriver& other) {
    m_Views = other.m_Views;
    return *this;
  }
  ~CImposterTexAniDriver() override { --s_Live; }

  // How many imposter drivers exist in the process: with none, no scene
  // holds a billboard, and a pick need not look for one.
  static size_t LiveCount() { return s_Live.load(std::memory_order_relaxed); }

  // The diffuse texture (component 2) of the view closest to the line of
  // sight; empty without views.
  std::map<ComponentMask, ref_pointer<SGTextureImage>> QueryCurrentTexture(VERTEX3D eye, VERTEX3D point,
                                                                           VERTEX3D target, float time) override;
  // The texture of every view, in view order (null entries included).
  std::vector<ref_pointer<SGTextureImage>> QueryAllTextures() override;
  // The diffuse band, 2.
  unsigned long QueryActivedBands() override { return 2; }
  // The stored view whose direction is closest to the eye-to-target
  // direction (the first on ties); null without views. The second point
  // and the time are not used.
  CImposterData* QueryImpData(VERTEX3D eye, VERTEX3D point, VERTEX3D target, float time);

  std::vector<CImposterData>& Views() { return m_Views; }

 private:
  std::vector<CImposterData> m_Views;
  static inline std::atomic<size_t> s_Live{0};
};
