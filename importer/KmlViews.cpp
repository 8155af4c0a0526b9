#include "KmlViews.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <pugixml.hpp>

#include "platform/WinTypes.h"

namespace {

// WGS 84.
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kEccentricity2 = kFlattening * (2.0 - kFlattening);

double Radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

Vec3d Normalised(const Vec3d& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0 ? Vec3d{v.x / length, v.y / length, v.z / length} : v;
}

// Row-vector turns (v' = v * R), counter-clockwise seen from the axis tip.
Vec3d TurnAboutX(const Vec3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
Vec3d TurnAboutZ(const Vec3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// The leading decimal number of an element's first child when that child
// is text; 0 for a missing element, another kind of child or no number.
double NumberOf(const pugi::xml_node& element) {
  const pugi::xml_node text = element.first_child();
  if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata) return 0;
  std::string_view s = text.value();
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  return result.ec == std::errc() && std::isfinite(value) ? value : 0;
}

KmlLookAt ReadLookAt(const pugi::xml_node& l) {
  KmlLookAt v;
  v.heading = NumberOf(l.child("heading"));
  v.tilt = NumberOf(l.child("tilt"));
  v.latitude = NumberOf(l.child("latitude"));
  v.longitude = NumberOf(l.child("longitude"));
  v.range = NumberOf(l.child("range"));
  v.altitude = NumberOf(l.child("altitude"));
  return v;
}

}  // namespace

Vec3d GeodeticToEcef(const GeodeticPoint& p) {
  const double phi = Radians(p.latitude), lambda = Radians(p.longitude);
  const double sinPhi = std::sin(phi);
  const double n = kSemiMajorAxis / std::sqrt(1.0 - kEccentricity2 * sinPhi * sinPhi);
  return {(n + p.height) * std::cos(phi) * std::cos(lambda), (n + p.height) * std::cos(phi) * std::sin(lambda),
          ((1.0 - kEccentricity2) * n + p.height) * sinPhi};
}

Vec3d EcefToEnu(const Vec3d& point, const GeodeticPoint& origin) {
  const Vec3d o = GeodeticToEcef(origin);
  const double phi = Radians(origin.latitude), lambda = Radians(origin.longitude);
  const double sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lambda), cl = std::cos(lambda);
  const double dx = point.x - o.x, dy = point.y - o.y, dz = point.z - o.z;
  return {-sl * dx + cl * dy, -sp * cl * dx - sp * sl * dy + cp * dz, cp * cl * dx + cp * sl * dy + sp * dz};
}

KmlCamera LookAtToCamera(const KmlLookAt& l, const GeodeticPoint& location, double unitMeter) {
  const double u = std::isfinite(unitMeter) && unitMeter > 0 ? unitMeter : 1.0;
  const GeodeticPoint ground{location.latitude, location.longitude, 0.0};
  const Vec3d enu = EcefToEnu(GeodeticToEcef({l.latitude, l.longitude, 0.0}), ground);
  KmlCamera c;
  c.target = {enu.x / u, enu.y / u, (l.altitude - location.height) / u};
  // Turned down from the horizon by 90 - tilt, then about the vertical by
  // the heading (clockwise from north).
  auto turn = [&](Vec3d v) { return Normalised(TurnAboutZ(TurnAboutX(v, -Radians(90.0 - l.tilt)), -Radians(l.heading))); };
  c.up = turn({0, 0, 1});
  const Vec3d dir = turn({0, 1, 0});
  const double back = l.range / u;
  c.eye = {c.target.x - dir.x * back, c.target.y - dir.y * back, c.target.z - dir.z * back};
  return c;
}

MATH_LIB::Matrixd CameraToViewMatrix(const KmlCamera& c) {
  MATH_LIB::Matrixd m;
  auto row = [&](int r, const Vec3d& v) {
    m(r, 0) = static_cast<float>(v.x);
    m(r, 1) = static_cast<float>(v.y);
    m(r, 2) = static_cast<float>(v.z);
  };
  row(0, c.eye);
  row(1, c.target);
  row(2, c.up);
  return m;
}

HRESULT ReadKmlViews(std::string_view text, double unitMeter, KmlViews& out, std::vector<std::string>& notes) {
  out = KmlViews();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    notes.push_back(std::string("the KML text does not parse: ") + parsed.description() + " at byte " +
                    std::to_string(parsed.offset));
    return E_FAIL;
  }
  const pugi::xml_node folder = doc.document_element().child("Folder");
  if (!folder) {
    notes.push_back("the KML text has no Folder under its root");
    return E_FAIL;
  }
  const pugi::xml_node location = folder.child("Placemark").child("Model").child("Location");
  if (!location) {
    notes.push_back("the KML text places no model (no Placemark, Model or Location): no views");
    return 0;
  }
  const GeodeticPoint at{NumberOf(location.child("latitude")), NumberOf(location.child("longitude")),
                         NumberOf(location.child("altitude"))};
  // A view whose numbers reach past the float range is no view.
  size_t unplaced = 0;
  auto view = [&](const pugi::xml_node& lookAt, MATH_LIB::Matrixd& m) {
    m = CameraToViewMatrix(LookAtToCamera(ReadLookAt(lookAt), at, unitMeter));
    const bool finite = std::all_of(m.ptr(), m.ptr() + 16, [](float f) { return std::isfinite(f); });
    unplaced += finite ? 0 : 1;
    return finite;
  };
  if (const pugi::xml_node lookAt = folder.child("LookAt")) out.hasCurrent = view(lookAt, out.current);
  if (!out.hasCurrent) out.current = MATH_LIB::Matrixd();
  size_t missing = 0;
  for (const pugi::xml_node page : folder.child("Folder").children("Placemark")) {
    MATH_LIB::Matrixd m;
    if (const pugi::xml_node lookAt = page.child("LookAt")) {
      if (view(lookAt, m)) out.pages.push_back(m);
    } else {
      ++missing;
    }
  }
  if (missing) notes.push_back(std::to_string(missing) + " pages of the KML text have no LookAt: they are left out");
  if (unplaced) notes.push_back(std::to_string(unplaced) + " views of the KML text lie beyond the float range: they are left out");
  if (!out.hasCurrent && !out.pages.empty()) {
    notes.push_back("the KML text has no LookAt of its own: the first page's view is the start view");
    out.current = out.pages.front();
    out.hasCurrent = true;
  }
  return 0;
}
