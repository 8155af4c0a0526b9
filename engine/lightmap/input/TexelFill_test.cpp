// The per-texel bake input: which texels a triangle covers, what they
// receive, the texel areas, and that the material fills keep to their own
// triangles.

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>

#include "lightmap/LightMapInfo.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/input/TexelRaster.h"
#include "lightmap/unwrap/FakeLightMapedModel.h"
#include "platform/Random.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using lightmap_test::FakeModel;

class TexelFill : public lightmap_test::LightMapTest {
 protected:
  // A record of size² with position and normal bands.
  void Init(int size) {
    m_record.Init(TirvaneEngineAPI::DB_POSITION | TirvaneEngineAPI::DB_NORMAL, size, size);
    m_record.m_nTexelCount = 0;
  }
  int State(int r, int c) { return m_record.GetPixelState(r, c); }
  int CoveredCount() {
    int n = 0;
    for (int r = 0; r < m_record.m_nHeight; ++r)
      for (int c = 0; c < m_record.m_nWidth; ++c) n += State(r, c) != 0;
    return n;
  }
  VERTEX3D Position(int r, int c) {
    return *dynamic_cast<LightMapData::CLMDataSetPosition*>(m_record.GetBand(4))->GetPixel(r, c);
  }
  int Alpha(int r, int c) { return dynamic_cast<LightMapData::CLMDataSetFloat_BYTE*>(m_record.GetBand(64))->GetPixel(r, c)->b; }

  CLightMapInfo m_record;
};

TEST_F(TexelFill, ATriangleCoversTheTexelsWhoseCentreLiesStrictlyInside) {
  Init(4);
  FakeModel model;
  // The lower-left half of the map; world corners at the same place × 4.
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(4, 0, 0), VERTEX3D(0, 4, 0), VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(0, 1));
  ASSERT_EQ(model.FillPosNM(m_record, false), 0);
  EXPECT_EQ(CoveredCount(), 6);  // the four centres on the diagonal are out
  EXPECT_EQ(m_record.m_nTexelCount, 6);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(State(r, c) == 1, r + c < 3) << r << "," << c;
      if (r + c < 3) {
        EXPECT_EQ(Position(r, c), VERTEX3D(c + 0.5f, r + 0.5f, 0));
      }
    }
  EXPECT_EQ(model.m_nMapWidth, 4);
  EXPECT_EQ(model.m_nMapHeight, 4);
}

TEST_F(TexelFill, CoverageEdgeCases) {
  struct Case {
    const char* what;
    int size;
    VERTEX2D uv[3];
    int covered;
  };
  const float t = 1.0f / 2048;
  const Case cases[] = {
      {"inside one texel, off its centre", 4, {{0.01f, 0.01f}, {0.1f, 0.01f}, {0.01f, 0.1f}}, 0},
      {"degenerate", 4, {{0, 0}, {1, 1}, {0.5f, 0.5f}}, 0},
      // 1.5 texels of area around a centre of a large map.
      {"small triangle of a 2048 map", 2048, {{10 * t, 10 * t}, {11.8f * t, 10 * t}, {10 * t, 11.8f * t}}, 1},
      {"outside the map", 4, {{1.5f, 1.5f}, {2.5f, 1.5f}, {1.5f, 2.5f}}, 0},
      {"not a number", 4, {{NAN, 0}, {1, 0}, {0, 1}}, 0},
  };
  for (const Case& k : cases) {
    Init(k.size);
    FakeModel model;
    model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), k.uv[0], k.uv[1], k.uv[2]);
    model.FillPosNM(m_record, false);
    EXPECT_EQ(m_record.m_nTexelCount, k.covered) << k.what;
  }
}

TEST_F(TexelFill, TheLaterTriangleWinsAndEveryHitIsCounted) {
  Init(4);
  FakeModel model;
  const VERTEX2D a(0, 0), b(1, 0), c(0, 1);
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), a, b, c);
  model.Add(VERTEX3D(0, 0, 5), VERTEX3D(1, 0, 5), VERTEX3D(0, 1, 5), a, b, c);
  model.m_Normals.assign(6, VERTEX3D());  // zero normals stay zero
  model.m_nAlpha = 7;
  model.FillPosNM(m_record, false);
  EXPECT_EQ(m_record.m_nTexelCount, 12);
  EXPECT_EQ(CoveredCount(), 6);
  EXPECT_EQ(Position(0, 0).z, 5.0f);
  EXPECT_EQ(Alpha(0, 0), 7);
  const VERTEX3D_SignedChar n = *dynamic_cast<LightMapData::CLMDataSetNormal*>(m_record.GetBand(8))->GetPixel(0, 0);
  EXPECT_EQ(n, VERTEX3D_SignedChar());
}

