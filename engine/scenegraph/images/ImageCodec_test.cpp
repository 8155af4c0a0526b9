#include "scenegraph/images/ImageCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "platform/Random.h"

namespace {

// A picture whose every pixel differs, with a varying alpha when asked.
RgbaImage MakeGradient(int w, int h, bool alpha) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.hasAlpha = alpha;
  img.pixels.resize(img.ByteSize());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / std::max(w - 1, 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(h - 1, 1));
      p[2] = static_cast<uint8_t>((x + y) * 7);
      p[3] = alpha ? static_cast<uint8_t>((x * 13 + y * 29) & 0xFF) : 255;
    }
  }
  return img;
}

void PutBigEndian(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void PutChunk(std::string& png, const std::string& type, const std::string& data) {
  const std::string body = type + data;
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  png += body;
  PutBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                 static_cast<uInt>(body.size()))));
}

// A well-formed PNG declaring the given size whose image data is a small
// zlib stream of zeros: the shape of a decompression bomb.
std::string PngBomb(uint32_t w, uint32_t h) {
  std::string ihdr;
  PutBigEndian(ihdr, w);
  PutBigEndian(ihdr, h);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bit RGBA, no interlace
  std::vector<Bytef> zeros(1 << 20, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(zeros.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, zeros.data(),
           static_cast<uLong>(zeros.size()));
  packed.resize(packedSize);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  return png;
}

// Mean absolute difference of the colour channels (alpha left out).
double MeanChannelDifference(const RgbaImage& a, const RgbaImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 != 3) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  }
  return sum / (a.pixels.size() * 3 / 4);
}

// Runs an independent reader and returns its first output line.
std::string RunIdentify(const std::string& path) {
  const std::string cmd = "identify -format '%w %h\\n' '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  if (!pipe) return "";
  char line[128] = {};
  if (fgets(line, sizeof line, pipe.get()) == nullptr) return "";
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(ImageCodec, PngWithAlphaRoundTripsExactlyThroughMemoryAndFile) {
  const RgbaImage src = MakeGradient(37, 21, true);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(image_codec::EncodeToMemory(src, IMAGE_TYPE_PNG, bytes), S_OK);
  RgbaImage fromMemory;
  ASSERT_EQ(image_codec::DecodeMemory(bytes.data(), bytes.size(), fromMemory), S_OK);
  EXPECT_TRUE(fromMemory.hasAlpha);
  EXPECT_EQ(fromMemory.width, 37);
  EXPECT_EQ(fromMemory.height, 21);
  EXPECT_EQ(fromMemory.pixels, src.pixels);

  const std::string path = testing_support::TestTempDir() + "alpha.png";
  ASSERT_EQ(image_codec::WriteFile(path, src, IMAGE_TYPE_PNG), S_OK);
  RgbaImage fromFile;
  ASSERT_EQ(image_codec::DecodeFile(path, fromFile), S_OK);
  EXPECT_EQ(fromFile.pixels, src.pixels);
}

TEST(ImageCodec, JpegDropsAlphaAndKeepsColoursClose) {
  const RgbaImage src = MakeGradient(64, 48, true);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(image_codec::EncodeToMemory(src, IMAGE_TYPE_JPG, bytes), S_OK);
  RgbaImage back;
  ASSERT_EQ(image_codec::DecodeMemory(bytes.data(), bytes.size(), back), S_OK);
  EXPECT_FALSE(back.hasAlpha);
  ASSERT_EQ(back.pixels.size(), src.pixels.size());
  for (size_t i = 3; i < back.pixels.size(); i += 4) ASSERT_EQ(back.pixels[i], 255) << i;
  EXPECT_LE(MeanChannelDifference(src, back), 8.0);
}

TEST(ImageCodec, EverySavedTypeIsReadByAnIndependentReader) {
  // Icons are written but never decoded here (see IconsAreRefused).
  struct Case { int type; const char* name; bool alpha; bool decodes; };
  const Case cases[] = {
      {IMAGE_TYPE_BMP, "out.bmp", false, true}, {IMAGE_TYPE_BMP, "outa.bmp", true, true},
      {IMAGE_TYPE_GIF, "out.gif", false, true}, {IMAGE_TYPE_JPG, "out.jpg", true, true},
      {IMAGE_TYPE_PNG, "out.png", false, true}, {IMAGE_TYPE_ICO, "out.ico", true, false},
      {IMAGE_TYPE_TGA, "out.tga", true, true},  {IMAGE_TYPE_TGA, "out3.tga", false, true},
  };
  const std::string dir = testing_support::MakeTempSubdir("saved_types");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage src = MakeGradient(30, 20, c.alpha);
    const std::string path = dir + c.name;
    std::string error;
    ASSERT_EQ(image_codec::WriteFile(path, src, c.type, &error), S_OK) << error;
    EXPECT_EQ(RunIdentify(path), "30 20");
    if (!c.decodes) continue;
    RgbaImage back;
    ASSERT_EQ(image_codec::DecodeFile(path, back, &error), S_OK) << error;
    EXPECT_EQ(back.width, 30);
    EXPECT_EQ(back.height, 20);
  }
}

