#pragma once
// Text helpers of the COLLADA reader and writer: the document's encoding
// turned into UTF-8, lists of numbers read and written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Collada {

// The document's bytes as UTF-8: a UTF-8 byte-order mark is dropped; UTF-16
// (little or big endian) is recognised by its byte-order mark or, without
// one, by the zero byte beside the first character; ISO-8859-1 (or
// Windows-1252) is taken from the XML declaration. Anything else is taken as
// UTF-8 as it stands.
std::string ToUtf8(const void* data, size_t size);
// Where UTF-8 text starts in the bytes as they stand (0, or 3 after a
// byte-order mark); npos when they need ToUtf8.
size_t Utf8Start(const void* data, size_t size);

// Text as an XML document may hold it: bytes that are not UTF-8 and the
// characters XML forbids (control characters but tab, line feed and return)
// each become U+FFFD. False, with out untouched, when the text is fine as it
// stands.
bool MakeXmlSafe(std::string_view text, std::string& out);

// Reads white-space separated numbers from text up to its end (or a zero
// byte). False at the first token that is not a number of the kind (bad
// holds that token, cut to 40 characters); out then holds the values before
// it. Integers must lie in 0 .. 2^32 - 1.
bool ParseFloats(const char* text, std::vector<float>& out, std::string& bad);
bool ParseIndices(const char* text, std::vector<uint32_t>& out, std::string& bad);

// Shortest text that reads back to the same float.
void AppendFloat(std::string& out, float value);
// Values separated by single blanks.
std::string FormatFloats(const float* values, size_t count);
std::string FormatIndices(const uint32_t* values, size_t count);

}  // namespace Collada