// A geometry without normals gives its texels the world normal of their
// face, so that they receive light.
TEST_F(TexelFill, FacesWithoutNormalsTakeTheirFaceNormal) {
  struct Case {
    const char* what;
    VERTEX3D a, b, c;
    VERTEX3D normal;
  };
  const Case cases[] = {
      {"floor, counter-clockwise from above", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 1}},
      {"ceiling, clockwise from above", {0, 0, 3}, {0, 4, 3}, {4, 0, 3}, {0, 0, -1}},
      {"wall facing -y", {0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {0, -1, 0}},
      {"slope", {0, 0, 0}, {4, 0, 4}, {0, 4, 0}, {-0.70710678f, 0, 0.70710678f}},
  };
  for (const Case& k : cases) {
    Init(4);
    FakeModel model;
    model.Add(k.a, k.b, k.c, VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(0, 1));
    model.m_Normals.clear();
    ASSERT_EQ(model.FillPosNM(m_record, false), 0) << k.what;
    ASSERT_EQ(CoveredCount(), 6) << k.what;
    const VERTEX3D_SignedChar want(k.normal);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c + r < 3; ++c) {
        const VERTEX3D_SignedChar n = *dynamic_cast<LightMapData::CLMDataSetNormal*>(m_record.GetBand(8))->GetPixel(r, c);
        EXPECT_EQ(n, want) << k.what << " " << r << "," << c;
      }
  }
}

// The walk along each row's span finds exactly the texels that testing
// every texel of the triangle's box finds: long slivers in every direction,
// both windings, corners off the map.
TEST(TexelRaster, RowSpansFindWhatTheWholeBoxFinds) {
  using LightMapRaster::Triangle;
  constexpr int kSize = 256;
  SeedRand(27);
  auto unit = [] { return (NextRand() % 20001) / 20000.0f * 1.2f - 0.1f; };
  struct Shape {
    const char* what;
    float thickness;  // of the sliver in texels; 0: any triangle
  };
  for (const Shape& shape : {Shape{"any", 0.0f}, Shape{"sliver", 0.7f}, Shape{"thread", 0.05f}}) {
    long long found = 0;
    for (int n = 0; n < 300; ++n) {
      Triangle t;
      t.uv[0] = VERTEX2D(unit(), unit());
      t.uv[1] = VERTEX2D(unit(), unit());
      if (shape.thickness > 0.0f) {
        // The third corner beside the first, across the long edge.
        const VERTEX2D d = t.uv[1] - t.uv[0];
        const float length = std::sqrt(d.x * d.x + d.y * d.y) * kSize;
        const float s = length > 0.0f ? shape.thickness / length : 0.0f;
        t.uv[2] = VERTEX2D(t.uv[0].x - d.y * s + d.x * 0.3f, t.uv[0].y + d.x * s + d.y * 0.3f);
      } else {
        t.uv[2] = VERTEX2D(unit(), unit());
      }
      if (!LightMapRaster::SetRange(t, kSize, kSize)) continue;
      std::vector<int> box, span;
      const LightMapRaster::Weights weights(t, kSize, kSize);
      VERTEX3D w;
      for (int r = t.row0; weights.Valid() && r < t.row1; ++r)
        for (int c = t.col0; c < t.col1; ++c)
          if (weights.Inside(r, c, w)) box.push_back(r * kSize + c);
      LightMapRaster::ForEachTexelOf(t, kSize, kSize, 0, kSize, [&](int r, int c, const VERTEX3D&) {
        span.push_back(r * kSize + c);
        return true;
      });
      ASSERT_EQ(span, box) << shape.what << " " << n;
      found += static_cast<long long>(box.size());
    }
    EXPECT_GT(found, 0) << shape.what;
  }
}

