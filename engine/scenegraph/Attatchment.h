#pragma once
// Base of every object hung on scene-graph nodes (lights, clip planes,
// probes, hot spots, sounds, characters) and of its placements.
//
// The concrete kinds live with the scene objects; the scene graph only needs
// the base: its parent list and the virtual operations that nodes call.

#include <map>
#include <string>
#include <vector>

#include "api/OperateableObject.h"
#include "foundation/MathLib.h"
#include "foundation/PixelTypes.h"
#include "foundation/Refobj.h"
#include "platform/Guid.h"
#include "platform/WinTypes.h"
#include "scenegraph/SGBoundingBox.h"
#include "scenegraph/SGTypes.h"

class SGNode;
class SGTextureImage;
class SGAdvanceMaterial;
namespace ANITRACK {
class CAniTrack;
}
namespace TirvaneEngineAPI {
class IScene;
}  // namespace TirvaneEngineAPI

class Attatchment : public Refobj {
 public:
  using ParentList = std::vector<SGNode*>;

  explicit Attatchment(Attatch_Type type) : m_Type(type) {}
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
  // Draws the handle box; the GL drawing helpers arrive with the renderer's
  // debug drawing, until then this draws nothing.
  virtual void DrawLocalBox(float, VERTEX3D /*eye*/, PixelFloat /*colour*/) {}
  virtual bool bNeedInstantiation() = 0;
  virtual ref_pointer<Attatchment> Clone() = 0;
  virtual VERTEX3D GetPos() = 0;
  virtual void SetPos(VERTEX3D pos) = 0;
  virtual void Transform(MATH_LIB::Matrixd m) = 0;
  virtual float GetRadius() = 0;
  virtual ANITRACK::CAniTrack* GetTrack() = 0;
  virtual std::vector<ref_pointer<SGTextureImage>> GetAttTextures() = 0;
  // Adds the materials it uses; the base adds nothing.
  virtual void GetMaterialMap(std::map<std::string, ref_pointer<SGAdvanceMaterial>>&) {}
  // Box in the carrying node's frame; the base gives GetPos +/- GetRadius.
  virtual SGBoundingBox GetAttBoundingBox();
  virtual ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) = 0;

  Attatch_Type GetType() const { return m_Type; }
  ParentList& Parents() { return m_Parents; }
  std::vector<_GUID>& ParentGUIDs() { return m_ParentGUIDs; }

 protected:
  Attatch_Type m_Type;
  ParentList m_Parents;               // not counted; never reference nodes
  std::vector<_GUID> m_ParentGUIDs;   // read from a scene file, consumed after loading
};

// One placement of an attachment: the attachment with one node path.
class IAttatchInc : public Refobj {
 public:
  ~IAttatchInc() override = default;
  virtual bool IsDynamic() { return false; }
  virtual bool IsSame(IAttatchInc& other) = 0;
  virtual Attatchment* GetAttatchment() = 0;
  virtual MATH_LIB::Matrixd GetMatrix() = 0;
};
