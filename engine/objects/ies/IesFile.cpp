// Sections: reading files; lines and numbers; the reader.

#include "objects/ies/IesFile.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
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

// Lines without their ends (LF, CR LF or CR).
std::vector<std::string_view> SplitLines(const std::string& text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.data() + start, i - start);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.data() + start, text.size() - start);
  return lines;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\f' || c == '\v'; }

struct Token {
  std::string_view text;
  int line;  // 1-based line of the file
};

// The numbers of one file from a line on, one after the other.
class NumberStream {
 public:
  NumberStream(std::string file, const std::vector<std::string_view>& lines, size_t firstLine) : m_File(std::move(file)) {
    for (size_t l = firstLine; l < lines.size(); ++l) {
      std::string_view line = lines[l];
      size_t i = 0;
      while (i < line.size()) {
        while (i < line.size() && IsSeparator(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsSeparator(line[i])) ++i;
        if (i > start) m_Tokens.push_back({line.substr(start, i - start), static_cast<int>(l + 1)});
      }
    }
  }

  const std::string& File() const { return m_File; }
  size_t Left() const { return m_Tokens.size() - m_Next; }
  int Line() const { return m_Next < m_Tokens.size() ? m_Tokens[m_Next].line : 0; }

  // False with the message in error when the stream has ended or the next
  // token is no finite number (no whole number, for an integer).
  bool NextReal(float& out, std::string& error) {
    double value = 0.0;
    if (!Number(value, error)) return false;
    out = static_cast<float>(value);
    return true;
  }
  bool NextInt(int32_t& out, std::string& error) {
    const Token token = m_Next < m_Tokens.size() ? m_Tokens[m_Next] : Token{};
    double value = 0.0;
    if (!Number(value, error)) return false;
    if (value != std::floor(value) || std::fabs(value) > 2147483647.0) {
      error = Where(token.line) + "\"" + std::string(token.text) + "\" is not a whole number";
      return false;
    }
    out = static_cast<int32_t>(value);
    return true;
  }
  // count values (count already checked against Left()).
  bool NextList(size_t count, std::vector<float>& out, std::string& error) {
    out.assign(count, 0.0f);
    for (float& v : out)
      if (!NextReal(v, error)) return false;
    return true;
  }
  std::string Where(int line) const { return m_File + " line " + std::to_string(line) + ": "; }

 private:
  bool Number(double& value, std::string& error) {
    if (m_Next >= m_Tokens.size()) {
      error = "unexpected end of file " + m_File;
      return false;
    }
    const Token& token = m_Tokens[m_Next++];
    std::string_view text = token.text;
    if (text.size() > 1 && text[0] == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || stop != end || !std::isfinite(value)) {
      error = Where(token.line) + "\"" + std::string(token.text) + "\" is not a number";
      return false;
    }
    return true;
  }

  std::string m_File;
  std::vector<Token> m_Tokens;
  size_t m_Next = 0;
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
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Fail("could not open file " + path);
  // A pipe or a device would never end.
  if (!S_ISREG(info.st_mode)) return Fail(path + " is not a regular file");
  if (static_cast<uint64_t>(info.st_size) > kMaxIesFileBytes)
    return Fail(path + " is larger than " + std::to_string(kMaxIesFileBytes >> 20) + " MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("could not open file " + path);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("could not read file " + path);
  return true;
}

bool IesReader::Read() {
  if (!LoadText(m_Path, m_Text)) return false;
  const std::vector<std::string_view> lines = SplitLines(m_Text);
  size_t line = 0;
  if (!lines.empty() && lines[0] == "IESNA:LM-63-1995") {
    m_Data.format = IesFileData::kLM63_1995;
    line = 1;
  } else if (!lines.empty() && lines[0] == "IESNA91") {
    m_Data.format = IesFileData::kLM63_1991;
    line = 1;
  }
  for (; line < lines.size() && lines[line].substr(0, 5) != "TILT="; ++line)
    m_Data.descriptionLines.emplace_back(lines[line]);
  if (line == lines.size()) return Fail("unexpected end of file " + m_Path + " (no TILT line)");
  m_Data.tilt = std::string(TrimRight(lines[line].substr(5)));
  NumberStream numbers(m_Path, lines, line + 1);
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
  NumberStream tiltNumbers(tiltPath, SplitLines(text), 0);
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
  const bool read = numbers.NextInt(m_Data.lampCount, m_Error) && numbers.NextReal(m_Data.lumensPerLamp, m_Error) &&
                    numbers.NextReal(m_Data.candelaMultiplier, m_Error) && numbers.NextInt(verticalCount, m_Error) &&
                    numbers.NextInt(horizontalCount, m_Error) && numbers.NextInt(m_Data.photometricType, m_Error) &&
                    numbers.NextInt(m_Data.unitsType, m_Error) && numbers.NextReal(m_Data.width, m_Error) &&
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
  const int verticalLine = numbers.Line();
  if (!numbers.NextList(verticalCount, m_Data.verticalAngles, m_Error)) return false;
  const int horizontalLine = numbers.Line();
  if (!numbers.NextList(horizontalCount, m_Data.horizontalAngles, m_Error)) return false;
  if (!Ascending(m_Data.verticalAngles, "vertical", verticalLine) ||
      !Ascending(m_Data.horizontalAngles, "horizontal", horizontalLine))
    return false;
  m_Data.candela.resize(horizontalCount);
  for (auto& row : m_Data.candela)
    if (!numbers.NextList(verticalCount, row, m_Error)) return false;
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
