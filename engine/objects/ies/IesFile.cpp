// Sections: reading files; lines and numbers; the reader.

#include "objects/ies/IesFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

// ---- reading files ------------------------------------------------------------------

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A bare file name: no folder part, not "." or "..".
bool IsBareFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// ---- lines and numbers ----------------------------------------------------------------

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The lines of a text one at a time, without their ends (LF, CR LF or CR).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : m_Text(text) {}

  bool Next(std::string_view& line) {
    if (m_Pos >= m_Text.size()) return false;
    size_t end = m_Pos;
    while (end < m_Text.size() && !IsLineEnd(m_Text[end])) ++end;
    line = m_Text.substr(m_Pos, end - m_Pos);
    if (end < m_Text.size() && m_Text[end] == '\r' && end + 1 < m_Text.size() && m_Text[end + 1] == '\n') ++end;
    m_Pos = std::min(end + 1, m_Text.size());
    ++m_Line;
    return true;
  }
  // Where the next line starts, and the 1-based number of the last line given.
  size_t Offset() const { return m_Pos; }
  int Line() const { return m_Line; }

 private:
  std::string_view m_Text;
  size_t m_Pos = 0;
  int m_Line = 0;
};

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\f' || c == '\v' || IsLineEnd(c); }

// The numbers of one file from an offset on, one after the other. The text
// is scanned in place: nothing is stored per line or per token.
class NumberStream {
 public:
  // line: the 1-based line at offset.
  NumberStream(std::string file, std::string_view text, size_t offset, int line)
      : m_File(std::move(file)), m_Text(text), m_Pos(offset), m_Line(line) {
    for (size_t i = offset; i < text.size();) {
      while (i < text.size() && IsSeparator(text[i])) ++i;
      if (i == text.size()) break;
      ++m_Left;
      while (i < text.size() && !IsSeparator(text[i])) ++i;
    }
  }

  const std::string& File() const { return m_File; }
  size_t Left() const { return m_Left; }
  // The line of the next number (0 when none is left).
  int Line() {
    SkipSeparators();
    return m_Left ? m_Line : 0;
  }

  // False with the message in error when the stream has ended or the next
  // token is no finite number (no whole number, for an integer).
  bool NextReal(float& out, std::string& error) {
    double value = 0.0;
    std::string_view token;
    if (!Number(value, token, error)) return false;
    out = static_cast<float>(value);
    return true;
  }
  bool NextInt(int32_t& out, std::string& error) {
    double value = 0.0;
    std::string_view token;
    if (!Number(value, token, error)) return false;
    if (value != std::floor(value) || std::fabs(value) > 2147483647.0) {
      error = Where(m_Line) + "\"" + std::string(token) + "\" is not a whole number";
      return false;
    }
    out = static_cast<int32_t>(value);
    return true;
  }
  // count values (count already checked against Left()), each within
  // [lo, hi] when bounds are given (what names them in the message).
  bool NextList(size_t count, std::vector<float>& out, std::string& error, const char* what = nullptr,
                double lo = -HUGE_VAL, double hi = HUGE_VAL) {
    out.assign(count, 0.0f);
    for (float& v : out)
      if (!NextReal(v, error) || !Within(v, lo, hi, what, error)) return false;
    return true;
  }
  // Whether the number just read lies in [lo, hi]; else the message names
  // its line.
  bool Within(double value, double lo, double hi, const char* what, std::string& error) const {
    if (value >= lo && value <= hi) return true;
    std::string range = lo == -HUGE_VAL ? "at most " + Text(hi)
                        : hi == HUGE_VAL ? "at least " + Text(lo)
                                         : "from " + Text(lo) + " to " + Text(hi);
    error = Where(m_Line) + (what ? what : "a value") + " of " + Text(value) + " is out of its range (" + range + ")";
    return false;
  }
  std::string Where(int line) const { return m_File + " line " + std::to_string(line) + ": "; }
  static std::string Text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
  }

 private:
  void SkipSeparators() {
    while (m_Pos < m_Text.size() && IsSeparator(m_Text[m_Pos])) {
      const char c = m_Text[m_Pos++];
      // CR LF is one line end.
      if (c == '\n' || (c == '\r' && (m_Pos == m_Text.size() || m_Text[m_Pos] != '\n'))) ++m_Line;
    }
  }
  // The next token as a finite number; on return m_Line is the token's line.
  bool Number(double& value, std::string_view& token, std::string& error) {
    SkipSeparators();
    if (m_Left == 0) {
      error = "unexpected end of file " + m_File;
      return false;
    }
    const size_t start = m_Pos;
    while (m_Pos < m_Text.size() && !IsSeparator(m_Text[m_Pos])) ++m_Pos;
    --m_Left;
    token = m_Text.substr(start, m_Pos - start);
    std::string_view text = token;
    if (text.size() > 1 && text[0] == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || stop != end || !std::isfinite(value)) {
      error = Where(m_Line) + "\"" + std::string(token) + "\" is not a number";
      return false;
    }
    // Every value is kept as a float.
    if (std::fabs(value) > std::numeric_limits<float>::max()) {
      error = Where(m_Line) + "\"" + std::string(token) + "\" is out of range";
      return false;
    }
    return true;
  }

  std::string m_File;
  std::string_view m_Text;
  size_t m_Pos;
  int m_Line;
  size_t m_Left = 0;
};

