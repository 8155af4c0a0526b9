#pragma once
// Base of every object hung on scene-graph nodes (lights, clip planes,
// probes, hot spots, sounds, characters) and of its placements.
//
// The concrete kinds live with the scene objects; the scene graph only needs
// the base: its parent list and the virtual operations that nodes call. The
// order of the virtual operations is part of the interface.
//
// Threads: UI thread only.

#include <map>
#include <string>
#include <vector>

#include "api/IRenderableInstance.h"
#include "api/OperateableObject.h"
#include "foundation/math/MathLib.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "platform/Guid.h"
#include "platform/WinTypes.h"
#include "foundation/math/SGBoundingBox.h"
#include "foundation/core/SGTypes.h"

class SGNode;
class SGTextureImage;
class SGAdvanceMaterial;
namespace ANITRACK {
class CAniTrack;
}
namespace TirvaneEngineAPI {
class IScene;
}  // namespace TirvaneEngineAPI

// The handle box of every attachment kind: an axis-aligned cube centred on
// pos with half size radius, shrunk to 1% of the distance from pos to eye
// when radius reaches that, so handles never outgrow the attachment and
// shrink as the eye comes close.
SGBoundingBox GetObjBoxHelper(VERTEX3D pos, float radius, VERTEX3D eye);

class Attatchment : public Refobj {
 public:
  using ParentList = std::vector<SGNode*>;

  explicit Attatchment(Attatch_Type type) : m_Type(type) {}
  // Copies copy the type, the parents and the parent GUIDs; Clone makes
  // fresh attachments without parents instead.
  Attatchment(const Attatchment&) = default;
  Attatchment& operator=(const Attatchment&) = default;
  ~Attatchment() override = default;

  // Reference nodes are replaced by the node they instance. Erases the first
  // equal entry and returns the position after it; a null node or one that
  // is not a parent gives the end position (the null position) and changes
  // nothing.
  virtual ParentList::iterator RemoveParent(SGNode* node);
  // Appends unless listed; null is ignored.
  virtual void AddParent(SGNode* node);
  virtual DWORD GetAddDelChangeMask() { return 0x8000; }
  virtual DWORD GetCommitChangeMask() { return 0; }
  // Draws the handle box (GetObjBoxHelper of GetPos, GetRadius and the eye)
  // as lines in the current GL matrix, leaving the GL colour set to the
  // colour's red, green and blue. The eye is in the frame of GetPos; the
  // float is not used.
  virtual void DrawLocalBox(float size, VERTEX3D eye, PixelFloat colour);
  // True when the attachment stands in the world once per node path (the
  // scene's attachment index holds its instances).
  virtual bool bNeedInstantiation() = 0;
  virtual ref_pointer<Attatchment> Clone() = 0;
  virtual VERTEX3D GetPos() = 0;
  virtual void SetPos(VERTEX3D pos) = 0;
  virtual void Transform(MATH_LIB::Matrixd m) = 0;
  virtual float GetRadius() = 0;
  virtual ANITRACK::CAniTrack* GetTrack() = 0;
  // The textures it uses; the base uses none.
  virtual std::vector<ref_pointer<SGTextureImage>> GetAttTextures();
  // Adds the materials it uses; the base adds nothing.
  virtual void GetMaterialMap(std::map<std::string, ref_pointer<SGAdvanceMaterial>>&) {}
  // Box in the carrying node's frame; the base gives GetPos +/- GetRadius.
  virtual SGBoundingBox GetAttBoundingBox();
  virtual ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) = 0;

  // True when node (a reference node stands for the node it instances) is a
  // parent or a reference node showing a parent.
  bool IsParent(SGNode* node);
  // Detaches the attachment from every parent (unregistering its instances
  // with the scene, when one is given).
  void DetatchFromAllParents(TirvaneEngineAPI::IScene* scene);
  // The renderable instances below every parent and every reference node
  // showing one (the scene's CollectNodeRenIncs); empty for a null scene.
  std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> GetAllRelRenIncs(TirvaneEngineAPI::IScene* scene);

  Attatch_Type GetType() const { return m_Type; }
  ParentList& Parents() { return m_Parents; }
  std::vector<_GUID>& ParentGUIDs() { return m_ParentGUIDs; }

 protected:
  Attatch_Type m_Type;
  ParentList m_Parents;               // not counted; never reference nodes
  std::vector<_GUID> m_ParentGUIDs;   // read from a scene file, consumed after loading
};

// One placement of an attachment: the attachment with one node path. The
// scene's implementation is CAttatchMentInc (objects/AttachmentIndex.h).
class IAttatchInc : public Refobj {
 public:
  ~IAttatchInc() override = default;
  // True when the placement moves during animation; the base: false.
  virtual bool IsDynamic() { return false; }
  virtual bool IsSame(IAttatchInc& other) = 0;
  virtual Attatchment* GetAttatchment() = 0;
  // The world matrix of the placement.
  virtual MATH_LIB::Matrixd GetMatrix() = 0;
};
