#include "objects/ies/IesSummary.h"

#include <cmath>

const std::array<std::array<int, 2>, IesPhotometrics::kZoneSums> kIesZoneSumBounds{
    {{0, 30}, {0, 40}, {0, 60}, {0, 90}, {90, 120}, {90, 130}, {90, 150}, {90, 180}, {0, 180}}};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSum0To90 = 3;
constexpr int kSum90To180 = 7;
constexpr int kSumAll = 8;

// (ceiling cavity, wall) reflectances of the utilization table's columns.
constexpr std::array<std::array<double, 2>, IesPhotometrics::kCuColumns> kCuReflectances{
    {{0.8, 0.7}, {0.8, 0.5}, {0.8, 0.3}, {0.8, 0.1}, {0.7, 0.7}, {0.7, 0.5}, {0.7, 0.3}, {0.7, 0.1}, {0.5, 0.5},
     {0.5, 0.3}, {0.5, 0.1}, {0.3, 0.5}, {0.3, 0.3}, {0.3, 0.1}, {0.1, 0.5}, {0.1, 0.3}, {0.1, 0.1}, {0.0, 0.0}}};
constexpr double kFloorReflectance = 0.2;

double Cos(double degrees) { return std::cos(degrees * kPi / 180.0); }

void MatchGrid(const IesFileData& data, IesPhotometrics& p) {
  for (int i = 0; i < IesPhotometrics::kColumns; ++i)
    for (size_t j = 0; j < data.horizontalAngles.size(); ++j)
      if (std::fabs(22.5 * i - data.horizontalAngles[j]) < 22.5) {
        p.columnMatched[i] = true;
        p.columnIndex[i] = static_cast<int>(j);
        ++p.columnMatches;
      }
  for (int r = 0; r < IesPhotometrics::kRows; ++r)
    for (size_t k = 0; k < data.verticalAngles.size(); ++k)
      if (std::fabs(5.0 * r - data.verticalAngles[k]) < 1.0) {
        p.rowMatched[r] = true;
        p.rowIndex[r] = static_cast<int>(k);
      }
}

bool EnoughRows(const IesPhotometrics& p) {
  bool lowMissing = false, highMissing = false;
  for (int r = 0; r <= 18; ++r) lowMissing = lowMissing || !p.rowMatched[r];
  for (int r = 18; r < IesPhotometrics::kRows; ++r) highMissing = highMissing || !p.rowMatched[r];
  return !(lowMissing && highMissing);
}

double Share(double part, double whole) { return whole > 0.0 ? part * 100.0 / whole : 0.0; }

int CieClassOf(double percentUp) {
  if (percentUp < 10.0) return 0;
  if (percentUp < 40.0) return 1;
  if (percentUp < 60.0) return 2;
  if (percentUp < 90.0) return 3;
  return 4;
}

}  // namespace

const char* IesCieClassName(int cieClass) {
  static const char* const kNames[] = {"I - Direct", "II - Semi-Direct", "III - General Diffuse",
                                       "IV - Semi-Indirect", "V - Indirect"};
  return cieClass >= 0 && cieClass < 5 ? kNames[cieClass] : "Unknown";
}

int ComputePhotometrics(const IesFileData& data, IesPhotometrics& p) {
  p = IesPhotometrics();
  MatchGrid(data, p);
  if (!EnoughRows(p)) return 0;
  for (int i = 0; i < IesPhotometrics::kColumns; ++i) {
    if (!p.columnMatched[i]) continue;
    const std::vector<float>& row = data.candela[static_cast<size_t>(p.columnIndex[i])];
    for (int r = 0; r < IesPhotometrics::kRows; ++r)
      if (p.rowMatched[r]) p.grid[i][r] = double{row[static_cast<size_t>(p.rowIndex[r])]} * data.candelaMultiplier;
  }
  for (int r = 0; r < IesPhotometrics::kRows; ++r) {
    if (!p.rowMatched[r] || p.columnMatches == 0) continue;
    double sum = 0.0;
    for (int i = 0; i < IesPhotometrics::kColumns; ++i)
      if (p.columnMatched[i]) sum += p.grid[i][r];
    p.rowMean[r] = sum / p.columnMatches;
  }
  p.lampLumens = double{data.lumensPerLamp} * data.lampCount;
  for (int z = 0; z < IesPhotometrics::kZones; ++z) {
    const int middle = 2 * z + 1;  // the row at 10 z + 5 degrees
    if (p.rowMatched[middle])
      p.zonalLumens[z] = 2.0 * kPi * p.rowMean[middle] * (Cos(10.0 * z) - Cos(10.0 * (z + 1)));
    p.luminaireLumens += p.zonalLumens[z];
  }
  for (int s = 0; s < IesPhotometrics::kZoneSums; ++s) {
    for (int z = kIesZoneSumBounds[s][0] / 10; z < kIesZoneSumBounds[s][1] / 10; ++z) p.zoneSum[s] += p.zonalLumens[z];
    p.percentOfLamp[s] = Share(p.zoneSum[s], p.lampLumens);
    p.percentOfLuminaire[s] = Share(p.zoneSum[s], p.luminaireLumens);
  }
  p.efficiency = Share(p.luminaireLumens, p.lampLumens);
  p.cieClass = CieClassOf(p.percentOfLuminaire[kSum90To180]);
  ComputeCuTable(p);
  return 1;
}

