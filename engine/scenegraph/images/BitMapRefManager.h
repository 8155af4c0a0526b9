#pragma once
// The engine's texture-thumbnail list: a 32 × 32 picture per texture image
// of the scene, for the programs' texture lists and buttons.
//
// Pictures are engine-owned 32-bit RGBA images (NativeBitmap, what an
// HBITMAP points to here): rows top to bottom, four bytes r, g, b, a per
// pixel. Threads: UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "api/ITextureThumbnails.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"
#include "scenegraph/materials/SGTextureImage.h"

struct NativeBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// One entry: the thumbnail (owned by the entry) and its texture image.
struct CBitMapRef {
  CBitMapRef() = default;
  CBitMapRef(const CBitMapRef&) = delete;
  CBitMapRef& operator=(const CBitMapRef&) = delete;
  ~CBitMapRef() { delete m_hBitmap; }

  HBITMAP m_hBitmap = nullptr;
  ref_pointer<SGTextureImage> m_pImage;
};

// The engine root's thumbnail list (registered as its factory).
class CBitMapRefManager : public TirvaneEngineAPI::ITextureThumbnails {
 public:
  static constexpr int kThumbnailSize = 32;

  // Scenes call UpdateTexImgLists themselves; a change needs nothing here.
  void OnChange(DWORD) override {}

  // Brings the list in step with the scene's textures (those its materials
  // and objects use): with clear every entry is dropped first; entries whose
  // image left the scene go; every new texture gets an entry at the end.
  void UpdateTexImgLists(TirvaneEngineAPI::IScene* scene, bool clear) override;
  int GetTexImgCount() override { return static_cast<int>(m_Entries.size()); }
  // Null for an index outside the list.
  CBitMapRef* GetTexImgRef(int index) override;
  // Index of the first entry whose image has the same name; -1 when none.
  int FindTexImg(SGTextureImage* image) override;
  // The entry's 32 × 32 thumbnail (owned by the list); null for an invalid
  // index.
  HBITMAP GetTexImgBitmap(int index) override;
  // A new picture of the entry's texture for a button, which the caller
  // deletes (delete): a picture wider than 200 or taller than 50 pixels has
  // both sides halved together until it is at most 100 × 50. Null for an
  // invalid index or a texture without pixels.
  HBITMAP GetTexImgButtonBitmap(int index) override;

  // The 32 × 32 thumbnail of a texture (its preview, top row first).
  static HBITMAP MakeThumbnail(SGTextureImage& image);

 private:
  std::vector<std::unique_ptr<CBitMapRef>> m_Entries;
};
