#pragma once
// The photometric summary of an IES file, printed as a developer
// diagnostic whenever a file is read for a light: the header data and, when
// the file has the vertical angles for it, the candela table on a fixed
// grid, zonal lumens, efficiency, the CIE class and the coefficients of
// utilization by the zonal-cavity method.
//
// Everything is computed in floating point. With no lamp lumens (absolute
// photometry gives -1) the shares of lamp lumens, the efficiency and the
// coefficients are 0; with no luminaire lumens the shares of luminaire
// lumens are 0; a row that no column matched has mean 0.

#include <array>
#include <cstdio>

#include "objects/ies/IesFile.h"

struct IesPhotometrics {
  static constexpr int kColumns = 9;   // horizontal 0, 22.5, ..., 180 degrees
  static constexpr int kRows = 37;     // vertical 0, 5, ..., 180 degrees
  static constexpr int kZones = 18;    // 10-degree zones 0-10 ... 170-180
  static constexpr int kZoneSums = 9;  // the order of ZoneSumBounds
  static constexpr int kCuRows = 11;   // room cavity ratios 0..10
  static constexpr int kCuColumns = 18;

  std::array<std::array<double, kRows>, kColumns> grid{};
  std::array<bool, kColumns> columnMatched{};
  std::array<int, kColumns> columnIndex{};
  std::array<bool, kRows> rowMatched{};
  std::array<int, kRows> rowIndex{};
  int columnMatches = 0;
  std::array<double, kRows> rowMean{};
  double lampLumens = 0.0;
  std::array<double, kZones> zonalLumens{};
  double luminaireLumens = 0.0;
  std::array<double, kZoneSums> zoneSum{};
  std::array<double, kZoneSums> percentOfLamp{};
  std::array<double, kZoneSums> percentOfLuminaire{};
  double efficiency = 0.0;  // percent
  int cieClass = 0;         // 0..4 for I..V
  std::array<std::array<double, kCuColumns>, kCuRows> cu{};  // x 100
};

// The zone sums' bounds in degrees, in the order of IesPhotometrics::zoneSum:
// 0-30, 0-40, 0-60, 0-90, 90-120, 90-130, 90-150, 90-180, 0-180.
extern const std::array<std::array<int, 2>, IesPhotometrics::kZoneSums> kIesZoneSumBounds;
// "I - Direct" ... "V - Indirect".
const char* IesCieClassName(int cieClass);

// 1 when the calculated part can be made, else 0 (some row among 0-90 and
// some among 90-180 degrees has no vertical angle within 1 degree).
int ComputePhotometrics(const IesFileData& data, IesPhotometrics& out);
void ComputeCuTable(IesPhotometrics& p);
// The coefficient of utilization (0..1) for a room cavity ratio and the
// wall, ceiling cavity and floor cavity reflectances.
double ComputeCu(const IesPhotometrics& p, double rcr, double wall, double ceiling, double floor);
void PrintIesSummary(int calculated, const IesFileData& data, const IesPhotometrics& p, std::FILE* out = stdout);
