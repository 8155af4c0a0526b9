#pragma once
// The views of a model archive's KML file: its LookAt elements turned into
// packed view matrices in the model's frame.
//
// Geodesy runs in double precision: WGS 84 latitude, longitude and height
// to earth-centred coordinates (ECEF), then to east-north-up coordinates
// (ENU) about the model's location. The model's x axis points east, its y
// axis north; its unit is unitMeter metres.
//
// A packed view matrix is a container for three vectors, not a transform:
// row 0 (elements 0-2) the eye, row 1 (4-6) the point looked at, row 2
// (8-10) the up vector; the other elements are those of the identity.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/math/MathLib.h"
#include "platform/WinTypes.h"

struct Vec3d {
  double x = 0, y = 0, z = 0;
};

struct GeodeticPoint {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  double height = 0;     // metres above the ellipsoid
};

// Earth-centred, earth-fixed coordinates (metres) of a WGS 84 point.
Vec3d GeodeticToEcef(const GeodeticPoint& p);
// East, north and up (metres) of an earth-centred point, in the frame
// tangent to the ellipsoid at origin (its geodetic latitude and longitude).
Vec3d EcefToEnu(const Vec3d& point, const GeodeticPoint& origin);

// The values of a KML LookAt (degrees and metres) and of a model's Location.
struct KmlLookAt {
  double latitude = 0, longitude = 0, altitude = 0;
  double heading = 0, tilt = 0, range = 0;
};

// Target, eye (model units, relative to the model's location) and up (unit
// vector) of a view.
struct KmlCamera {
  Vec3d target, eye, up;
};

// The camera of a LookAt for a model at location whose unit is unitMeter
// metres: tilt 0 looks straight down with north up, tilt 90 and heading 0
// look north, heading 90 east; the eye lies range metres from the target.
// A unit that is not a positive number counts as 1.
KmlCamera LookAtToCamera(const KmlLookAt& lookAt, const GeodeticPoint& location, double unitMeter);
MATH_LIB::Matrixd CameraToViewMatrix(const KmlCamera& camera);

struct KmlViews {
  bool hasCurrent = false;
  MATH_LIB::Matrixd current;
  std::vector<MATH_LIB::Matrixd> pages;  // in document order
};

// Reads the views of a KML text: the LookAt of the outer Folder as the
// current view and the LookAt of each Placemark of its inner Folder as the
// pages, all about the Location of the outer Folder's first Placemark's
// Model. A missing LookAt is a missing view; without a Location there are no
// views. Without its own LookAt the current view is the first page's. The
// text is read as it is, nothing beyond it.
// 0, or E_FAIL (with a note) when the text does not parse or has no outer
// Folder; notes name the elements that were missing.
HRESULT ReadKmlViews(std::string_view text, double unitMeter, KmlViews& out, std::vector<std::string>& notes);
