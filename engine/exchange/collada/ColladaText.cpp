#include "ColladaText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace Collada {

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string FromUtf16(const uint8_t* b, size_t size, bool bigEndian) {
  std::string out;
  out.reserve(size / 2 + size / 8);
  const size_t units = size / 2;
  auto unit = [&](size_t i) -> uint32_t {
    return bigEndian ? (uint32_t(b[2 * i]) << 8) | b[2 * i + 1] : (uint32_t(b[2 * i + 1]) << 8) | b[2 * i];
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;  // a lone surrogate
    }
    AppendUtf8(out, u);
  }
  return out;
}

std::string FromLatin1(const uint8_t* b, size_t size) {
  std::string out;
  out.reserve(size + size / 16);
  for (size_t i = 0; i < size; ++i) AppendUtf8(out, b[i]);
  return out;
}

// The length of the well-formed UTF-8 character at the start of b (at most
// n bytes) and its code point; 0 when the bytes are no such character.
size_t DecodeUtf8(const uint8_t* b, size_t n, uint32_t& cp) {
  const uint8_t c = b[0];
  size_t len = 0;
  uint32_t min = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b[k] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool XmlAllows(uint32_t cp) {
  return cp >= 0x20 ? (cp != 0xFFFE && cp != 0xFFFF) : (cp == 0x9 || cp == 0xA || cp == 0xD);
}

// The encoding named in the XML declaration at the start, lower-cased.
std::string DeclaredEncoding(const uint8_t* b, size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(b), std::min<size_t>(size, 200));
  if (head.substr(0, 5) != "<?xml") return {};
  const size_t end = head.find("?>");
  const size_t at = head.find("encoding");
  if (at == std::string_view::npos || (end != std::string_view::npos && at > end)) return {};
  size_t q = head.find_first_of("\"'", at);
  if (q == std::string_view::npos) return {};
  const size_t close = head.find(head[q], q + 1);
  if (close == std::string_view::npos) return {};
  std::string name(head.substr(q + 1, close - q - 1));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::string Token(const char* p) {
  const char* e = p;
  while (*e && !IsSpace(*e) && e - p < 40) ++e;
  return std::string(p, e);
}

}  // namespace

namespace {

// The conversion the bytes need.
enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16LeBom, kUtf16Be, kUtf16BeBom, kLatin1 };

Encoding Detect(const uint8_t* b, size_t size) {
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return Encoding::kUtf8Bom;
  if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) return Encoding::kUtf16LeBom;
  if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) return Encoding::kUtf16BeBom;
  // Without a mark, the first character is '<' or white space, whose other
  // byte is zero.
  if (size >= 2 && b[0] != 0 && b[1] == 0) return Encoding::kUtf16Le;
  if (size >= 2 && b[0] == 0 && b[1] != 0) return Encoding::kUtf16Be;
  const std::string declared = DeclaredEncoding(b, size);
  if (declared == "iso-8859-1" || declared == "latin1" || declared == "windows-1252") return Encoding::kLatin1;
  return Encoding::kUtf8;
}

std::string Convert(Encoding e, const uint8_t* b, size_t size) {
  switch (e) {
    case Encoding::kUtf8: return std::string(reinterpret_cast<const char*>(b), size);
    case Encoding::kUtf8Bom: return std::string(reinterpret_cast<const char*>(b + 3), size - 3);
    case Encoding::kUtf16Le: return FromUtf16(b, size, false);
    case Encoding::kUtf16LeBom: return FromUtf16(b + 2, size - 2, false);
    case Encoding::kUtf16Be: return FromUtf16(b, size, true);
    case Encoding::kUtf16BeBom: return FromUtf16(b + 2, size - 2, true);
    case Encoding::kLatin1: return FromLatin1(b, size);
  }
  return {};
}

}  // namespace

size_t Utf8Start(const void* data, size_t size) {
  const Encoding e = Detect(static_cast<const uint8_t*>(data), size);
  return e == Encoding::kUtf8 ? 0 : e == Encoding::kUtf8Bom ? 3 : std::string::npos;
}

std::string ToUtf8(const void* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(data);
  return Convert(Detect(b, size), b, size);
}

bool MakeXmlSafe(std::string_view text, std::string& out) {
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  uint32_t cp = 0;
  for (size_t len; i < n && (len = DecodeUtf8(b + i, n - i, cp)) != 0 && XmlAllows(cp);) i += len;
  if (i == n) return false;
  out.assign(text.substr(0, i));
  while (i < n) {
    const size_t len = DecodeUtf8(b + i, n - i, cp);
    if (len && XmlAllows(cp)) {
      out.append(text.substr(i, len));
    } else {
      AppendUtf8(out, 0xFFFD);
    }
    i += len ? len : 1;
  }
  return true;
}

bool ParseFloats(const char* p, std::vector<float>& out, std::string& bad) {
  for (;;) {
    while (IsSpace(*p)) ++p;
    if (*p == 0) return true;
    const char* start = p;
    if (*p == '+') ++p;  // from_chars takes no plus sign
    float value = 0.0f;
    const char* end = p;
    while (*end && !IsSpace(*end)) ++end;
    const auto r = std::from_chars(p, end, value);
    if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
      bad = Token(start);
      return false;
    }
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond float range: infinity or zero, as the double rounds.
      double wide = 0.0;
      std::from_chars(p, end, wide);
      value = static_cast<float>(wide);
    }
    out.push_back(value);
    p = end;
  }
}

bool ParseIndices(const char* p, std::vector<uint32_t>& out, std::string& bad) {
  for (;;) {
    while (IsSpace(*p)) ++p;
    if (*p == 0) return true;
    const char* start = p;
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9' && value <= 0xFFFFFFFFu) value = value * 10 + uint64_t(*p++ - '0');
    if (p == start || value > 0xFFFFFFFFu || (*p && !IsSpace(*p))) {
      bad = Token(start);
      return false;
    }
    out.push_back(static_cast<uint32_t>(value));
  }
}

void AppendFloat(std::string& out, float value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

std::string FormatFloats(const float* values, size_t count) {
  std::string out;
  out.reserve(count * 10);
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    AppendFloat(out, values[i]);
  }
  return out;
}

std::string FormatIndices(const uint32_t* values, size_t count) {
  std::string out;
  out.reserve(count * 6);
  char buffer[16];
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
    out.append(buffer, r.ptr);
  }
  return out;
}

}  // namespace Collada
