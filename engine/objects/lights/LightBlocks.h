#pragma once
// The lights in scene files: the light-source group (8) of the scene-data
// group, one block per light inside it.
//
//    8 CSerializeBlockLightSourceControl  the scene's light manager
//    9 CSerializeBlockPointLight          LightSource_Point
//   10 CSerializeBlockSpotLight           LightSource_Spot
//   11 CSerializeBlockDirectionalLight    LightSource_Directional
//   58 CSerializeBlockIESLight            LightSource_IES, with its luminaire
//   59 CSerializeBlockAreaLight           LightSource_Area
//
// Every light block starts with the GUIDs of the nodes that carry the light
// (1621, one per parent) and ends with its path track (29) when it has one.
// Lights come back from a file in the manager but on no node: the scene
// hangs them on their nodes once the whole file is read.
//
// What the light blocks have no leaf for (the distance to model, yaw and
// pitch; the roll of point, spot and directional lights; the directional
// light's participate-in-bake switch) is written in the sub-group 1340 of
// the light block, which readers that do not know it skip as a whole.
//
// Radiance samples are not stored: an area light makes them again.

#include <string>
#include <vector>

#include "document/stream/SerializeBlockAttatchment.h"
#include "objects/lights/LightSourceControl.h"

namespace FileSerializer {

// What every light block binds besides its kind's fields.
class CSerializeBlockLightSource : public CSerializeBlockAttatchment {
 public:
  static constexpr short kExtrasId = 1340;

  // The 1621 entries, the kind's fields, the extras group and, when saving
  // a light with a track, the track.
  void InitSubBlocks(bool saving) override;
  // 1621 and, when loading, 29: the light's track (made then).
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 protected:
  // rollInExtras: the kind's block has no roll leaf of its own;
  // bakeInExtras: nor a participate-in-bake leaf.
  CSerializeBlockLightSource(short id, Local_LightSource& light, bool rollInExtras, bool bakeInExtras)
      : CSerializeBlockAttatchment(id, light), m_pLight(&light), m_bRollInExtras(rollInExtras),
        m_bBakeInExtras(bakeInExtras) {}
  virtual void BindFields(bool saving) = 0;

  Local_LightSource* m_pLight;

 private:
  bool m_bRollInExtras;
  bool m_bBakeInExtras;
};

class CSerializeBlockPointLight : public CSerializeBlockLightSource {
 public:
  static constexpr short kGroupId = 9;
  explicit CSerializeBlockPointLight(LightSource_Point& light)
      : CSerializeBlockLightSource(kGroupId, light, true, false), m_Light(&light) {}

 protected:
  void BindFields(bool saving) override;

 private:
  LightSource_Point* m_Light;
};

class CSerializeBlockSpotLight : public CSerializeBlockLightSource {
 public:
  static constexpr short kGroupId = 10;
  explicit CSerializeBlockSpotLight(LightSource_Spot& light)
      : CSerializeBlockLightSource(kGroupId, light, true, false), m_Spot(&light) {}

 protected:
  CSerializeBlockSpotLight(short id, LightSource_Spot& light, bool rollInExtras)
      : CSerializeBlockLightSource(id, light, rollInExtras, false), m_Spot(&light) {}
  void BindFields(bool saving) override;

  LightSource_Spot* m_Spot;
};

class CSerializeBlockIESLight : public CSerializeBlockSpotLight {
 public:
  static constexpr short kGroupId = 58;
  // Loading gives the light a new empty luminaire first.
  explicit CSerializeBlockIESLight(LightSource_IES& light);

  // Reads the block, then hands the stored distribution to the luminaire.
  void Load(IFile* file) override;
  // Besides the base's ids, 1330: one more candela row.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 protected:
  void BindFields(bool saving) override;

 private:
  LightSource_IES* m_Ies;
  // The luminaire's distribution while it is transferred.
  std::string m_Path;
  std::vector<float> m_Vertical;
  int32_t m_nVertical = 0;
  std::vector<float> m_Slots;
  int32_t m_nSlots = 0;
  float m_fPeak = 0.0f;
  std::vector<std::vector<float>> m_Rows;
};

class CSerializeBlockDirectionalLight : public CSerializeBlockLightSource {
 public:
  static constexpr short kGroupId = 11;
  explicit CSerializeBlockDirectionalLight(LightSource_Directional& light)
      : CSerializeBlockLightSource(kGroupId, light, true, true), m_Light(&light) {}

 protected:
  void BindFields(bool saving) override;

 private:
  LightSource_Directional* m_Light;
};

class CSerializeBlockAreaLight : public CSerializeBlockLightSource {
 public:
  static constexpr short kGroupId = 59;
  explicit CSerializeBlockAreaLight(LightSource_Area& light)
      : CSerializeBlockLightSource(kGroupId, light, false, false), m_Light(&light) {}

 protected:
  void BindFields(bool saving) override;

 private:
  LightSource_Area* m_Light;
};

class CSerializeBlockLightSourceControl : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 8;

  // The manager must outlive the transfer.
  explicit CSerializeBlockLightSourceControl(CLightSourceControl& lights)
      : CSerializeBlockGroup(kGroupId), m_pLights(&lights) {}

  // Saving: collects the scene's lights, then one block per listed light
  // (an IES light as 58 only).
  void InitSubBlocks(bool saving) override;
  // 9, 10, 11, 58, 59: a new default light of that kind appended to the
  // manager, and its block.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

  // The block id of a light's kind; 0 for none of the five.
  static short BlockIdOf(Local_LightSource& light);
  // A new block bound to the light, null for an unknown kind.
  static CSerializeBlock* MakeBlock(Local_LightSource& light);

 private:
  CLightSourceControl* m_pLights;
};

// Plugs the light-source group into the scene-data group (8), bound to the
// scene's CLightSourceControl; a scene whose light manager is another kind
// writes no group 8. The engine registers it when it is loaded.
void RegisterLightSourceGroup();
void UnregisterLightSourceGroup();

}  // namespace FileSerializer