// A texel of a scene instance gets its world matrix applied to the point
// of the triangle under its centre, to the bit, whether the matrix is
// affine or divides by w.
TEST_F(TexelFill, SceneInstancesGetTheWorldPointUnderEachTexelCentre) {
  using MATH_LIB::Matrixd;
  Matrixd projective = Matrixd::translate(1, 2, 3);
  projective(0, 3) = 0.05f;
  projective(2, 3) = -0.02f;
  struct Case {
    const char* what;
    Matrixd world;
  };
  const Case cases[] = {
      {"turned, scaled and moved", Matrixd::rotate(0.7f, VERTEX3D(0.3f, 0.4f, 0.87f)) * Matrixd::scale(1.7f, 0.3f, 2.9f) *
                                       Matrixd::translate(-41.3f, 7.1f, 1e3f)},
      {"with a w term", projective},
  };
  for (const Case& k : cases) {
    ref_pointer<SGGeometryTri> geometry(new SGGeometryTri());
    geometry->Vertices() = {{0.13f, 0.71f, -0.2f}, {5.3f, 0.2f, 1.1f}, {0.4f, 3.9f, 2.7f}};
    geometry->Normals().assign(3, VERTEX3D(0, 0, 1));
    ref_pointer<SGNode> root(new SGNode());
    ref_pointer<SGRenderable> renderable(new SGRenderable(geometry.get(), nullptr));
    root->AddChild(renderable);
    renderable->GetOrCreateTransform() = k.world;
    ref_pointer<SGRenderableInstance> instance(new SGRenderableInstance({root.get(), renderable.get()}));
    ref_pointer<LightMapedModel_RavelSG> model = LightMapedModel_RavelSG::ForInstance(*instance, true);
    ASSERT_TRUE(model) << k.what;
    LightMapRaster::Triangle t;
    t.uv[0] = VERTEX2D(0.03f, 0.05f), t.uv[1] = VERTEX2D(0.97f, 0.11f), t.uv[2] = VERTEX2D(0.09f, 0.93f);
    ASSERT_EQ(model->setTriangleUV(0, t.uv[0], t.uv[1], t.uv[2]), S_OK);
    VERTEX3D corner[3];
    ASSERT_EQ(model->getTriangleVertex(0, &corner[0], &corner[1], &corner[2]), S_OK);
    Init(16);
    ASSERT_EQ(model->FillPosNM(m_record, false), 0) << k.what;
    ASSERT_TRUE(LightMapRaster::SetRange(t, 16, 16));
    const LightMapRaster::Weights weights(t, 16, 16);
    int covered = 0;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        VERTEX3D w;
        const bool inside = weights.Inside(r, c, w);
        ASSERT_EQ(State(r, c) != 0, inside) << k.what << " " << r << "," << c;
        if (!inside) continue;
        ++covered;
        const VERTEX3D local = corner[0] * w.x + corner[1] * w.y + corner[2] * w.z;
        VERTEX3D want;
        model->localToWorld(&local, &want);
        const VERTEX3D got = Position(r, c);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(VERTEX3D)), 0) << k.what << " " << r << "," << c;
      }
    EXPECT_GT(covered, 80) << k.what;
  }
}

TEST_F(TexelFill, AnUninitialisedRecordGetsNothing) {
  FakeModel model;
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(0, 1));
  LightMapData::CLMDataSetColor colour(4, 4, nullptr, false);
  EXPECT_EQ(model.FillPosNM(m_record, false), 0);
  EXPECT_EQ(model.FillAlpha(m_record), 0);
  EXPECT_EQ(model.FillSelfIllum(m_record), 0);
  EXPECT_EQ(model.FillDiffuseCo(m_record, colour), 0);
  EXPECT_TRUE(m_record.m_Bands.empty());
}

