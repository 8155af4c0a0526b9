#pragma once
// How the scene's textures are sampled: the level-of-detail bias of their
// mipmaps and the anisotropy of their filtering, set from the rendering
// parameters' texture detail level.
//
// Detail 4 (the default) draws the textures as the samplers always did
// (bias 0, anisotropy 8 where the device allows it); lower levels blur them
// (bias (4 - detail) / 2, up to 2 at detail 0, and less anisotropy); higher
// levels sharpen them (bias down to -1 at detail 10, and anisotropy up to
// 16 where the device allows it).

struct TextureSampling {
  float lodBias = 0.0f;
  float anisotropy = 1.0f;  // 1: no anisotropic filtering
  bool operator==(const TextureSampling& o) const { return lodBias == o.lodBias && anisotropy == o.anisotropy; }
  bool operator!=(const TextureSampling& o) const { return !(*this == o); }
};

// The sampling of a texture detail level (clamped to 0..10; a value that is
// no number counts as 4) on a device whose anisotropy goes up to
// maxAnisotropy (1 or less: none).
TextureSampling TextureSamplingForDetail(float detail, float maxAnisotropy);
