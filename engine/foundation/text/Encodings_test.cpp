#include "foundation/text/Encodings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string Hex(const std::array<uint8_t, 16>& digest) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

TEST(Encodings, Md5KnownAnswers) {
  const struct {
    std::string input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},  // padding fits one block
      {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},  // padding needs a second
      {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Md5Digest(c.input)), c.hex) << c.input.size();
  EXPECT_EQ(MD5Codec(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
  EXPECT_EQ(MD5Codec("abc"), "kAFQmDzST7DWlj99KOF/cg==");
}

TEST(Encodings, Base64RoundTripsTheStandardVectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    std::unique_ptr<char[]> text(
        BinaryDataToBase64Str(const_cast<char*>(c.plain), static_cast<int>(std::strlen(c.plain))));
    EXPECT_STREQ(text.get(), c.encoded);
    char out[16] = {};
    int outLength = sizeof out;
    EXPECT_TRUE(Base64Decode(c.encoded, static_cast<int>(std::strlen(c.encoded)), out, &outLength));
    EXPECT_EQ(std::string(out, outLength), c.plain);
  }
}

TEST(Encodings, Base64DecodeSkipsForeignCharactersAndChecksRoom) {
  const std::string text = "Zm9v\r\nYm#Fy";
  char out[6];
  int outLength = sizeof out;
  EXPECT_TRUE(Base64Decode(text.c_str(), static_cast<int>(text.size()), out, &outLength));
  EXPECT_EQ(std::string(out, outLength), "foobar");

  char small[4] = {'.', '.', '.', '.'};
  outLength = 3;
  EXPECT_FALSE(Base64Decode("Zm9vYmFy", 8, small, &outLength));
  EXPECT_EQ(outLength, 6) << "the size needed";
  EXPECT_EQ(std::string(small, 3), "foo");
  EXPECT_EQ(small[3], '.') << "nothing written beyond the room given";

  const unsigned char binary[] = {0x00, 0xFF, 0x10, 0x80};
  std::unique_ptr<char[]> encoded(BinaryDataToBase64Str(const_cast<unsigned char*>(binary), 4));
  char back[4];
  outLength = 4;
  ASSERT_TRUE(Base64Decode(encoded.get(), static_cast<int>(std::strlen(encoded.get())), back,
                           &outLength));
  EXPECT_EQ(std::memcmp(back, binary, 4), 0);
}

TEST(Encodings, UrlEncoding) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"azAZ09", "azAZ09"}, {"a b\tc\n", "a+b+c+"}, {"/", "%2F"},  {"\xB0", "%B0"},
               {"%+&=", "%25%2B%26%3D"}, {"-_.~", "%2D%5F%2E%7E"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(CURLCode::Encode(c.in), c.out) << c.in;
  EXPECT_EQ(CURLCode::Encode(nullptr), "");
}

TEST(Encodings, DataNameHashesNamesLongerThan127) {
  const std::string name127(127, 'n'), name128(128, 'n');
  EXPECT_EQ(GetDataName("Wall"), "Wall_Dm");
  EXPECT_EQ(GetDataName(name127), name127 + "_Dm");
  EXPECT_EQ(GetDataName(name128), MD5Codec(name128) + "_Dm");
  EXPECT_EQ(GetDataName(name128).size(), 24u + 3u);
}

}  // namespace
