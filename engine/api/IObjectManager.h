#pragma once
// The manager of the attachments of one kind in a scene (lights, hot spots,
// sounds, a plug-in's characters). The scene registers one per
// Attatch_Type; it keeps the plain list of the attachments of its kind and
// receives change and per-frame notices. Where the attachments stand in the
// world is the scene's attachment index, not the manager's list.
//
// The order of the virtual operations is part of the interface.
// Ownership: the list holds counted references; the scene is not counted
// (a manager lives inside its scene). Threads: UI thread only.

#include <vector>

#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"
#include "foundation/core/SGTypes.h"

class Attatchment;

namespace TirvaneEngineAPI {

class IScene;
class IOperaEngine;

class IObjectManager : public Refobj {
 public:
  using AttachmentList = std::vector<ref_pointer<Attatchment>>;

  IObjectManager(IScene& scene, Attatch_Type type);
  // Copies all four fields (one more reference to every listed attachment).
  IObjectManager(const IObjectManager& other);
  ~IObjectManager() override;                                    // 1
  // Appends the attachment unless it is null or listed, then OnAdd with it.
  virtual void Add(ref_pointer<Attatchment> attachment);         // 2
  // When listed: OnDel with it, then removes it.
  virtual void Delete(ref_pointer<Attatchment> attachment);      // 3
  // A scene change word (Notify).
  virtual void OnChange(DWORD flags) = 0;                        // 4
  // Adds the attachment of every instance of the manager's type in the
  // scene's attachment index (CollectAttachmentIncs).
  virtual void Collect();                                        // 5
  // Empties the list, then Collect.
  virtual void ReCollect();                                      // 6
  // The per-frame overlay: while the rendering parameters' helper switch
  // (EditMode) is on, the handle box of every instance of the type whose
  // attachment hangs on the engine's editing node, drawn in the instance's
  // frame in red. Nothing for a null engine. The GL model-view matrix is
  // left as found.
  virtual void DrawInfo(IOperaEngine* engine);                   // 7
  virtual void OnFrameMove(IOperaEngine* engine) = 0;            // 8
  // Hooks after Add and before the removal of Delete.
  virtual void OnAdd(ref_pointer<Attatchment> attachment) = 0;   // 9
  virtual void OnDel(ref_pointer<Attatchment> attachment) = 0;   // 10

  // Add of each attachment in order, in one pass over the list: for
  // collecting many at once.
  void AddAll(const std::vector<Attatchment*>& attachments);

  Attatch_Type GetType() const { return m_Type; }
  IScene& GetScene() const { return *m_pScene; }
  AttachmentList& GetAttachments() { return m_Attachments; }
  // Empties the list without notices (the scene's ClearScene); the manager
  // stays registered.
  void ClearAttachments();
  // The manager's display colour (opaque red unless a kind sets its own).
  const PixelFloat& GetColor() const { return m_Color; }
  void SetColor(const PixelFloat& colour) { m_Color = colour; }

 private:
  AttachmentList m_Attachments;   // no duplicates
  Attatch_Type m_Type;
  IScene* m_pScene;               // not counted
  PixelFloat m_Color{1.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace TirvaneEngineAPI