// ---- the reader ---------------------------------------------------------------------

class IesReader {
 public:
  IesReader(const std::string& path, IesFileData& data) : m_Path(path), m_Data(data) {}

  bool Read();
  const std::string& Error() const { return m_Error; }

 private:
  bool Fail(std::string message) {
    m_Error = std::move(message);
    return false;
  }
  bool LoadText(const std::string& path, std::string& text);
  bool ReadTiltData(NumberStream& numbers);
  bool ReadTilt(NumberStream& numbers);
  bool ReadRecords(NumberStream& numbers);
  bool ReadAngles(NumberStream& numbers, int32_t verticalCount, int32_t horizontalCount);
  bool Ascending(const std::vector<float>& angles, const char* which, int line);

  const std::string& m_Path;
  IesFileData& m_Data;
  std::string m_Text;
  std::string m_Error;
};

bool IesReader::LoadText(const std::string& path, std::string& text) {
  // Opened without waiting and checked on the open file, so a pipe or a
  // device put in the file's place never blocks the read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("could not open file " + path);
  struct stat info {};
  bool ok = true;
  if (fstat(fd, &info) != 0)
    ok = Fail("could not open file " + path);
  else if (!S_ISREG(info.st_mode))
    ok = Fail(path + " is not a regular file");
  else if (static_cast<uint64_t>(info.st_size) > kMaxIesFileBytes)
    ok = Fail(path + " is larger than " + std::to_string(kMaxIesFileBytes >> 20) + " MiB");
  if (ok) {
    text.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = Fail("could not read file " + path);
      if (n <= 0) break;  // an error, or a file that shrank
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  close(fd);
  return ok;
}

bool IesReader::Read() {
  if (!LoadText(m_Path, m_Text)) return false;
  LineReader lines(m_Text);
  std::string_view line;
  bool more = lines.Next(line);
  if (more && line == "IESNA:LM-63-1995") {
    m_Data.format = IesFileData::kLM63_1995;
    more = lines.Next(line);
  } else if (more && line == "IESNA91") {
    m_Data.format = IesFileData::kLM63_1991;
    more = lines.Next(line);
  }
  for (; more && line.substr(0, 5) != "TILT="; more = lines.Next(line)) {
    if (m_Data.descriptionLines.size() == kMaxIesDescriptionLines)
      return Fail(m_Path + ": no TILT line in the first " + std::to_string(kMaxIesDescriptionLines) + " lines");
    m_Data.descriptionLines.emplace_back(line);
  }
  if (!more) return Fail("unexpected end of file " + m_Path + " (no TILT line)");
  m_Data.tilt = std::string(TrimRight(line.substr(5)));
  NumberStream numbers(m_Path, m_Text, lines.Offset(), lines.Line() + 1);
  return ReadTilt(numbers) && ReadRecords(numbers);
}

bool IesReader::ReadTilt(NumberStream& numbers) {
  if (m_Data.tilt == "NONE") return true;
  if (m_Data.tilt == "INCLUDE") return ReadTiltData(numbers);
  if (!IsBareFileName(m_Data.tilt))
    return Fail(m_Path + ": the tilt file \"" + m_Data.tilt + "\" must be a file beside it");
  const std::string tiltPath = FolderOf(m_Path) + m_Data.tilt;
  std::string text;
  if (!LoadText(tiltPath, text)) return false;
  NumberStream tiltNumbers(tiltPath, text, 0, 1);
  return ReadTiltData(tiltNumbers);
}

bool IesReader::ReadTiltData(NumberStream& numbers) {
  int32_t pairs = 0;
  if (!numbers.NextInt(m_Data.lampToLuminaireGeometry, m_Error)) return false;
  const int line = numbers.Line();
  if (!numbers.NextInt(pairs, m_Error)) return false;
  if (pairs < 1) return Fail(numbers.Where(line) + std::to_string(pairs) + " tilt angles");
  if (static_cast<uint64_t>(pairs) * 2 > numbers.Left())
    return Fail(numbers.Where(line) + std::to_string(pairs) + " tilt angles and multipliers, but " +
                std::to_string(numbers.Left()) + " numbers follow");
  return numbers.NextList(pairs, m_Data.tiltAngles, m_Error) &&
         numbers.NextList(pairs, m_Data.tiltMultipliers, m_Error);
}

bool IesReader::ReadRecords(NumberStream& numbers) {
  int32_t verticalCount = 0, horizontalCount = 0;
  // Values outside what a luminaire can have are refused where they stand:
  // a file of no lamps, no light or an unknown kind describes nothing. A
  // lumen value of -1 marks absolute photometry.
  auto lumens = [&] {
    return numbers.NextReal(m_Data.lumensPerLamp, m_Error) &&
           (m_Data.lumensPerLamp == -1.0f || numbers.Within(m_Data.lumensPerLamp, 0, HUGE_VAL, "the lumens per lamp", m_Error));
  };
  const bool read = numbers.NextInt(m_Data.lampCount, m_Error) &&
                    numbers.Within(m_Data.lampCount, 1, HUGE_VAL, "the number of lamps", m_Error) && lumens() &&
                    numbers.NextReal(m_Data.candelaMultiplier, m_Error) &&
                    numbers.Within(m_Data.candelaMultiplier, 0, HUGE_VAL, "the candela multiplier", m_Error) &&
                    numbers.NextInt(verticalCount, m_Error) && numbers.NextInt(horizontalCount, m_Error) &&
                    numbers.NextInt(m_Data.photometricType, m_Error) &&
                    numbers.Within(m_Data.photometricType, 1, 3, "the photometric type", m_Error) &&
                    numbers.NextInt(m_Data.unitsType, m_Error) &&
                    numbers.Within(m_Data.unitsType, 1, 2, "the units type", m_Error) &&
                    numbers.NextReal(m_Data.width, m_Error) &&
                    numbers.NextReal(m_Data.length, m_Error) && numbers.NextReal(m_Data.height, m_Error) &&
                    numbers.NextReal(m_Data.ballastFactor, m_Error) &&
                    numbers.NextReal(m_Data.ballastLampFactor, m_Error) && numbers.NextReal(m_Data.inputWatts, m_Error);
  return read && ReadAngles(numbers, verticalCount, horizontalCount);
}

bool IesReader::ReadAngles(NumberStream& numbers, int32_t verticalCount, int32_t horizontalCount) {
  if (verticalCount < 1 || horizontalCount < 1)
    return Fail(m_Path + ": " + std::to_string(verticalCount) + " vertical and " + std::to_string(horizontalCount) +
                " horizontal angles");
  const uint64_t needed = uint64_t(verticalCount) + uint64_t(horizontalCount) +
                          uint64_t(verticalCount) * uint64_t(horizontalCount);
  if (needed > numbers.Left())
    return Fail(m_Path + ": " + std::to_string(verticalCount) + " vertical and " + std::to_string(horizontalCount) +
                " horizontal angles need " + std::to_string(needed) + " more numbers, the file holds " +
                std::to_string(numbers.Left()));
  // Vertical angles run from -90 (types A and B) to 180 degrees, horizontal
  // ones from -90 to 360.
  const int verticalLine = numbers.Line();
  if (!numbers.NextList(verticalCount, m_Data.verticalAngles, m_Error, "a vertical angle", -90, 180)) return false;
  const int horizontalLine = numbers.Line();
  if (!numbers.NextList(horizontalCount, m_Data.horizontalAngles, m_Error, "a horizontal angle", -90, 360))
    return false;
  if (!Ascending(m_Data.verticalAngles, "vertical", verticalLine) ||
      !Ascending(m_Data.horizontalAngles, "horizontal", horizontalLine))
    return false;
  m_Data.candela.resize(horizontalCount);
  for (auto& row : m_Data.candela)
    if (!numbers.NextList(verticalCount, row, m_Error, "a candela value", 0)) return false;
  return true;
}

bool IesReader::Ascending(const std::vector<float>& angles, const char* which, int line) {
  for (size_t i = 1; i < angles.size(); ++i)
    if (!(angles[i] > angles[i - 1]))
      return Fail(m_Path + " line " + std::to_string(line) + ": the " + which + " angles do not ascend");
  return true;
}

}  // namespace

int ReadIesFile(const std::string& path, IesFileData& data, std::string* error) {
  data = IesFileData();
  data.path = path;
  IesReader reader(data.path, data);
  if (reader.Read()) return 1;
  std::fprintf(stderr, "ERROR: %s\n", reader.Error().c_str());
  if (error) *error = reader.Error();
  data = IesFileData();
  return 0;
}
