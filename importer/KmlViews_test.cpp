#include "KmlViews.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kA = 6378137.0;
constexpr double kF = 1.0 / 298.257223563;

void ExpectVec(const Vec3d& v, double x, double y, double z, double tolerance) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

TEST(KmlGeodesyTest, EarthCentredPointsOfTheEllipsoid) {
  ExpectVec(GeodeticToEcef({0, 0, 0}), kA, 0, 0, 1e-6);
  ExpectVec(GeodeticToEcef({0, 90, 10}), 0, kA + 10, 0, 1e-6);
  ExpectVec(GeodeticToEcef({90, 0, 0}), 0, 0, kA * (1 - kF), 1e-6);
  // A point 100 m above the origin is 100 m up; the origin itself is 0.
  const GeodeticPoint origin{47.1234, 8.4321, 412.0};
  ExpectVec(EcefToEnu(GeodeticToEcef(origin), origin), 0, 0, 0, 1e-6);
  ExpectVec(EcefToEnu(GeodeticToEcef({47.1234, 8.4321, 512.0}), origin), 0, 0, 100, 1e-6);
}

// The frame is the one tangent at the geodetic latitude: a point due north
// on the ellipsoid has no east part and sinks below the tangent plane by
// d^2 / 2M only (M the meridian's radius of curvature). The frame of the
// geocentric latitude would tilt it by about 3 m.
TEST(KmlGeodesyTest, NorthAndEastAreTangentToTheEllipsoid) {
  const GeodeticPoint origin{60.0, 10.0, 0.0};
  const Vec3d north = EcefToEnu(GeodeticToEcef({60.01, 10.0, 0.0}), origin);
  const double e2 = kF * (2 - kF), s2 = 0.75;  // sin^2 60
  const double meridian = kA * (1 - e2) / std::pow(1 - e2 * s2, 1.5);
  EXPECT_NEAR(north.x, 0.0, 1e-6);
  EXPECT_NEAR(north.y, meridian * 0.01 * M_PI / 180, 0.01);
  EXPECT_NEAR(north.z, -north.y * north.y / (2 * meridian), 0.001);
  // Along the parallel: east, drifting north by d^2 tan(lat) / 2N.
  const Vec3d east = EcefToEnu(GeodeticToEcef({60.0, 10.01, 0.0}), origin);
  const double n = kA / std::sqrt(1 - e2 * s2);
  EXPECT_NEAR(east.x, n * 0.5 * 0.01 * M_PI / 180, 0.01);
  EXPECT_NEAR(east.y, east.x * east.x * std::sqrt(3.0) / (2 * n), 0.001);
}

TEST(KmlCameraTest, TiltAndHeadingTurnTheView) {
  struct Case {
    double tilt, heading;
    Vec3d dir, up;
  } cases[] = {
      {0, 0, {0, 0, -1}, {0, 1, 0}},   // straight down, north up
      {90, 0, {0, 1, 0}, {0, 0, 1}},   // level, looking north
      {90, 90, {1, 0, 0}, {0, 0, 1}},  // level, looking east
      {0, 90, {0, 0, -1}, {1, 0, 0}},  // down, east up
  };
  const GeodeticPoint at{47.0, 8.0, 400.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << " heading " << c.heading);
    const KmlCamera cam = LookAtToCamera({47.0, 8.0, 403.0, c.heading, c.tilt, 10.0}, at, 0.5);
    // At the model's own place: x = y = 0, z = altitude difference / unit.
    ExpectVec(cam.target, 0, 0, 6.0, 1e-9);
    ExpectVec(cam.up, c.up.x, c.up.y, c.up.z, 1e-12);
    ExpectVec(cam.eye, -c.dir.x * 20.0, -c.dir.y * 20.0, 6.0 - c.dir.z * 20.0, 1e-9);
  }
}

TEST(KmlCameraTest, UnitsThatAreNoPositiveNumberCountAsMetres) {
  const GeodeticPoint at{47.0, 8.0, 0.0};
  for (double unit : {0.0, -1.0, std::nan("")}) {
    const KmlCamera cam = LookAtToCamera({47.0, 8.0, 2.0, 0, 0, 5.0}, at, unit);
    EXPECT_DOUBLE_EQ(cam.target.z, 2.0);
    EXPECT_DOUBLE_EQ(cam.eye.z, 7.0);
  }
}

