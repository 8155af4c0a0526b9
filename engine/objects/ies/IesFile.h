#pragma once
// Reading IES photometric data files (IESNA LM-63 text: the 1986, 1991 and
// 1995 editions; other first lines read as 1986 files, whose first line is
// a description line).
//
// The file is read whole (at most kMaxIesFileBytes). After the keyword lines
// and the TILT line the numbers form one stream: values are separated by
// white space or commas, and where lines break does not matter, so rows may
// share or span lines. Lines may end in LF, CR LF or CR.
//
// A file is refused, with a message naming the file (and the line where
// there is one), when it cannot be opened or is no regular file, lacks the
// TILT line (within its first kMaxIesDescriptionLines lines), holds text where a number belongs, runs out of numbers, gives a
// count below 1 or more values than it holds, or angles that do not ascend.
// Nothing is allocated from a count before the numbers are known to be
// there. A tilt file named on the TILT line is looked for beside the IES file
// and nowhere else.

#include <cstdint>
#include <string>
#include <vector>

// One file's content as read.
struct IesFileData {
  enum Format : int32_t { kLM63_1986 = 0, kLM63_1991 = 1, kLM63_1995 = 2 };

  std::string path;
  int32_t format = kLM63_1986;
  std::vector<std::string> descriptionLines;  // keyword and text lines before TILT, in file order
  int32_t lampCount = 0;
  float lumensPerLamp = 0.0f;
  float candelaMultiplier = 0.0f;
  std::string tilt;  // the text after "TILT="
  // Tilt block (empty for "NONE").
  int32_t lampToLuminaireGeometry = 0;  // 1 vertical, 2 horizontal, 3 tilted
  std::vector<float> tiltAngles;
  std::vector<float> tiltMultipliers;
  int32_t unitsType = 0;  // 1 feet, else meters
  float width = 0.0f, length = 0.0f, height = 0.0f;
  float ballastFactor = 0.0f;
  float ballastLampFactor = 0.0f;
  float inputWatts = 0.0f;
  int32_t photometricType = 0;  // 1 type C, 2 type B, 3 type A
  std::vector<float> verticalAngles;    // degrees, ascending
  std::vector<float> horizontalAngles;  // degrees, ascending
  std::vector<std::vector<float>> candela;  // one row of vertical values per horizontal angle
};

constexpr size_t kMaxIesFileBytes = 16u << 20;
// Keyword and text lines before the TILT line that a file may hold.
constexpr size_t kMaxIesDescriptionLines = 10000;

// Reads path into data; 1 on success, 0 on failure. A failure writes its
// message to the error stream, stores it in error (when given) and leaves
// data as a default IesFileData.
int ReadIesFile(const std::string& path, IesFileData& data, std::string* error = nullptr);
