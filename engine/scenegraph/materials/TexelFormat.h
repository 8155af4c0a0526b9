#pragma once
// How a texel is laid out in a CPU pixel store, and conversions between a
// stored texel and a PixelFloat.
//
// Channel mapping (GL's own reading of the formats, so the CPU and the GPU
// see the same colour):
//   GL_RGB / GL_BGR        r, g, b; alpha reads as 1
//   GL_RGBA / GL_BGRA      r, g, b, a
//   GL_LUMINANCE           writes r; reads (L, L, L, 1)
//   GL_LUMINANCE_ALPHA     writes r and a; reads (L, L, L, A)
//   GL_ALPHA               writes a; reads (0, 0, 0, A)
//   GL_RED                 writes r; reads (R, 0, 0, 1)
// Data types: GL_UNSIGNED_BYTE (each channel clamped to [0, 1] and stored as
// value × 255 + 0.5 truncated), GL_UNSIGNED_SHORT (× 65535 + 0.5) and
// GL_FLOAT (stored as is).

#include <cstdint>

#include "foundation/math/PixelTypes.h"

struct TexelLayout {
  uint32_t format = 0;         // GL pixel format (GL_RGBA, ...)
  uint32_t dataType = 0;       // GL data type (GL_UNSIGNED_BYTE, ...)
  uint32_t bytesPerPixel = 0;
};

namespace texel_format {

// The CPU layout used for a GL internal format: 8-bit formats are stored as
// unsigned bytes, 16-bit luminance and every float format as floats. False
// for an internal format without a layout.
bool LayoutForInternalFormat(uint32_t internalFormat, TexelLayout& out);

// Number of channels of a pixel format (0 when unknown).
int ChannelCount(uint32_t format);

// Size of one channel of a data type in bytes (0 when unsupported).
int ChannelSize(uint32_t dataType);

// True when texels of this format and type can be converted and fit into
// bytesPerPixel.
bool IsSupported(uint32_t format, uint32_t dataType, uint32_t bytesPerPixel);

// Convert one stored texel; both do nothing and return false for an
// unsupported layout.
bool ReadTexel(const uint8_t* texel, uint32_t format, uint32_t dataType, uint32_t bytesPerPixel,
               PixelFloat& out);
bool WriteTexel(uint8_t* texel, uint32_t format, uint32_t dataType, uint32_t bytesPerPixel,
                const PixelFloat& value);

}  // namespace texel_format
