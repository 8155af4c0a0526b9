#pragma once
// Text encodings and derived names: MD5 digests in Base64, Base64 both ways,
// URL encoding and the data names made from long names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The 16-byte MD5 digest of the bytes.
std::array<uint8_t, 16> Md5Digest(std::string_view bytes);

// The Base64 text (24 characters, padded) of the MD5 digest of the string's
// bytes.
std::string MD5Codec(std::string text);

// Standard Base64 with '=' padding.
std::string Base64Encode(const void* data, size_t size);

// The Base64 text of the bytes as a new[] array with a terminating zero;
// the caller frees it with delete[].
char* BinaryDataToBase64Str(void* data, int size);

// Decodes standard Base64 (characters outside A-Z, a-z, 0-9, '+', '/',
// padding included, are skipped). Stores the byte count in *outLength and
// returns whether `out` (of *outLength bytes on entry) was large enough; when
// it was not, nothing beyond its size is written and *outLength holds the
// size needed.
bool Base64Decode(const char* text, int length, char* out, int* outLength);

class CURLCode {
 public:
  // Letters and digits are kept, white space becomes "+", every other byte
  // "%" and two upper-case hex digits.
  static std::string Encode(const char* text);
};

// The name under which data of a named object is kept: name + "_Dm", or
// MD5Codec(name) + "_Dm" when the name is longer than 127 characters.
std::string GetDataName(std::string name);
