#include "scenegraph/images/BitMapRefManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "api/EngineFactories.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/materials/SGTextureManager.h"

namespace {

// Makes this list the engine root's thumbnail list.
const bool g_registered = [] {
  TirvaneEngineAPI::RegisterEngineFactories([](TirvaneEngineAPI::EngineFactories& f) {
    f.createThumbnails = [](TirvaneEngineAPI::iTirvaneEngine&) -> std::unique_ptr<TirvaneEngineAPI::ITextureThumbnails> {
      return std::make_unique<CBitMapRefManager>();
    };
  });
  return true;
}();

}  // namespace

HBITMAP CBitMapRefManager::MakeThumbnail(SGTextureImage& image) {
  auto* bitmap = new NativeBitmap();
  bitmap->width = bitmap->height = kThumbnailSize;
  bitmap->rgba.resize(static_cast<size_t>(kThumbnailSize) * kThumbnailSize * 4);
  const Pixel* preview = image.GetPreview();  // bottom row first
  for (int row = 0; row < kThumbnailSize; ++row) {
    const Pixel* src = preview + static_cast<size_t>(kThumbnailSize - 1 - row) * kThumbnailSize;
    std::memcpy(&bitmap->rgba[static_cast<size_t>(row) * kThumbnailSize * 4], src, kThumbnailSize * 4);
  }
  return bitmap;
}

void CBitMapRefManager::UpdateTexImgLists(TirvaneEngineAPI::IScene* scene, bool clear) {
  if (clear) m_Entries.clear();
  SGTextureManager current;
  current.CollectSceneTextures(scene);
  const std::set<const SGTextureImage*> inScene(current.GetTextures().begin(), current.GetTextures().end());
  std::erase_if(m_Entries, [&](const auto& entry) { return inScene.count(entry->m_pImage.get()) == 0; });
  std::set<const SGTextureImage*> listed;
  for (const auto& entry : m_Entries) listed.insert(entry->m_pImage.get());
  for (const auto& texture : current.GetTextures()) {
    if (listed.count(texture.get()) != 0) continue;
    auto entry = std::make_unique<CBitMapRef>();
    entry->m_pImage = texture;
    entry->m_hBitmap = MakeThumbnail(*texture);
    m_Entries.push_back(std::move(entry));
  }
}

CBitMapRef* CBitMapRefManager::GetTexImgRef(int index) {
  if (index < 0 || index >= GetTexImgCount()) return nullptr;
  return m_Entries[static_cast<size_t>(index)].get();
}

int CBitMapRefManager::FindTexImg(SGTextureImage* image) {
  if (image == nullptr) return -1;
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    if (m_Entries[i]->m_pImage && m_Entries[i]->m_pImage->GetName() == image->GetName()) return static_cast<int>(i);
  }
  return -1;
}

HBITMAP CBitMapRefManager::GetTexImgBitmap(int index) {
  CBitMapRef* entry = GetTexImgRef(index);
  return entry != nullptr ? entry->m_hBitmap : nullptr;
}

HBITMAP CBitMapRefManager::GetTexImgButtonBitmap(int index) {
  CBitMapRef* entry = GetTexImgRef(index);
  if (entry == nullptr || !entry->m_pImage || entry->m_pImage->GetTextureMap() == nullptr) return nullptr;
  const RgbaImage picture = entry->m_pImage->GetTextureMap()->ToRgbaImage();
  if (picture.pixels.empty()) return nullptr;
  int w = picture.width, h = picture.height;
  if (w > 200 || h > 50) {
    while ((w > 100 || h > 50) && w > 1 && h > 1) {
      w /= 2;
      h /= 2;
    }
  }
  RgbaImage scaled;
  if (w == picture.width && h == picture.height) {
    scaled = picture;
  } else if (FAILED(image_codec::Resize(picture, w, h, scaled))) {
    return nullptr;
  }
  auto* bitmap = new NativeBitmap();
  bitmap->width = scaled.width;
  bitmap->height = scaled.height;
  bitmap->rgba = std::move(scaled.pixels);
  return bitmap;
}
