// Sections: size cap; decoding (header checks, channel expansion); encoding
// (memory and files); extension table.

#include "scenegraph/images/ImageCodec.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "platform/Paths.h"
#include "platform/SafeFiles.h"

namespace image_codec {
namespace {

constexpr const char* kTempTag = "writing";

std::atomic<int> g_capMB{1024};

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The image library keeps its own limit on declared pixel sizes; keep it in
// step with ours so its readers refuse too.
void ApplyLibraryLimit() {
  OIIO::attribute("limits:imagesize_MB", g_capMB.load());
}

// Readers hand out straight alpha, as stored in the file, not premultiplied.
OIIO::ImageSpec ReadConfig() {
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  return config;
}

const char* FormatName(int imageType) {
  switch (imageType) {
    case IMAGE_TYPE_BMP: return "bmp";
    case IMAGE_TYPE_GIF: return "gif";
    case IMAGE_TYPE_JPG: return "jpeg";
    case IMAGE_TYPE_PNG: return "png";
    case IMAGE_TYPE_ICO: return "ico";
    case IMAGE_TYPE_TGA: return "targa";
    default: return nullptr;
  }
}

// The header must describe one flat 2D picture whose RGBA8 copy fits the
// cap; checked before anything of pixel size is allocated.
bool CheckHeader(const OIIO::ImageSpec& header, const std::string& source, std::string* error) {
  if (header.width <= 0 || header.height <= 0 || header.depth > 1 || header.nchannels <= 0) {
    SetError(error, source + ": the picture has no valid size");
    return false;
  }
  if (!WithinPictureLimits(header.width, header.height)) {
    SetError(error, source + ": the picture is " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " pixels, larger than the limit of " +
                        std::to_string(kMaxPictureSide) + " pixels on a side and " +
                        std::to_string(kMaxPicturePixels >> 20) + " M pixels");
    return false;
  }
  const uint64_t bytes = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) * 4u;
  const uint64_t cap = static_cast<uint64_t>(GetImageSizeCapMB()) * 1024u * 1024u;
  if (bytes > cap) {
    SetError(error, source + ": the picture is " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " pixels, larger than the limit of " +
                        std::to_string(GetImageSizeCapMB()) + " MB");
    return false;
  }
  return true;
}

// Expands 1-4 decoded channels to RGBA in place (from the back, so the
// buffer can be shared): grey, grey+alpha, RGB, RGBA.
void ExpandToRgba(std::vector<uint8_t>& px, size_t pixelCount, int channels) {
  for (size_t i = pixelCount; i-- > 0;) {
    const uint8_t* s = &px[i * channels];
    uint8_t r = s[0], g = s[0], b = s[0], a = 255;
    if (channels == 2) a = s[1];
    if (channels >= 3) { g = s[1]; b = s[2]; }
    if (channels >= 4) a = s[3];
    uint8_t* d = &px[i * 4];
    d[0] = r; d[1] = g; d[2] = b; d[3] = a;
  }
}

HRESULT ReadOpened(OIIO::ImageInput& in, const std::string& source, RgbaImage& out, std::string* error) {
  const OIIO::ImageSpec& header = in.spec();
  if (!CheckHeader(header, source, error)) return E_FAIL;
  const int channels = std::min(header.nchannels, 4);
  RgbaImage image;
  image.width = header.width;
  image.height = header.height;
  image.hasAlpha = header.alpha_channel >= 0 || channels == 2 || channels == 4;
  image.pixels.resize(image.ByteSize());
  if (!in.read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT8, image.pixels.data())) {
    SetError(error, source + ": " + in.geterror());
    return E_FAIL;
  }
  ExpandToRgba(image.pixels, static_cast<size_t>(image.width) * image.height, channels);
  out = std::move(image);
  return S_OK;
}

// Image libraries report sizes through the header; writing needs the picture
// as RGB (stride 4) or RGBA.
OIIO::ImageSpec OutputSpec(const RgbaImage& image, int imageType) {
  const bool alpha = image.hasAlpha && imageType != IMAGE_TYPE_JPG;
  OIIO::ImageSpec header(image.width, image.height, alpha ? 4 : 3, OIIO::TypeDesc::UINT8);
  if (alpha) {
    header.alpha_channel = 3;
    // Our pixels carry straight (not premultiplied) alpha.
    header.attribute("oiio:UnassociatedAlpha", 1);
  }
  if (imageType == IMAGE_TYPE_JPG) header.attribute("Compression", "jpeg:90");
  return header;
}

bool CheckEncodable(const RgbaImage& image, int imageType, std::string* error) {
  if (FormatName(imageType) == nullptr) {
    SetError(error, "unknown image type " + std::to_string(imageType));
    return false;
  }
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < image.ByteSize()) {
    SetError(error, "the picture to encode has no pixels");
    return false;
  }
  // What is written must read back.
  if (!WithinPictureLimits(image.width, image.height)) {
    SetError(error, "the picture to encode is larger than a picture may be");
    return false;
  }
  return true;
}

