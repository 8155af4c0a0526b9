#pragma once
// Shared by the lightmap tests: a memory manager with its own page folder
// for every test, and small helpers for filling and reading sets.

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "foundation/core/MemManager.h"
#include "lightmap/data/LMDataSet.h"

namespace lightmap_test {

class LightMapTest : public ::testing::Test {
 protected:
  ~LightMapTest() override { LightMapData::SetTexelAllocLimitForTest(0); }
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

// A pixel-state set of w × h with every state `state`.
inline ref_pointer<LightMapData::CLMDataSetSignedChar> States(int w, int h, int state) {
  ref_pointer<LightMapData::CLMDataSetSignedChar> s(new LightMapData::CLMDataSetSignedChar(w, h, nullptr, true));
  s->SetPixelStateSet(s.get());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) s->SetPixel(r, c, state);
  return s;
}

inline PixelFloat Grey(float v) { return PixelFloat(v, v, v, 1.0f); }

// Channels within one step of an 8-bit colour (plain LogLuv texels).
inline ::testing::AssertionResult NearColor(const PixelFloat& a, const PixelFloat& b, float tolerance = 1.01f / 255) {
  if (std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
      std::fabs(a.a - b.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs (" << b.r
                                       << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

}  // namespace lightmap_test
