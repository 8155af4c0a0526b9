#pragma once
// The engine's texture-thumbnail list: one small picture per texture image of
// the scene, for the programs' texture lists. The texture subsystem
// implements it; the engine root owns the one instance and registers it as an
// observer of every scene it creates.
//
// Threads: UI thread only.

#include "foundation/core/Observer.h"
#include "platform/WinTypes.h"

class SGTextureImage;
// One entry: a 32 x 32 thumbnail and its texture image.
struct CBitMapRef;

namespace TirvaneEngineAPI {

class IScene;

class ITextureThumbnails : public CObserver {
 public:
  // Brings the list in step with the scene's textures; with clear it first
  // drops every entry.
  virtual void UpdateTexImgLists(IScene* scene, bool clear) = 0;
  virtual int GetTexImgCount() = 0;
  // Null for a negative index.
  virtual CBitMapRef* GetTexImgRef(int index) = 0;
  // The first entry whose image has the same name; -1 when none.
  virtual int FindTexImg(SGTextureImage* image) = 0;
  // Owned by the list; null for an invalid index.
  virtual HBITMAP GetTexImgBitmap(int index) = 0;
  // A new picture for a button (the caller deletes it); null for an invalid
  // index.
  virtual HBITMAP GetTexImgButtonBitmap(int index) = 0;
};

}  // namespace TirvaneEngineAPI