bool WritePixels(OIIO::ImageOutput& output, const std::string& name, OIIO::ImageSpec header,
                 const RgbaImage& image, OIIO::Filesystem::IOProxy* proxy, std::string* error) {
  if (proxy != nullptr) {
    void* ptr = proxy;
    header.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &ptr);
  }
  bool ok = output.open(name, header) &&
            output.write_image(OIIO::TypeDesc::UINT8, image.pixels.data(), 4);
  ok = output.close() && ok;
  if (!ok) SetError(error, name + ": " + output.geterror());
  return ok;
}

// The picture formats we decode, recognised by their leading bytes. The
// format is chosen here rather than by the image library's probing, so that
// only readers that are fit for outside files ever see the data: icons in
// particular are not read (the library's icon reader writes past its
// buffer on some well-formed files). Targa has no signature and is the
// fallback; its reader checks the header itself.
const char* SniffFormat(const unsigned char* h, size_t n) {
  auto starts = [&](const char* magic, size_t len) { return n >= len && std::memcmp(h, magic, len) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "png";
  if (starts("\xFF\xD8\xFF", 3)) return "jpeg";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "gif";
  if (starts("BM", 2)) return "bmp";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "tiff";
  if (starts("#?RADIANCE", 10) || starts("#?RGBE", 6)) return "hdr";
  if (starts("\x76\x2F\x31\x01", 4)) return "openexr";
  if (starts("8BPS", 4)) return "psd";
  if (starts("DDS ", 4)) return "dds";
  if (n >= 12 && starts("RIFF", 4) && std::memcmp(h + 8, "WEBP", 4) == 0) return "webp";
  if (starts("\0\0\1\0", 4)) return nullptr;  // icons
  return "targa";
}

// True when every chunk of a PNG lies within the data, up to the end chunk.
// The image library's PNG reader loses memory when the data ends early, so
// a cut picture is refused before it gets there.
bool PngChunksComplete(OIIO::Filesystem::IOProxy& proxy) {
  const uint64_t size = proxy.size();
  uint64_t at = 8;
  while (at + 12 <= size) {
    unsigned char head[8];
    if (proxy.pread(head, sizeof head, static_cast<int64_t>(at)) != sizeof head) return false;
    const uint64_t length = (uint64_t{head[0]} << 24) | (uint64_t{head[1]} << 16) | (uint64_t{head[2]} << 8) | head[3];
    if (length > 0x7FFFFFFFu || at + 12 + length > size) return false;
    if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return false;
}

HRESULT DecodeThrough(OIIO::Filesystem::IOProxy& proxy, const std::string& source, RgbaImage& out,
                      std::string* error) {
  unsigned char head[16] = {};
  const size_t n = proxy.pread(head, sizeof head, 0);
  const char* format = SniffFormat(head, n);
  if (format == nullptr) {
    SetError(error, source + ": not a picture in a supported format");
    return E_FAIL;
  }
  if (std::strcmp(format, "png") == 0 && !PngChunksComplete(proxy)) {
    SetError(error, source + ": the PNG picture is cut short or damaged");
    return E_FAIL;
  }
  ApplyLibraryLimit();
  auto in = OIIO::ImageInput::create(format);
  OIIO::ImageSpec config = ReadConfig();
  void* ptr = &proxy;
  config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &ptr);
  OIIO::ImageSpec header;
  if (!in || !in->set_ioproxy(&proxy) || !in->open("picture", header, config)) {
    std::string why = in ? in->geterror() : OIIO::geterror();
    SetError(error, source + ": " + (why.empty() ? "not a picture in a supported format" : why));
    return E_FAIL;
  }
  return ReadOpened(*in, source, out, error);
}

}  // namespace

int GetImageSizeCapMB() { return g_capMB.load(); }

void SetImageSizeCapMB(int megabytes) {
  g_capMB.store(std::max(megabytes, 1));
  ApplyLibraryLimit();
}

HRESULT DecodeFile(const std::string& path, RgbaImage& out, std::string* error) {
  out = RgbaImage();
  OIIO::Filesystem::IOFile file(path, OIIO::Filesystem::IOProxy::Read);
  if (!file.opened()) {
    SetError(error, "image file " + path + ": cannot open the file");
    return E_FAIL;
  }
  return DecodeThrough(file, "image file " + path, out, error);
}

