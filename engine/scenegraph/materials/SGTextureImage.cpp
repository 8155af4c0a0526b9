// Sections: construction and store; GL objects; preview;
// IRenderAttatch; free GL helpers.

#include "scenegraph/materials/SGTextureImage.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/GLPlatformContext.h"
#include "scenegraph/GLStateScopes.h"
#include "scenegraph/materials/TexelFormat.h"
#include "scenegraph/materials/TextureHelpers.h"

namespace {

// Errors raised before we start are not ours to report.
void ClearGLErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Rectangle textures have no mipmaps and no repeat.
bool IsRectangle(GLenum target) { return target == GL_TEXTURE_RECTANGLE; }

GLenum CompressedFormatFor(uint32_t internalFormat) {
  switch (internalFormat) {
    case GL_RGB: case GL_RGB8: return GL_COMPRESSED_RGB;
    case GL_RGBA: case GL_RGBA8: return GL_COMPRESSED_RGBA;
    default: return internalFormat;  // only 8-bit colour is worth compressing
  }
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// ---- Construction and store ------------------------------------------------

SGTextureImage::SGTextureImage(bool inMemoryStore, uint32_t target) : m_nTarget(target) {
  if (CMemManager* manager = CMemManager::getSingletonPtr()) {
    m_pImage = new TextureMap(*manager, !inMemoryStore);
  } else {
    std::printf("SGTextureImage: no memory manager for the pixel store\n");
  }
}

SGTextureImage::SGTextureImage(CMemManager* manager, uint32_t target) : m_nTarget(target) {
  if (manager == nullptr) manager = CMemManager::getSingletonPtr();
  if (manager != nullptr) {
    m_pImage = new TextureMap(*manager, true);
  } else {
    std::printf("SGTextureImage: no memory manager for the pixel store\n");
  }
}

SGTextureImage::~SGTextureImage() { DeleteGLObject(); }

void SGTextureImage::SetTextureMap(TextureMap* map) {
  m_pImage = map;
  InvalidatePreview();
}

// ---- GL objects --------------------------------------------------------------

void SGTextureImage::RecordGLLayout(int width, int height, uint32_t internalFormat, uint32_t format,
                                    uint32_t type) {
  m_glWidth = width;
  m_glHeight = height;
  m_glInternalFormat = internalFormat;
  m_glFormat = format;
  m_glType = type;
}

void SGTextureImage::ForgetStaleName() {
  if (m_nTexID == 0 || m_Names.IsLive()) return;
  m_nTexID = 0;
  RecordGLLayout(0, 0, 0, 0, 0);
}

void SGTextureImage::BuildGLTextureObj(bool compress, bool noMipMaps, bool pageOut) {
  ForgetStaleName();
  // Without a current context (a loader run before the window has one, or on
  // a thread of its own) the pixels wait; Validate builds the object once a
  // context draws them.
  if (m_nTexID != 0 || !m_pImage || !HasCurrentGLContext()) return;
  TextureMap& map = *m_pImage;
  const void* pixels = map.GetData();
  if (pixels == nullptr || map.GetSizeInByte() == 0) return;

  const bool exact = IsUncompressedTextureName(m_strName);
  const bool compressed = compress && bNeedCompress() && !exact;
  const bool mipmaps = bNeedMipMapGen() && !noMipMaps && !exact && !IsRectangle(m_nTarget);
  const GLenum internal = compressed ? CompressedFormatFor(map.m_nInternalFormat) : map.m_nInternalFormat;

  ClearGLErrors();
  glGenTextures(1, &m_nTexID);
  m_Names.Renew();
  {
    ScopedTextureBinding bind(m_nTarget, m_nTexID);
    ScopedPixelAlignment packed;
    glTexImage2D(m_nTarget, 0, internal, map.Width(), map.Height(), 0, map.m_nFormat, map.m_nDataType,
                 pixels);
    if (mipmaps) glGenerateMipmap(m_nTarget);
    glTexParameteri(m_nTarget, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(m_nTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = IsRectangle(m_nTarget) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(m_nTarget, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(m_nTarget, GL_TEXTURE_WRAP_T, wrap);
    if (mipmaps && m_bSamplingSet) ApplySamplingToBound();
  }
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    std::printf("BuildGLTextureObj(): GL error 0x%04X for texture \"%s\"\n", error, m_strName.c_str());
    DeleteGLObject();
    return;
  }
  RecordGLLayout(map.Width(), map.Height(), map.m_nInternalFormat, map.m_nFormat, map.m_nDataType);
  PreparePreview();
  if (pageOut && map.IsPageable()) map.PutToDisk();
}

void SGTextureImage::SetSampling(const TextureSampling& sampling) {
  m_Sampling = sampling;
  m_bSamplingSet = true;
  ForgetStaleName();
  if (m_nTexID == 0 || !HasCurrentGLContext() || IsRectangle(m_nTarget)) return;
  ScopedTextureBinding bind(m_nTarget, m_nTexID);
  ApplySamplingToBound();
}

void SGTextureImage::ApplySamplingToBound() const {
  glTexParameterf(m_nTarget, GL_TEXTURE_LOD_BIAS, m_Sampling.lodBias);
  if (GLEW_EXT_texture_filter_anisotropic)
    glTexParameterf(m_nTarget, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::max(1.0f, m_Sampling.anisotropy));
}

void SGTextureImage::BuildAsFrameBuffer(int width, int height, uint32_t internalFormat, uint32_t format,
                                        uint32_t type, bool linear) {
  DeleteGLObject();
  ClearGLErrors();
  glGenTextures(1, &m_nTexID);
  m_Names.Renew();
  ScopedTextureBinding bind(m_nTarget, m_nTexID);
  glTexImage2D(m_nTarget, 0, internalFormat, width, height, 0, format, type, nullptr);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(m_nTarget, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(m_nTarget, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(m_nTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(m_nTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  m_bNoMipMapGen = 1;
  RecordGLLayout(width, height, internalFormat, format, type);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    std::printf("BuildAsFrameBuffer(): GL error 0x%04X\n", error);
  }
}

void SGTextureImage::DownLoadToMem() {
  // A texture of a context that is gone has nothing to read back: the pixel
  // store is kept as it is.
  ForgetStaleName();
  if (m_nTexID == 0) return;
  const int channels = texel_format::ChannelCount(m_glFormat);
  const int size = texel_format::ChannelSize(m_glType);
  if (channels == 0 || size == 0 || m_glWidth <= 0 || m_glHeight <= 0) return;
  if (!m_pImage) {
    CMemManager* manager = CMemManager::getSingletonPtr();
    if (manager == nullptr) return;
    m_pImage = new TextureMap(*manager, true);
  }
  TextureMap& map = *m_pImage;
  const uint32_t bpp = static_cast<uint32_t>(channels * size);
  const bool sameLayout = map.Width() == m_glWidth && map.Height() == m_glHeight &&
                          map.m_nFormat == m_glFormat && map.m_nDataType == m_glType && map.m_nBpp == bpp;
  void* data = sameLayout ? map.GetData() : nullptr;
  if (data == nullptr) {
    if (FAILED(map.Alloc(m_glWidth, m_glHeight, m_glInternalFormat, m_glFormat, m_glType, bpp, nullptr))) return;
    data = map.GetData();
  }
  ScopedTextureBinding bind(m_nTarget, m_nTexID);
  ScopedPixelAlignment packed;
  glGetTexImage(m_nTarget, 0, m_glFormat, m_glType, data);
  map.SetModify(true);
  InvalidatePreview();
}

void SGTextureImage::DeleteGLObject() {
  ForgetStaleName();
  if (m_nTexID != 0) glDeleteTextures(1, &m_nTexID);
  m_nTexID = 0;
  RecordGLLayout(0, 0, 0, 0, 0);
}

void SGTextureImage::UpdateGLObject() {
  DeleteGLObject();
  BuildGLTextureObj();
}

void SGTextureImage::ModifyTextureImg(SGTextureImage* other) {
  if (other == nullptr || other == this) return;
  m_pImage = other->m_pImage;
  m_strName = other->m_strName;
  InvalidatePreview();
  ForgetStaleName();
  if (m_nTexID != 0) UpdateGLObject();
}

// ---- Preview -----------------------------------------------------------------

void SGTextureImage::MakePreview() {
  std::fill(std::begin(m_preview), std::end(m_preview), Pixel(255, 255, 255, 255));
  if (!m_pImage || m_pImage->GetData() == nullptr || m_pImage->GetSizeInByte() == 0) return;
  TextureMap& map = *m_pImage;
  for (int row = 0; row < kPreviewSize; ++row) {
    const int srcRow = static_cast<int>((row + 0.5) * map.Height() / kPreviewSize);
    for (int col = 0; col < kPreviewSize; ++col) {
      const int srcCol = static_cast<int>((col + 0.5) * map.Width() / kPreviewSize);
      const PixelFloat p = map.GetFloatData(srcRow, srcCol);
      m_preview[row * kPreviewSize + col] = Pixel(ToByte(p.r), ToByte(p.g), ToByte(p.b), ToByte(p.a));
    }
  }
}

const Pixel* SGTextureImage::GetPreview() {
  static const std::vector<Pixel> white(kPreviewSize * kPreviewSize, Pixel(255, 255, 255, 255));
  if (m_bPreviewValid.load(std::memory_order_acquire)) return m_preview;
  std::lock_guard lock(m_previewMutex);
  if (m_bPreviewValid.load(std::memory_order_relaxed)) return m_preview;
  const bool mayPage = !CMemManager::s_bInParallel.load() || !m_pImage || !m_pImage->IsPageable() ||
                       (m_pImage->IsInMem() && m_pImage->GetMemData());
  if (!mayPage) {
    std::printf("texture \"%s\": preview not prepared before the parallel work; sampled white\n",
                m_strName.c_str());
    return white.data();
  }
  MakePreview();
  m_bPreviewValid.store(true, std::memory_order_release);
  return m_preview;
}

PixelFloat SGTextureImage::SamplePreview(float u, float v) {
  const Pixel* preview = GetPreview();
  auto cell = [](float t) {
    if (!std::isfinite(t)) return 0;
    t -= std::floor(t);
    return std::min(static_cast<int>(t * kPreviewSize), kPreviewSize - 1);
  };
  PixelFloat out;
  out = preview[cell(v) * kPreviewSize + cell(u)];
  return out;
}

// ---- IRenderAttatch ------------------------------------------------------------

// The layout of the GL object while it exists, else of the pixel store.
uint32_t SGTextureImage::InternalFormat() {
  return GetID() != 0 ? m_glInternalFormat : (m_pImage ? m_pImage->m_nInternalFormat : 0);
}
uint32_t SGTextureImage::Format() { return GetID() != 0 ? m_glFormat : (m_pImage ? m_pImage->m_nFormat : 0); }
uint32_t SGTextureImage::DataType() {
  return GetID() != 0 ? m_glType : (m_pImage ? m_pImage->m_nDataType : 0);
}
int SGTextureImage::Width() { return GetID() != 0 ? m_glWidth : (m_pImage ? m_pImage->Width() : 0); }
int SGTextureImage::Height() { return GetID() != 0 ? m_glHeight : (m_pImage ? m_pImage->Height() : 0); }

bool SGTextureImage::Validate() {
  ForgetStaleName();
  if (m_nTexID == 0) BuildGLTextureObj();
  return m_nTexID != 0;
}

// ---- Free GL helpers -----------------------------------------------------------

void ApplyTextureImage(SGTextureImage* texture, int unit) {
  glActiveTexture(GL_TEXTURE0 + unit);
  if (texture == nullptr) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    return;
  }
  glBindTexture(texture->GetAttType(), texture->GetID());
  glEnable(texture->GetAttType());
}

double ReadAndCalcAverage(uint32_t textureName, uint32_t internalFormat, uint32_t format, uint32_t type,
                          int width, int height, uint32_t target) {
  if (textureName == 0) throw std::invalid_argument("ReadAndCalcAverage: texture name 0");
  ScopedTextureBinding bind(target, textureName);
  // The read-back fills the texture's real size, whatever the caller says.
  GLint realWidth = 0, realHeight = 0;
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &realWidth);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &realHeight);
  if (realWidth <= 0 || realHeight <= 0) return 0.0;
  // Read back as float RGBA whatever the stored layout: GL converts.
  std::vector<float> rgba(static_cast<size_t>(realWidth) * realHeight * 4);
  {
    ScopedPixelAlignment packed;
    glGetTexImage(target, 0, GL_RGBA, GL_FLOAT, rgba.data());
  }
  double sum = 0.0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    sum += 0.27 * std::fabs(rgba[i]) + 0.67 * std::fabs(rgba[i + 1]) + 0.06 * std::fabs(rgba[i + 2]);
  }
  return sum / (static_cast<double>(realWidth) * realHeight);
}