TEST_F(TexelFill, TexelAreasShareEachTrianglesWorldArea) {
  Init(4);
  FakeModel model;
  // A right triangle of world area 1.5 over the three lower-left texels'
  // centres, and one that covers no centre but still counts.
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1.5f, 0, 0), VERTEX3D(0, 2, 0), VERTEX2D(0, 0), VERTEX2D(0.6f, 0),
            VERTEX2D(0, 0.6f));
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), VERTEX2D(0.76f, 0.76f), VERTEX2D(0.8f, 0.76f),
            VERTEX2D(0.76f, 0.8f));
  model.FillPosNM(m_record, false);
  LightMapData::CLMDataSetFloat area(4, 4, nullptr);
  double total = 0;
  ASSERT_EQ(model.buildPerPixelData(m_record, area, &total), 0);
  EXPECT_DOUBLE_EQ(total, 2.0);
  EXPECT_FLOAT_EQ(*area.GetPixel(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(*area.GetPixel(0, 1), 0.5f);
  EXPECT_FLOAT_EQ(*area.GetPixel(1, 0), 0.5f);
  EXPECT_FLOAT_EQ(*area.GetPixel(1, 1), 0.0f);
}

// Two triangles whose texel ranges overlap but whose texels do not: each
// material fill writes only the texels of its own triangle.
TEST_F(TexelFill, MaterialFillsWriteOnlyTheirOwnTriangles) {
  struct Case {
    const char* what;
    std::function<void(FakeModel&, CLightMapInfo&, LightMapData::CLMDataSetColor&)> fill;
    std::function<int(CLightMapInfo&, LightMapData::CLMDataSetColor&, int, int)> read;
  };
  auto colourByte = [](LightMapData::CLMDataSetColor& set, int r, int c) { return static_cast<int>(set.GetPixel(r, c)->c[0]); };
  const Case cases[] = {
      {"diffuse", [](FakeModel& m, CLightMapInfo& i, LightMapData::CLMDataSetColor& s) { m.FillDiffuseCo(i, s); },
       [&](CLightMapInfo&, LightMapData::CLMDataSetColor& s, int r, int c) { return colourByte(s, r, c); }},
      {"self-illumination", [](FakeModel& m, CLightMapInfo& i, LightMapData::CLMDataSetColor&) { m.FillSelfIllum(i); },
       [&](CLightMapInfo& i, LightMapData::CLMDataSetColor&, int r, int c) {
         return static_cast<int>(i.GetColorTexel(1, r, c)->c[0]);
       }},
      {"alpha", [](FakeModel& m, CLightMapInfo& i, LightMapData::CLMDataSetColor&) { m.FillAlpha(i); },
       [](CLightMapInfo& i, LightMapData::CLMDataSetColor&, int r, int c) {
         return static_cast<int>(dynamic_cast<LightMapData::CLMDataSetFloat_BYTE*>(i.GetBand(64))->GetPixel(r, c)->b);
       }},
  };
  for (const Case& k : cases) {
    Init(8);
    // Lower and upper triangle of the square (0..1)²: both ranges span the
    // whole map.
    FakeModel lower, upper;
    lower.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(0, 1));
    upper.Add(VERTEX3D(1, 0, 0), VERTEX3D(1, 1, 0), VERTEX3D(0, 1, 0), VERTEX2D(1, 0), VERTEX2D(1, 1), VERTEX2D(0, 1));
    lower.m_Diffuse = lower.m_SelfIllum = PixelFloat(0.2f, 0.2f, 0.2f, 1);
    upper.m_Diffuse = upper.m_SelfIllum = PixelFloat(0.8f, 0.8f, 0.8f, 1);
    lower.m_nAlpha = 51, upper.m_nAlpha = 204;
    lower.FillPosNM(m_record, false);
    upper.FillPosNM(m_record, false);
    LightMapData::CLMDataSetColor colour(8, 8, m_record.m_pPixelState.get(), false);
    k.fill(lower, m_record, colour);
    k.fill(upper, m_record, colour);
    EXPECT_EQ(k.read(m_record, colour, 1, 1), 51) << k.what;
    EXPECT_EQ(k.read(m_record, colour, 6, 6), 204) << k.what;
  }
}

// A triangle whose UVs cannot be read is left out alone: the triangles
// after it are still filled and the failure is reported.
TEST_F(TexelFill, AnUnreadableTriangleSkipsOnlyItself) {
  Init(8);
  FakeModel model;
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(0, 1));
  model.Add(VERTEX3D(1, 0, 0), VERTEX3D(1, 1, 0), VERTEX3D(0, 1, 0), VERTEX2D(1, 0), VERTEX2D(1, 1), VERTEX2D(0, 1));
  model.m_nAlpha = 204;
  model.FillPosNM(m_record, false);
  model.m_nUnreadableTriangle = 0;
  EXPECT_NE(model.FillAlpha(m_record), 0);
  EXPECT_EQ(Alpha(6, 6), 204) << "the triangle after the unreadable one";
  LightMapData::CLMDataSetFloat area(8, 8, nullptr);
  double total = 0;
  EXPECT_NE(model.buildPerPixelData(m_record, area, &total), 0);
  EXPECT_GT(*area.GetPixel(6, 6), 0.0f);
}