HRESULT DecodeMemory(const void* data, size_t size, RgbaImage& out, std::string* error) {
  out = RgbaImage();
  const std::string source = "picture in memory";
  if (data == nullptr || size == 0) {
    SetError(error, source + ": no data");
    return E_FAIL;
  }
  OIIO::Filesystem::IOMemReader reader(data, size);
  return DecodeThrough(reader, source, out, error);
}

HRESULT EncodeToMemory(const RgbaImage& image, int imageType, std::vector<uint8_t>& out,
                       std::string* error) {
  if (!CheckEncodable(image, imageType, error)) return E_FAIL;
  auto output = OIIO::ImageOutput::create(FormatName(imageType));
  if (!output || !output->supports("ioproxy")) {
    SetError(error, std::string("cannot encode ") + FormatName(imageType) + " into memory");
    return E_FAIL;
  }
  std::vector<uint8_t> bytes;
  OIIO::Filesystem::IOVecOutput writer(bytes);
  if (!WritePixels(*output, std::string("memory.") + FormatName(imageType),
                   OutputSpec(image, imageType), image, &writer, error)) {
    return E_FAIL;
  }
  out = std::move(bytes);
  return S_OK;
}

HRESULT WriteFile(const std::string& path, const RgbaImage& image, int imageType, std::string* error) {
  if (!CheckEncodable(image, imageType, error)) return E_FAIL;
  auto output = OIIO::ImageOutput::create(FormatName(imageType));
  if (!output) {
    SetError(error, path + ": no writer for " + FormatName(imageType));
    return E_FAIL;
  }
  // Written beside the target (a new file of our own, held while written)
  // and renamed over it, so a failed write never leaves a half-written file
  // in place of a good one.
  const std::string target = ResolveSaveTarget(path);
  RemoveStaleTemps(target, kTempTag);
  std::string temp;
  const int fd = CreateTempBeside(target, kTempTag, 0644, temp);
  if (fd < 0) {
    SetError(error, path + ": cannot create a file beside it (" + std::strerror(errno) + ")");
    return E_FAIL;
  }
  // The system's reason of the step that failed (0 when the encoder said its own).
  int reason = 0;
  auto step = [&reason](bool done) {
    if (!done && reason == 0) reason = errno ? errno : EIO;
    return done;
  };
  bool ok;
  if (output->supports("ioproxy")) {
    std::vector<uint8_t> bytes;
    ok = SUCCEEDED(EncodeToMemory(image, imageType, bytes, error)) && step(WriteAll(fd, bytes.data(), bytes.size()));
  } else {
    ok = WritePixels(*output, temp, OutputSpec(image, imageType), image, nullptr, error);
  }
  ok = ok && step(fsync(fd) == 0) && step(std::rename(temp.c_str(), target.c_str()) == 0);
  close(fd);
  if (!ok) {
    unlink(temp.c_str());
    if (error && error->empty()) {
      *error = path + ": cannot write the file" + (reason ? std::string(" (") + std::strerror(reason) + ")" : "");
    }
    return E_FAIL;
  }
  SyncFolderOf(target);
  return S_OK;
}

HRESULT Resize(const RgbaImage& image, int width, int height, RgbaImage& out) {
  if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < image.ByteSize()) {
    return E_FAIL;
  }
  OIIO::ImageSpec srcSpec(image.width, image.height, 4, OIIO::TypeDesc::UINT8);
  srcSpec.alpha_channel = 3;
  // The wrapper only reads the caller's pixels.
  const OIIO::ImageBuf src(srcSpec, const_cast<uint8_t*>(image.pixels.data()));
  OIIO::ImageSpec dstSpec(width, height, 4, OIIO::TypeDesc::UINT8);
  dstSpec.alpha_channel = 3;
  OIIO::ImageBuf dst(dstSpec);
  if (!OIIO::ImageBufAlgo::resize(dst, src)) return E_FAIL;
  RgbaImage result;
  result.width = width;
  result.height = height;
  result.hasAlpha = image.hasAlpha;
  result.pixels.resize(result.ByteSize());
  if (!dst.get_pixels(OIIO::ROI::All(), OIIO::TypeDesc::UINT8, result.pixels.data())) return E_FAIL;
  out = std::move(result);
  return S_OK;
}

}  // namespace image_codec

int GetImageTypeFromExt(const std::string& fileName) {
  const std::string ext = ToUpperAscii(GetFileExtension(fileName));
  if (ext == ".BMP") return IMAGE_TYPE_BMP;
  if (ext == ".GIF") return IMAGE_TYPE_GIF;
  if (ext == ".JPG" || ext == ".JPEG") return IMAGE_TYPE_JPG;
  if (ext == ".PNG") return IMAGE_TYPE_PNG;
  if (ext == ".ICO") return IMAGE_TYPE_ICO;
  if (ext == ".TGA") return IMAGE_TYPE_TGA;
  return IMAGE_TYPE_UNKNOWN;
}