void ComputeCuTable(IesPhotometrics& p) {
  for (int rcr = 0; rcr < IesPhotometrics::kCuRows; ++rcr)
    for (int c = 0; c < IesPhotometrics::kCuColumns; ++c)
      p.cu[rcr][c] = 100.0 * ComputeCu(p, rcr, kCuReflectances[c][1], kCuReflectances[c][0], kFloorReflectance);
}

double ComputeCu(const IesPhotometrics& p, double rcr, double rw, double rc, double rf) {
  if (rw > 0.999 || rc > 0.999 || rf > 0.999 || p.lampLumens <= 0.0) return 0.0;
  static constexpr double A[9] = {0.0, 0.98, 1.05, 1.12, 1.16, 1.25, 1.25, 1.25, 0.8};
  static constexpr double K[9] = {0.0, 0.041, 0.07, 0.1, 0.136, 0.19, 0.315, 0.64, 2.1};
  double down = 0.0, up = 0.0;
  for (int z = 0; z < 9; ++z) down += p.zonalLumens[z];
  for (int z = 9; z < IesPhotometrics::kZones; ++z) up += p.zonalLumens[z];
  const double phiD = down / p.lampLumens, phiU = up / p.lampLumens;
  if (rcr < 0.001) return (phiU * rc + phiD) / (1.0 - rc * rf);
  double d = 0.0;
  for (int z = 0; z < 9; ++z) d += p.zonalLumens[z] * std::exp(-K[z] * std::pow(rcr, A[z]));
  if (phiD > 0.001) d /= p.lampLumens * phiD;
  const double f = 0.026 + 0.503 * std::exp(-0.27 * rcr) + 0.47 * std::exp(-0.119 * rcr);
  const double c1 = (1 - rw) * (1 - f * f) * rcr / (2.5 * rw * (1 - f * f) + f * rcr * (1 - rw));
  const double c2 = (1 - rc) * (1 + f) / (1 + f * rc);
  const double c3 = (1 - rf) * (1 + f) / (1 + f * rf);
  const double c0 = c1 + c2 + c3;
  return 2.5 * rw * c1 * c3 * (1 - d) * phiD / (rcr * (1 - rw) * (1 - rf) * c0) +
         rc * c2 * c3 * phiU / ((1 - rc) * (1 - rf) * c0) +
         (1 - rf * c3 * (c1 + c2) / ((1 - rf) * c0)) * d * phiD / (1 - rf);
}

// ---- the printout ---------------------------------------------------------------------------

