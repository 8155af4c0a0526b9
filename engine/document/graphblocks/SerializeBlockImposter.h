#pragma once
// The stored views of an imposter material (its CImposterTexAniDriver), a
// sub-group of the material block:
//
//   1736  group: the views, one 1737 each, in view order
//   1737  group: one view
//         1738  texture reference: the view's snapshot (by name, as the
//               material slots; the pixels are in the texture manager)
//         1739  VERTEX3D direction (unit vector from the eye to the target)
//         1740  VERTEX3D size (width, height, depth range)
//         1741  Matrixd view matrix
//         1742  Matrixd projection matrix
//         1743  VERTEX3D target
//         1744  VERTEX3D eye
//
// A reader without these blocks skips them as unknown groups. A file with
// more views than an imposter ever has, or a view whose numbers are not
// finite or whose direction is not a unit vector, is refused as damaged.

#include "document/stream/SerializeBlockGroup.h"
#include "render/imposter/ImposterTexAniDriver.h"

class SGTextureManager;

namespace FileSerializer {

class SceneBlockContext;

inline constexpr short kImposterViewsBlockId = 1736;
inline constexpr short kImposterViewBlockId = 1737;
// The most views one imposter material may hold in a file.
inline constexpr size_t kMaxImposterViews = 64;

class CSerializeBlockImposterViews : public CSerializeBlockGroup {
 public:
  CSerializeBlockImposterViews(CImposterTexAniDriver& driver, SGTextureManager& textures,
                               SceneBlockContext* context);

  void InitSubBlocks(bool saving) override;
  // 1737: a new view at the end of the driver's list.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  ref_pointer<CImposterTexAniDriver> m_Driver;
  SGTextureManager& m_Textures;
  SceneBlockContext* m_pContext;
};

}  // namespace FileSerializer