TEST(ImageCodec, IconsAreRefusedWithAMessage) {
  // The image library's icon reader overruns its buffer on some valid
  // icons (a 24-bit 12 x 6 one among them), so icons are not decoded at all.
  const std::string path = testing_support::TestTempDir() + "small.ico";
  ASSERT_EQ(image_codec::WriteFile(path, MakeGradient(12, 6, false), IMAGE_TYPE_ICO), S_OK);
  RgbaImage out;
  std::string error;
  EXPECT_EQ(image_codec::DecodeFile(path, out, &error), E_FAIL);
  EXPECT_NE(error.find("not a picture in a supported format"), std::string::npos) << error;
  const std::string bytes = testing_support::ReadFileBytes(path);
  EXPECT_EQ(image_codec::DecodeMemory(bytes.data(), bytes.size(), out, &error), E_FAIL);
}

TEST(ImageCodec, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  // 200000 x 200000 RGBA would be 160 GB; the header alone must be refused.
  const std::string bomb = PngBomb(200000, 200000);
  RgbaImage out;
  std::string error;
  EXPECT_EQ(image_codec::DecodeMemory(bomb.data(), bomb.size(), out, &error), E_FAIL);
  EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;
  EXPECT_TRUE(out.pixels.empty());

  const std::string path = testing_support::TestTempDir() + "bomb.png";
  ASSERT_TRUE(testing_support::WriteFileBytes(path, bomb));
  EXPECT_EQ(image_codec::DecodeFile(path, out, &error), E_FAIL);
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(ImageCodec, CapIsAdjustableAndAppliesToModestPictures) {
  const int saved = image_codec::GetImageSizeCapMB();
  image_codec::SetImageSizeCapMB(1);
  const RgbaImage src = MakeGradient(1024, 300, false);  // 1.2 MB as RGBA
  std::vector<uint8_t> bytes;
  ASSERT_EQ(image_codec::EncodeToMemory(src, IMAGE_TYPE_PNG, bytes), S_OK);
  RgbaImage out;
  EXPECT_EQ(image_codec::DecodeMemory(bytes.data(), bytes.size(), out), E_FAIL);
  image_codec::SetImageSizeCapMB(saved);
  EXPECT_EQ(image_codec::DecodeMemory(bytes.data(), bytes.size(), out), S_OK);
}

TEST(ImageCodec, DamagedInputGivesAnErrorNotACrash) {
  const RgbaImage src = MakeGradient(40, 40, true);
  std::vector<uint8_t> png;
  ASSERT_EQ(image_codec::EncodeToMemory(src, IMAGE_TYPE_PNG, png), S_OK);
  std::vector<uint8_t> jpeg;
  ASSERT_EQ(image_codec::EncodeToMemory(src, IMAGE_TYPE_JPG, jpeg), S_OK);
  // Damaged image data of unchanged length (the chunk checksum no longer
  // matches). A PNG cut short is left out: the image library leaks a message
  // string on that path, which the leak checker would report.
  std::vector<uint8_t> damagedPng = png;
  for (size_t i = png.size() / 2; i < png.size() / 2 + 16; ++i) damagedPng[i] ^= 0x5A;
  const std::string garbage = "this is not a picture at all";
  struct Case { const char* what; std::vector<uint8_t> bytes; };
  const Case cases[] = {
      {"damaged png", damagedPng},
      {"truncated jpeg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 3)},
      {"text", std::vector<uint8_t>(garbage.begin(), garbage.end())},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RgbaImage out;
    std::string error;
    EXPECT_EQ(image_codec::DecodeMemory(c.bytes.data(), c.bytes.size(), out, &error), E_FAIL);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.pixels.empty());
  }
  RgbaImage out;
  EXPECT_EQ(image_codec::DecodeFile(testing_support::TestTempDir() + "missing.png", out), E_FAIL);
}

// Pictures cut at many points or with bytes changed fail or decode, and
// every refused decode frees what it took (the sanitizer build checks).
TEST(ImageCodec, MutatedPicturesOfEveryTypeFailCleanly) {
  const RgbaImage src = MakeGradient(24, 16, true);
  SeedRand(11);
  for (int type : {IMAGE_TYPE_PNG, IMAGE_TYPE_JPG, IMAGE_TYPE_BMP, IMAGE_TYPE_GIF, IMAGE_TYPE_TGA}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> good;
    ASSERT_EQ(image_codec::EncodeToMemory(src, type, good), S_OK);
    for (int i = 0; i < 120; ++i) {
      std::vector<uint8_t> bytes = good;
      if (i < 60) {
        bytes.resize(bytes.size() * static_cast<size_t>(i) / 60);
      } else {
        for (int flips = 0; flips < 4; ++flips) bytes[static_cast<size_t>(NextRand()) % bytes.size()] ^= uint8_t(1 + NextRand() % 255);
      }
      RgbaImage out;
      std::string error;
      if (FAILED(image_codec::DecodeMemory(bytes.data(), bytes.size(), out, &error))) {
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.pixels.empty());
      }
    }
  }
}