namespace {

const char* FormatName(int format) {
  switch (format) {
    case IesFileData::kLM63_1991: return "LM-63-1991";
    case IesFileData::kLM63_1995: return "LM-63-1995";
    default: return "LM-63-1986";
  }
}

const char* Orientation(int geometry) {
  switch (geometry) {
    case 1: return "Lamp orientation =    Vertical";
    case 2: return "Lamp orientation =  Horizontal";
    case 3: return "Lamp orientation =      Tilted";
    default: return "Lamp orientation =     Unknown";
  }
}

const char* Goniometer(int type) {
  switch (type) {
    case 1: return "C";
    case 2: return "B";
    case 3: return "A";
    default: return "Unknown";
  }
}

void PrintHeader(const IesFileData& d, std::FILE* out) {
  std::fprintf(out, "\nIES Photometric Summary\nTirvane photometric utility\nVersion 1.00C\n\n");
  std::fprintf(out, "Photometric Data File Information\n");
  std::fprintf(out, "File name:       %s\n", d.path.c_str());
  std::fprintf(out, "File format:     %s\n", FormatName(d.format));
  std::fprintf(out, "TILT file name = %s\n\n", d.tilt.c_str());
  std::fprintf(out, "Luminaire Description\n");
  for (const std::string& line : d.descriptionLines) std::fprintf(out, "%s\n", line.c_str());
  std::fprintf(out, "\nLamp Data\n");
  std::fprintf(out, "Number of lamps =            %-2d\n", d.lampCount);
  std::fprintf(out, "Lumens per lamp =     %8.2f\n", d.lumensPerLamp);
  if (d.tilt != "NONE") {
    std::fprintf(out, "%s\n", Orientation(d.lampToLuminaireGeometry));
    std::fprintf(out, "Number A-MF pairs =         %-3d\n", static_cast<int>(d.tiltAngles.size()));
    for (size_t i = 0; i < d.tiltAngles.size() && i < d.tiltMultipliers.size(); ++i)
      std::fprintf(out, "%8.2f - %8.2f\n", d.tiltAngles[i], d.tiltMultipliers[i]);
  }
  std::fprintf(out, "\nLuminaire Dimensions\n");
  std::fprintf(out, "Measurement units =       %s\n", d.unitsType == 1 ? "Feet" : "Meters");
  std::fprintf(out, "Width =               %8.2f\nLength =              %8.2f\nHeight =              %8.2f\n", d.width,
               d.length, d.height);
  std::fprintf(out, "\nElectrical Data\n");
  std::fprintf(out, "Ballast factor =      %8.2f\n", d.ballastFactor);
  if (d.format != IesFileData::kLM63_1995) std::fprintf(out, "Ballast-lamp factor = %8.2f\n", d.ballastLampFactor);
  std::fprintf(out, "Ballast watts =       %8.2f\n", d.inputWatts);
  std::fprintf(out, "\nPhotometric Data\n");
  std::fprintf(out, "Multiplier =          %8.2f\n", d.candelaMultiplier);
  std::fprintf(out, "Goniometer type =       Type %s\n\n", Goniometer(d.photometricType));
}

void PrintCalculated(const IesPhotometrics& p, std::FILE* out) {
  std::fprintf(out, "Calculated Information\n");
  std::fprintf(out, "Total Lamp Lumens:     %5.2f\n", p.lampLumens);
  std::fprintf(out, "Luminaire Efficiency:  %2.1f %%\n\n", p.efficiency);
  std::fprintf(out, "CANDELA DISTRIBUTION\n      ");
  for (int i = 0; i < IesPhotometrics::kColumns; ++i) std::fprintf(out, "%8.1f", 22.5 * i);
  std::fprintf(out, "    FLUX\n");
  for (int r = 0; r < IesPhotometrics::kRows; ++r) {
    // Rows at 0, 90 and 180 degrees and at the zones' middles.
    if (r % 2 == 0 && r != 0 && r != 18 && r != 36) continue;
    std::fprintf(out, "%5.1f ", 5.0 * r);
    for (int i = 0; i < IesPhotometrics::kColumns; ++i) std::fprintf(out, "%8.1f", p.grid[i][r]);
    if (r % 2 == 1) std::fprintf(out, "%8.1f", p.zonalLumens[r / 2]);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "\nZONAL LUMEN SUMMARY\nZone       Lumens   %%Lamp  %%Fixt\n");
  static constexpr int kOrder[] = {kSum0To90, 0, 1, 2, 4, 5, 6, kSum90To180, kSumAll};
  for (int s : kOrder)
    std::fprintf(out, "%3d-%-3d %9.1f %7.1f %6.1f\n", kIesZoneSumBounds[s][0], kIesZoneSumBounds[s][1], p.zoneSum[s],
                 p.percentOfLamp[s], p.percentOfLuminaire[s]);
  std::fprintf(out, "\nCIE Classification:  Type %s\n\n", IesCieClassName(p.cieClass));
  std::fprintf(out, "COEFFICIENTS OF UTILIZATION\n");
  std::fprintf(out, "RC         80              70              50          30          10       0\n");
  std::fprintf(out, "RW   70  50  30  10   70  50  30  10   50  30  10  50  30  10  50  30  10   0\n");
  for (int rcr = 0; rcr < IesPhotometrics::kCuRows; ++rcr) {
    std::fprintf(out, "%2d ", rcr);
    for (int c = 0; c < IesPhotometrics::kCuColumns; ++c) std::fprintf(out, "%4.0f", p.cu[rcr][c]);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "\nThe coefficients assume an effective floor cavity reflectance of 20 percent.\n\n");
}

void PrintListing(const IesFileData& d, std::FILE* out) {
  std::fprintf(out, "Vertical angles =            %-3d\n", static_cast<int>(d.verticalAngles.size()));
  std::fprintf(out, "Horizontal angles =          %-3d\n", static_cast<int>(d.horizontalAngles.size()));
  for (size_t h = 0; h < d.horizontalAngles.size() && h < d.candela.size(); ++h) {
    std::fprintf(out, "Horizontal Angle =    %8.2f\n", d.horizontalAngles[h]);
    for (size_t v = 0; v < d.verticalAngles.size() && v < d.candela[h].size(); ++v)
      std::fprintf(out, "  %8.2f - %8.2f cd\n", d.verticalAngles[v], d.candela[h][v]);
  }
  std::fprintf(out,
               "\nThe file does not contain sufficient photometric data to calculate luminaire efficiency, zonal "
               "lumens, CIE distribution type and coefficients of utilization.\n\n");
}

}  // namespace

void PrintIesSummary(int calculated, const IesFileData& data, const IesPhotometrics& p, std::FILE* out) {
  PrintHeader(data, out);
  if (calculated) {
    PrintCalculated(p, out);
  } else {
    PrintListing(data, out);
  }
}
