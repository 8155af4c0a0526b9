#pragma once
// Texture image. First form: what bake records need to hold a lightmap; the
// CPU pixel store and the GL side come with the texture work.

#include <string>

#include "foundation/Refobj.h"

class SGTextureImage : public Refobj {
 public:
  SGTextureImage() = default;
  ~SGTextureImage() override = default;

  std::string m_Name;
};