TEST(ImageCodec, FailedWriteLeavesTheExistingFile) {
  const std::string path = testing_support::TestTempDir() + "keep.png";
  ASSERT_TRUE(testing_support::WriteFileBytes(path, "good old content"));
  RgbaImage empty;
  EXPECT_EQ(image_codec::WriteFile(path, empty, IMAGE_TYPE_PNG), E_FAIL);
  EXPECT_EQ(image_codec::WriteFile(path, MakeGradient(4, 4, false), 99), E_FAIL);
  EXPECT_EQ(testing_support::ReadFileBytes(path), "good old content");
  EXPECT_EQ(image_codec::WriteFile(testing_support::TestTempDir() + "no/such/dir/x.png",
                                   MakeGradient(4, 4, false), IMAGE_TYPE_PNG),
            E_FAIL);
}

// A disk that fills up while the picture is written (here a file-size
// limit): the message names the file and the system's reason, and the good
// file and its folder are as they were.
TEST(ImageCodec, AFullDiskIsReportedWithItsReasonAndKeepsTheGoodFile) {
  const std::string dir = testing_support::MakeTempSubdir("fulldisk");
  const std::string path = dir + "keep.png";
  ASSERT_TRUE(testing_support::WriteFileBytes(path, "good old content"));
  const RgbaImage big = MakeGradient(256, 256, true);
  std::string error;
  HRESULT result = S_OK;
  {
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    result = image_codec::WriteFile(path, big, IMAGE_TYPE_PNG, &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);
  }
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(error, path + ": cannot write the file (" + std::strerror(EFBIG) + ")");
  EXPECT_EQ(testing_support::ReadFileBytes(path), "good old content");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  // A folder that does not exist says why too.
  EXPECT_EQ(image_codec::WriteFile(dir + "no/x.png", big, IMAGE_TYPE_PNG, &error), E_FAIL);
  EXPECT_EQ(error, dir + "no/x.png: cannot create a file beside it (" + std::strerror(ENOENT) + ")");
}

TEST(ImageCodec, ImageTypeFromExtension) {
  struct Case { const char* name; int type; };
  const Case cases[] = {
      {"a.bmp", IMAGE_TYPE_BMP}, {"a.GIF", IMAGE_TYPE_GIF},  {"C:\\x\\a.Jpg", IMAGE_TYPE_JPG},
      {"a.jpeg", IMAGE_TYPE_JPG}, {"dir/a.PNG", IMAGE_TYPE_PNG}, {"a.ico", IMAGE_TYPE_ICO},
      {"a.tga", IMAGE_TYPE_TGA}, {"a.tif", IMAGE_TYPE_UNKNOWN}, {"png", IMAGE_TYPE_UNKNOWN},
      {"a.png.txt", IMAGE_TYPE_UNKNOWN}, {"", IMAGE_TYPE_UNKNOWN},
  };
  for (const Case& c : cases) EXPECT_EQ(GetImageTypeFromExt(c.name), c.type) << c.name;
}

}  // namespace
