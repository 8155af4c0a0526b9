#pragma once
// Image files and encoded pictures in memory, decoded to and encoded from
// 8-bit RGBA. Every decode checks the picture's header against the size cap
// before any pixel memory is allocated, so a damaged or hostile file with a
// huge declared size fails with a message instead of exhausting memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

// Image-type codes used by the save and encode operations.
enum ImageFileType : int {
  IMAGE_TYPE_UNKNOWN = 0,
  IMAGE_TYPE_BMP = 1,
  IMAGE_TYPE_GIF = 2,
  IMAGE_TYPE_JPG = 3,
  IMAGE_TYPE_PNG = 4,
  IMAGE_TYPE_ICO = 5,
  IMAGE_TYPE_TGA = 7,
};

// A decoded picture: rows top to bottom as stored in the file, four bytes per
// pixel (r, g, b, a). hasAlpha tells whether the source had an alpha
// channel; when it had none every alpha byte is 255.
struct RgbaImage {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<uint8_t> pixels;

  size_t ByteSize() const { return static_cast<size_t>(width) * height * 4; }
};

namespace image_codec {

// Pictures are decoded (and encoded) only up to this many pixels on a side
// and in all, checked on the header before any pixel is decoded.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr uint64_t kMaxPicturePixels = uint64_t{64} << 20;
inline bool WithinPictureLimits(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         uint64_t(width) * uint64_t(height) <= kMaxPicturePixels;
}

// Largest decoded picture accepted, in MB of 8-bit RGBA pixel data. The
// default (1024 MB) admits 16384 x 16384; tests lower it.
int GetImageSizeCapMB();
void SetImageSizeCapMB(int megabytes);

// Decodes an image file. On failure returns E_FAIL, leaves out empty and
// puts a message naming the file into *error (when error is not null).
HRESULT DecodeFile(const std::string& path, RgbaImage& out, std::string* error = nullptr);

// Decodes an encoded picture held in memory; the format is recognised from
// the data.
HRESULT DecodeMemory(const void* data, size_t size, RgbaImage& out, std::string* error = nullptr);

// Encodes a picture of the given type into bytes. Alpha is written when the
// image has alpha and the type can hold it (JPEG never does).
HRESULT EncodeToMemory(const RgbaImage& image, int imageType, std::vector<uint8_t>& out,
                       std::string* error = nullptr);

// Writes a picture of the given type to a file. The file is replaced only
// when the whole picture was encoded.
HRESULT WriteFile(const std::string& path, const RgbaImage& image, int imageType,
                  std::string* error = nullptr);

// A copy of the picture scaled to width × height with a filtered resize;
// the alpha flag is kept. E_FAIL for an empty picture or a size below 1.
HRESULT Resize(const RgbaImage& image, int width, int height, RgbaImage& out);

}  // namespace image_codec

// The image-type code of a file name's extension, case-insensitive ("jpeg"
// counts as JPG); 0 for any other extension.
int GetImageTypeFromExt(const std::string& fileName);
