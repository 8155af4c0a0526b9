#pragma once
// A texture: its CPU pixel store (TextureMap) and the GL texture object
// built from it. GL operations need a current GL context on the calling
// thread; each leaves the texture binding and the pixel-store alignment it
// touched as it found them. A GL name made in a context that is gone is
// forgotten (never deleted or bound): GetID gives 0 and the next build or
// Validate makes the texture anew in the current context from the pixel store.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/core/GLNameGeneration.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/materials/TextureSampling.h"

// Something the renderer can attach as a render source or target.
class IRenderAttatch {
 public:
  virtual ~IRenderAttatch() = default;
  virtual uint32_t GetAttType() = 0;  // GL target
  virtual uint32_t GetID() = 0;       // GL name, 0 before it is built
  virtual uint32_t InternalFormat() = 0;
  virtual uint32_t Format() = 0;
  virtual uint32_t DataType() = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
  // Makes sure the GL object exists; true when it does.
  virtual bool Validate() = 0;
};

class SGTextureImage : public Refobj, public IRenderAttatch {
 public:
  static constexpr int kPreviewSize = 32;

  // inMemoryStore false: the pixel store is pageable through the process's
  // memory manager; true: it stays in memory.
  explicit SGTextureImage(bool inMemoryStore = false, uint32_t target = 0x0DE1 /* GL_TEXTURE_2D */);
  // A pageable store on the given manager (the process's when null).
  SGTextureImage(CMemManager* manager, uint32_t target);
  // Deletes the GL object (the context that built it must be current).
  ~SGTextureImage() override;

  const std::string& GetName() const { return m_strName; }
  void SetName(const std::string& name) {
    m_strName = name;
    if (m_nListed.load(std::memory_order_relaxed) > 0) s_listedRenames.fetch_add(1, std::memory_order_relaxed);
  }
  // Texture managers count the textures they list, so that their name
  // indexes learn of renames (s_listedRenames grows at each).
  std::atomic<int> m_nListed{0};
  static inline std::atomic<uint64_t> s_listedRenames{0};
  TextureMap* GetTextureMap() const { return m_pImage.get(); }
  void SetTextureMap(TextureMap* map);

  // Upload flags: textures that must stay exact (water maps, the random
  // normal map, render results) are never compressed and get no generated
  // mipmaps.
  bool bNeedCompress() const { return !m_bNoCompress; }
  bool bNeedMipMapGen() const { return !m_bNoMipMapGen; }
  void SetNoCompress(bool on) { m_bNoCompress = on; }
  void SetNoMipMapGen(bool on) { m_bNoMipMapGen = on; }

  // Creates the GL texture from the pixel store unless it is built.
  // compress: let the driver store the texture compressed (unless the
  // texture has the no-compression flag); noMipMaps: no mipmaps even when
  // the texture asks for them; pageOut: page the pixel store out after the
  // upload (the preview is taken first).
  void BuildGLTextureObj(bool compress = false, bool noMipMaps = false, bool pageOut = false);
  // The level-of-detail bias and anisotropy of the texture's sampling: kept,
  // and set on the GL object at once when it exists and a context is
  // current (the pixels are not uploaded again); a texture built later
  // takes it with its mipmaps. The anisotropy is applied only above 1 (the
  // caller gives 1 where the device must not filter anisotropically).
  void SetSampling(const TextureSampling& sampling);
  const TextureSampling& GetSampling() const { return m_Sampling; }
  // Deletes any previous texture and creates empty storage to render into:
  // no mipmaps, linear or nearest filtering, clamped to the edge.
  void BuildAsFrameBuffer(int width, int height, uint32_t internalFormat, uint32_t format,
                          uint32_t type, bool linear);
  // Reads the GL texture back into the pixel store, reallocating the store
  // at the texture's size and layout when they differ.
  void DownLoadToMem();
  // Deletes the GL object and builds it again from the pixel store.
  void UpdateGLObject();
  void DeleteGLObject();
  // Takes over the other texture's pixel store and name and rebuilds the GL
  // object when there was one.
  void ModifyTextureImg(SGTextureImage* other);

  // The 32 × 32 RGBA preview of the pixels (made on first use after the
  // pixels changed); u, v in [0, 1] with v = 0 at the bottom, wrapped.
  // Threads: sampling may run on many threads once the preview is made.
  // Making it may page the pixels in, which a parallel region forbids: code
  // that samples in parallel calls PreparePreview first (on the UI thread).
  // A preview that is not ready inside a parallel region is made only from
  // resident pixels, else sampled white, with one printed line.
  PixelFloat SamplePreview(float u, float v);
  const Pixel* GetPreview();
  void PreparePreview() { GetPreview(); }
  void InvalidatePreview() { m_bPreviewValid.store(false, std::memory_order_release); }

  // IRenderAttatch
  uint32_t GetAttType() override { return m_nTarget; }
  uint32_t GetID() override { return m_Names.IsLive() ? m_nTexID : 0; }
  uint32_t InternalFormat() override;
  uint32_t Format() override;
  uint32_t DataType() override;
  int Width() override;
  int Height() override;
  bool Validate() override;

 private:
  void MakePreview();
  void RecordGLLayout(int width, int height, uint32_t internalFormat, uint32_t format, uint32_t type);
  // Forgets a name of an earlier GL context (its object went with it).
  void ForgetStaleName();
  // Sets the kept sampling on the bound GL object.
  void ApplySamplingToBound() const;

  std::string m_strName;
  ref_pointer<TextureMap> m_pImage;
  uint32_t m_nTarget;
  uint32_t m_nTexID = 0;
  CGLNameGeneration m_Names;  // of m_nTexID
  uint8_t m_bNoCompress = 0;
  uint8_t m_bNoMipMapGen = 0;
  TextureSampling m_Sampling;
  bool m_bSamplingSet = false;  // SetSampling was called
  // Layout of the GL object while it exists.
  int m_glWidth = 0;
  int m_glHeight = 0;
  uint32_t m_glInternalFormat = 0;
  uint32_t m_glFormat = 0;
  uint32_t m_glType = 0;
  std::atomic<bool> m_bPreviewValid{false};
  std::mutex m_previewMutex;
  Pixel m_preview[kPreviewSize * kPreviewSize];
};

// Binds the texture to a texture unit and enables its target there.
void ApplyTextureImage(SGTextureImage* texture, int unit);

// Mean over all texels of 0.27 |R| + 0.67 |G| + 0.06 |B| of a GL texture
// read back at level 0 (at the texture's own size; the layout arguments
// describe it for the caller's records). Throws std::invalid_argument for
// texture name 0.
double ReadAndCalcAverage(uint32_t textureName, uint32_t internalFormat, uint32_t format, uint32_t type,
                          int width, int height, uint32_t target);