TEST(KmlCameraTest, PackedViewHoldsEyeTargetAndUpInItsRows) {
  KmlCamera cam{{1, 2, 3}, {4, 5, 6}, {0, 0, 1}};
  const MATH_LIB::Matrixd m = CameraToViewMatrix(cam);
  const float expected[16] = {4, 5, 6, 0, 1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << i;
}

std::string Kml(const std::string& folder) { return "<?xml version=\"1.0\"?><kml><Folder>" + folder + "</Folder></kml>"; }
const std::string kModel =
    "<Placemark><Model><Location><latitude>47</latitude><longitude>8</longitude><altitude>100</altitude>"
    "</Location></Model></Placemark>";
std::string LookAt(const std::string& range) {
  return "<LookAt><latitude>47</latitude><longitude>8</longitude><altitude>101</altitude><tilt>0</tilt>" + range +
         "</LookAt>";
}

// What each shape of KML text gives: its result, whether there is a
// current view, how many pages, and the current eye's height.
TEST(KmlViewsTest, MissingPartsAreMissingViews) {
  struct Case {
    const char* what;
    std::string text;
    HRESULT result;
    bool current;
    size_t pages;
    float eyeZ;
  } cases[] = {
      {"whole", Kml(LookAt("<range>4</range>") + kModel + "<Folder><Placemark>" + LookAt("<range>2</range>") +
                    "</Placemark><Placemark>" + LookAt("") + "</Placemark></Folder>"),
       0, true, 2, 5},
      {"no range: the eye on the target", Kml(LookAt("") + kModel), 0, true, 0, 1},
      {"no folder of pages", Kml(LookAt("<range>4</range>") + kModel), 0, true, 0, 5},
      {"no own LookAt: the first page's", Kml(kModel + "<Folder><Placemark>" + LookAt("<range>2</range>") +
                                              "</Placemark></Folder>"),
       0, true, 1, 3},
      {"a page without LookAt", Kml(LookAt("<range>4</range>") + kModel + "<Folder><Placemark/></Folder>"), 0, true,
       0, 5},
      {"no Location: no views", Kml(LookAt("<range>4</range>") + "<Placemark><Model/></Placemark>"), 0, false, 0, 0},
      {"no Placemark", Kml(LookAt("<range>4</range>")), 0, false, 0, 0},
      {"no outer Folder", "<kml><Document/></kml>", E_FAIL, false, 0, 0},
      {"empty document", "", E_FAIL, false, 0, 0},
      {"broken text", Kml(LookAt("<range>4</range>") + kModel).substr(0, 60), E_FAIL, false, 0, 0},
      {"a range past the float range: the first page's",
       Kml(LookAt("<range>1e300</range>") + kModel + "<Folder><Placemark>" + LookAt("<range>2</range>") +
           "</Placemark><Placemark>" + LookAt("<range>-1e300</range>") + "</Placemark></Folder>"),
       0, true, 1, 3},
      {"values that are no text", Kml("<LookAt><range><b>4</b></range></LookAt>" + kModel), 0, true, 0, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KmlViews views;
    std::vector<std::string> notes;
    EXPECT_EQ(ReadKmlViews(c.text, 1.0, views, notes), c.result);
    EXPECT_EQ(views.hasCurrent, c.current);
    EXPECT_EQ(views.pages.size(), c.pages);
    if (c.current) {
      EXPECT_NEAR(views.current(0, 2), c.eyeZ, 1e-4);
    }
    if (c.result != 0) {
      EXPECT_FALSE(notes.empty());
    }
  }
}

// The text is read as it is: a view that ends without its closing tags is
// a broken text, whatever follows in memory.
TEST(KmlViewsTest, ReadsNothingBeyondTheText) {
  const std::string whole = Kml(LookAt("<range>4</range>") + kModel);
  KmlViews views;
  std::vector<std::string> notes;
  EXPECT_EQ(ReadKmlViews(std::string_view(whole).substr(0, whole.size() - 7), 1.0, views, notes), E_FAIL);
  EXPECT_EQ(ReadKmlViews(whole, 1.0, views, notes), 0);
}

}  // namespace