TEST_F(TexelFill, ResultsDoNotDependOnTheNumberOfThreads) {
  FakeModel model;
  // A fan of thin triangles across a 64² map, overlapping near the centre.
  for (int i = 0; i < 40; ++i) {
    const float a = 0.157f * i, b = 0.157f * (i + 1);
    model.Add(VERTEX3D(0, 0, 0), VERTEX3D(std::cos(a), std::sin(a), i), VERTEX3D(std::cos(b), std::sin(b), i),
              VERTEX2D(0.5f, 0.5f), VERTEX2D(0.5f + 0.45f * std::cos(a), 0.5f + 0.45f * std::sin(a)),
              VERTEX2D(0.5f + 0.45f * std::cos(b), 0.5f + 0.45f * std::sin(b)));
  }
  std::vector<VERTEX3D> first;
  for (int threads : {1, omp_get_max_threads()}) {
    omp_set_num_threads(threads);
    Init(64);
    model.FillPosNM(m_record, false);
    // The team is sized by the load only while the fill runs.
    EXPECT_EQ(0, omp_get_dynamic());
    std::vector<VERTEX3D> positions;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) positions.push_back(Position(r, c));
    if (first.empty()) first = positions;
    else EXPECT_EQ(0, std::memcmp(first.data(), positions.data(), positions.size() * sizeof(VERTEX3D)));
  }
  omp_set_num_threads(omp_get_num_procs());
}

}  // namespace

namespace {

// A model whose diffuse colour differs from triangle to triangle and along
// each one, so that the order of the writes shows.
class ShadedModel : public FakeModel {
 public:
  HRESULT sampleDiffuse(int t, const VERTEX3D* w, PixelFloat* out) override {
    *out = PixelFloat(0.02f * static_cast<float>(t % 37), w->x, 0.5f * w->y + 0.1f, 1);
    return S_OK;
  }
};

// The diffuse fill and the texel areas of a model's triangles in
// consecutive parts of any size (one triangle, a few, all, past the end)
// are those of the whole model, to the bit: over overlapping triangles of
// different areas and colours, one with unreadable UVs and one counted
// that cannot be read at all.
TEST_F(TexelFill, DiffuseAndAreasInPartsOfTheTrianglesAreThoseOfTheWhole) {
  ShadedModel model;
  SeedRand(7);
  auto uniform = [] { return static_cast<float>(NextRand()) / 32768.0f; };
  for (int i = 0; i < 60; ++i) {
    auto uv = [&] { return VERTEX2D(uniform(), uniform()); };
    auto corner = [&] { return VERTEX3D(uniform() * 9, uniform() * 5, uniform()); };
    model.Add(corner(), corner(), corner(), uv(), uv(), uv());
  }
  model.m_nUnreadableTriangle = 23;
  model.m_nExtraTriangles = 1;
  const int count = model.getTriangleCount(), size = 32;
  Init(size);
  model.FillPosNM(m_record, false);
  auto bytesOf = [](auto& set) {
    std::vector<unsigned char> out;
    const auto view = set.Lock();
    for (int r = 0; r < view.Height(); ++r)
      for (int c = 0; c < view.Width(); ++c) {
        const auto* p = reinterpret_cast<const unsigned char*>(&view.At(r, c));
        out.insert(out.end(), p, p + sizeof(view.At(r, c)));
      }
    return out;
  };
  LightMapData::CLMDataSetColor wholeColour(size, size, m_record.m_pPixelState.get(), false);
  LightMapData::CLMDataSetFloat wholeArea(size, size, nullptr);
  double wholeTotal = 0;
  EXPECT_NE(model.FillDiffuseCo(m_record, wholeColour), 0);
  EXPECT_NE(model.buildPerPixelData(m_record, wholeArea, &wholeTotal), 0);
  EXPECT_GT(wholeTotal, 0.0);
  for (const int part : {1, 7, count, count + 5}) {
    LightMapData::CLMDataSetColor colour(size, size, m_record.m_pPixelState.get(), false);
    LightMapData::CLMDataSetFloat area(size, size, nullptr);
    double total = 0;
    // Parts before the first triangle and past the last add nothing.
    EXPECT_EQ(model.FillDiffuseCoPart(m_record, colour, -5, 0), 0);
    EXPECT_EQ(model.buildPerPixelDataPart(m_record, area, -5, 0, &total), 0);
    for (int first = 0; first < count + part; first += part) {
      model.FillDiffuseCoPart(m_record, colour, first, first + part);
      model.buildPerPixelDataPart(m_record, area, first, first + part, &total);
    }
    EXPECT_EQ(total, wholeTotal) << part;
    EXPECT_TRUE(bytesOf(colour) == bytesOf(wholeColour)) << part;
    EXPECT_TRUE(bytesOf(area) == bytesOf(wholeArea)) << part;
  }
}

}  // namespace
