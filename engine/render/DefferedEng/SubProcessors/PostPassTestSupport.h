#pragma once
// Test support of the post passes: a pass that paints a float image into a
// processor target, and the read-back of a target.

#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace post_test {

// A W x H RGBA image with the fetch that clamps to the edge as the
// samplers do.
struct Image {
  int w = 0, h = 0;
  std::vector<float> rgba;
  Image() = default;
  Image(int width, int height, const std::function<float(int, int, int)>& f)
      : w(width), h(height), rgba(static_cast<size_t>(width * height * 4)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) rgba[static_cast<size_t>((y * w + x) * 4 + c)] = f(x, y, c);
  }
  float At(int x, int y, int c) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return rgba[static_cast<size_t>((y * w + x) * 4 + c)];
  }
};

// Makes target `id` as an RGBA32F (or the given format) texture of the
// image and uploads it, every time it runs.
class Paint : public CSubProcessor {
 public:
  Paint(int id, const Image* image, GLenum internal = GL_RGBA32F) : m_Id(id), m_Image(image), m_Internal(internal) {}
  void Execute(CEffectsProcessor& p, TirvaneEngineAPI::IScene&) override { Upload(p, m_Id, *m_Image, m_Internal); }
  bool NeedsWholeImage() const override { return true; }
  std::string Describe() const override { return "Paint"; }

  static SGTextureImage* Upload(CEffectsProcessor& p, int id, const Image& image, GLenum internal = GL_RGBA32F) {
    ref_pointer<SGTextureImage> t = p.GetSizedTarget(image.w, image.h, internal, GL_RGBA, GL_FLOAT, id, GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t->GetID());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.w, image.h, GL_RGBA, GL_FLOAT, image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t.get();
  }

 private:
  int m_Id;
  const Image* m_Image;
  GLenum m_Internal;
};

// The target's pixels as float RGBA (empty when there is no such target).
inline Image ReadTarget(CEffectsProcessor& p, int id) {
  Image out;
  SGTextureImage* t = p.FindTarget(id);
  if (t == nullptr || t->GetID() == 0) return out;
  out.w = t->Width();
  out.h = t->Height();
  out.rgba.resize(static_cast<size_t>(out.w * out.h * 4));
  glBindTexture(t->GetAttType(), t->GetID());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(t->GetAttType(), 0, GL_RGBA, GL_FLOAT, out.rgba.data());
  glBindTexture(t->GetAttType(), 0);
  return out;
}

}  // namespace post_test
