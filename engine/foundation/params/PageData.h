#pragma once
// Page parameters: the key-framable fields of a RenderingParam record.
//
// Each entry of a record's page-parameter list refers to one field of that
// same record and knows the matching field of any other record through a
// member pointer, so a list never reaches into a record it does not belong
// to. Entries are created by the record; a copied record builds its own.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

struct RenderingParamData;

class IPageData : public Refobj {
 public:
  // How a page parameter moves during a page switch.
  enum Blend {
    kJump,              // keeps its value until t reaches 1
    kLinear,            // (1 - t) * from + t * to
    kLinearNormalised,  // linear, then scaled to unit length (directions)
  };

  // The field of the owning record this entry stands for.
  virtual void* GetAddress() const = 0;
  virtual Blend GetBlend() const = 0;
  bool IsBlended() const { return GetBlend() != kJump; }

  // Takes the value of the same field of another record.
  virtual void CopyFrom(const RenderingParamData& other) = 0;
  // Sets the field from the same fields of two records; t is already clamped
  // to [0, 1].
  virtual void Interpolate(float t, const RenderingParamData& from, const RenderingParamData& to) = 0;
  // Blended fields agree when |(b - a) / a| <= eps per component (exactly
  // when a is 0); other fields agree when equal. a is this record's value.
  virtual bool IsSame(const RenderingParamData& other, float eps) const = 0;
};

namespace page_data {

inline float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }
inline VERTEX3D Lerp(const VERTEX3D& a, const VERTEX3D& b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}
inline PixelFloat Lerp(const PixelFloat& a, const PixelFloat& b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

inline bool Near(float a, float b, float eps) {
  if (a == 0.0f) return b == 0.0f;
  return std::fabs((b - a) / a) <= eps;
}
inline bool Near(const VERTEX3D& a, const VERTEX3D& b, float eps) {
  return Near(a.x, b.x, eps) && Near(a.y, b.y, eps) && Near(a.z, b.z, eps);
}
inline bool Near(const PixelFloat& a, const PixelFloat& b, float eps) {
  return Near(a.r, b.r, eps) && Near(a.g, b.g, eps) && Near(a.b, b.b, eps) && Near(a.a, b.a, eps);
}

inline void Normalise(VERTEX3D& v) { v.normalize(); }
template <class T>
void Normalise(T&) {}

}  // namespace page_data

// T is one of the field types of the record: int32_t, uint32_t, bool, float,
// PixelFloat or VERTEX3D. Integer and bool fields only jump.
template <class T>
class CPageData : public IPageData {
 public:
  using Field = T RenderingParamData::*;

  CPageData(RenderingParamData& owner, Field field, Blend blend)
      : m_pValue(&(owner.*field)), m_field(field), m_blend(IsInterpolable() ? blend : kJump) {}

  void* GetAddress() const override { return m_pValue; }
  Blend GetBlend() const override { return m_blend; }

  void CopyFrom(const RenderingParamData& other) override { *m_pValue = other.*m_field; }

  void Interpolate(float t, const RenderingParamData& from, const RenderingParamData& to) override {
    if (t <= 0.0f) {
      *m_pValue = from.*m_field;
    } else if (t >= 1.0f) {
      *m_pValue = to.*m_field;
    } else if constexpr (IsInterpolable()) {
      if (m_blend == kJump) return;
      T v = page_data::Lerp(from.*m_field, to.*m_field, t);
      if (m_blend == kLinearNormalised) page_data::Normalise(v);
      *m_pValue = v;
    }
  }

  bool IsSame(const RenderingParamData& other, float eps) const override {
    if constexpr (IsInterpolable()) {
      if (m_blend != kJump) return page_data::Near(*m_pValue, other.*m_field, eps);
    }
    return *m_pValue == other.*m_field;
  }

 private:
  static constexpr bool IsInterpolable() {
    return std::is_same_v<T, float> || std::is_same_v<T, VERTEX3D> || std::is_same_v<T, PixelFloat>;
  }

  T* m_pValue;
  Field m_field;
  Blend m_blend;
};
