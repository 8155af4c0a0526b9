#pragma once
// The images every effect and gizmo shares: sky gradients, the clouds image,
// colour ramps and the six operation icons, decoded from the library's
// compiled-in BITMAP and PNG resources into GL textures.

#include "foundation/core/Refobj.h"
#include "scenegraph/materials/SGTextureImage.h"

enum SharedImageId : int {
  kImageRotate,
  kImageRotatePoint,
  kImageRotateBack,
  kImageFreeMove,
  kImageScale,
  kImageScaleInput,
  kImageNightSky,
  kImageDaySky,
  kImageSunsetSky,
  kImageRamp1,
  kImageRamp2,
  kImageRamp3,
  kImageClouds,
  kSharedImageCount
};

// The resource an image is made from, and the name icons are loaded under.
struct SharedImageSource {
  SharedImageId image;
  const char* type;  // "BITMAP" or "PNG"
  int resourceId;
  const char* name;
};

// In loading order: ramps, skies, clouds, then the icons.
extern const SharedImageSource kSharedImageSources[kSharedImageCount];

// The image made from its resource, its GL texture built (the GL context
// must be current): a BITMAP as RGBA8 with rows bottom first and alpha 1,
// not compressed, its pixel store paged out after the upload; a PNG under
// the icon's name with its pixels kept. Null when the resource is missing or
// cannot be decoded.
ref_pointer<SGTextureImage> LoadSharedImage(const SharedImageSource& source);
