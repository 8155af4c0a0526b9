#pragma once
// A lightmap bake group: one lightmap and what fills it: the renderable
// instances that share it, one lightmapped model per instance, their UV
// charts packed into the square map, and the lightmap record with its texel
// bands.
//
// Preparing a group (PrepareGroup) builds the models, unwraps and packs
// them and fills the record's positions and normals; the input stage runs
// the three steps across its groups (PrepareModels and FillRecord on the UI
// thread, UnwrapAndPack of several groups at once). The bake stages then
// fill the other bands through the fetch schedule, and ApplyData composes
// them into the group's lightmap texture.
//
// Failures: an unwrapping failure throws the C string "UnWrap Fail"; a
// pack that does not fit, even after the retries at a lower texel density
// that the packer suggests, throws "PackAdjGroup Fail" and keeps the
// packer's message (PackFailure). A texel array that cannot be allocated
// throws LightMapData::COutOfTexelMemory.
//
// Ownership: the group holds its instances and models; the scene is not
// owned and outlives it. Threads: see above; everything else on the UI
// thread.

#include <string>
#include <vector>

#include "foundation/params/BakingParam.h"
#include "lightmap/BakeStages.h"
#include "lightmap/LightMapInfo.h"
#include "lightmap/data/LMDataSet.h"
#include "lightmap/unwrap/UnwrapCharts.h"

class BakeInfo;
class LightMapedModel;
class SceneData;
class SGRenderableInstance;
class SGTextureImage;

namespace RavelPipeline {

class RadLMGroup : public TirvaneEngineAPI::IBakingMap {
 public:
  using InstanceList = std::vector<ref_pointer<SGRenderableInstance>>;

  // Copies the parameters (their map size is the group's), takes the
  // instances (the argument is left empty); scene may be null.
  RadLMGroup(const InputStageParam& param, InstanceList& instances, SceneData* scene);
  ~RadLMGroup() override;

  // ---- IBakingMap -----------------------------------------------------------
  bool& Disabled() override { return m_bDisabled; }
  // Empties the bands of the mask and sets every covered texel back to 1.
  HRESULT ClearBand(int band) override;
  std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> GetRenderableInstances() override;
  // PrepareGroup; 0.
  HRESULT Prepare() override;
  // The parameters' map size := mapSize, then PrepareGroup.
  HRESULT PrepareWithSize(int mapSize) override;
  // UpdateLightMap of the own record with every band.
  HRESULT ApplyData(BakingParam* settings, bool final) override;
  int GetWidth() override { return m_Record.m_nWidth; }
  int GetHeight() override { return m_Record.m_nHeight; }

  // ---- composition (RadLMGroupCompose.cpp) ------------------------------------
  // A new texture of the record's size in the settings' output format:
  // bandA x powerA + bandB x powerB, alpha 1 - ao (scaled by a shadow
  // thickness below 1), invalid texels dilated (final) or filled once from
  // their neighbours, the reserved corner filled with the mean. Null without
  // settings or record. Throws std::bad_alloc when memory runs out (the
  // callers that attach the texture then call FailComposition).
  ref_pointer<SGTextureImage> ComposeLightMap(BakingParam* settings, CLightMapInfo* record, LightMapData::CLMDataSetColor* bandA,
                                  LightMapData::CLMDataSetColor* bandB, float powerA, float powerB,
                                  LightMapData::CLMDataSetFloat_BYTE* ao, bool final);
  // Bands by mask (1 x DI power; 2 x GI power; 128 added to 2, or alone,
  // x GI power; 32 as alpha), composed and attached. E_FAIL without
  // instances or when nothing was composed.
  long UpdateLightMap(BakingParam* settings, CLightMapInfo* record, bool final, int mask);
  // The two halves of UpdateLightMap. ComposeBands makes the texture (null
  // without instances, settings or record, or when nothing was composed)
  // and throws std::bad_alloc when memory runs out; it makes no pageable
  // set, so with the record's bands pinned it may run on any one thread,
  // inside a parallel region too. AttachComposed names the texture and
  // attaches it (the thread that owns the scene).
  ref_pointer<SGTextureImage> ComposeBands(BakingParam* settings, CLightMapInfo* record, bool final, int mask);
  // A composition in parts of a few hundredths of a second each on a map of
  // 2048 x 2048: StartComposition makes the texture and the black light
  // (false, and nothing pending, where ComposeBands would give null); each
  // SumNextBand adds one band to the light (the band 128 to band 2, band
  // A, band B, the alpha), false once there is none left; EndComposition
  // sums what is left, writes, dilates or fills the light into the texture
  // and returns it. Together they give the bytes of ComposeBands; each may
  // throw std::bad_alloc as it does.
  struct Composition {
    ref_pointer<SGTextureImage> image;
    CLightMapInfo::LockerList lockers;
    ref_pointer<LightMapData::CLMDataSetColor> light;
    ref_pointer<LightMapData::CLMDataSetFloat_BYTE> alpha;
    LightMapData::CLMDataSetColor* bandA = nullptr;
    LightMapData::CLMDataSetColor* bandB = nullptr;
    LightMapData::CLMDataSetColor* second = nullptr;  // band 128, added to band B first
    ref_pointer<LightMapData::CLMDataSetColor> sum;   // band 128 plus band 2
    LightMapData::CLMDataSetFloat_BYTE* ao = nullptr;
    float powerA = 1.0f, powerB = 1.0f;
    int summed = 0;  // the parts of SumNextBand done
    BakingParam* settings = nullptr;
    CLightMapInfo* record = nullptr;
    bool final = false;
  };
  bool StartComposition(Composition& pending, BakingParam* settings, CLightMapInfo* record, bool final, int mask);
  static bool SumNextBand(Composition& pending);
  ref_pointer<SGTextureImage> EndComposition(Composition& pending);
  void AttachComposed(SGTextureImage* image);
  // What a composition that ran out of memory leads to: the user is told,
  // the group disables itself and throws itself.
  [[noreturn]] void FailComposition();
  // Composes the given bands with the settings' powers (final) and attaches.
  long RebuildLightMap(BakingParam* settings, CLightMapInfo* record, LightMapData::CLMDataSetColor* bandA,
                       LightMapData::CLMDataSetColor* bandB, LightMapData::CLMDataSetFloat_BYTE* ao);
  // Gives the texture to every instance's bake record: a record that has a
  // lightmap takes the new pixels in place (materials sharing it see them);
  // otherwise the texture becomes its lightmap and is uploaded when the
  // calling thread has a current GL context (else at its first draw). The
  // scene's light-map switch is turned on (and 0x80 notified when it was
  // off), so the frame draws the baked light.
  void AttachLightMap(SGTextureImage* image);
  // The group's lightmap texture: its first instance's, else the one a
  // scene file gave the group (null before the first composition).
  SGTextureImage* GetLightMapTexture() const;
  void SetLoadedLightMap(SGTextureImage* image);
  // Opacity and emission of every model (textures pinned once per geometry
  // and material); positions and normals refilled at the parameters' size.
  void FillAlphaAll();
  void FillSelfIllumAll();
  void RefillPositions();

  // ---- preparation ------------------------------------------------------------
  // PrepareModels, UnwrapAndPack and FillRecord; 0.
  virtual HRESULT PrepareGroup();
  // Packs the charts again at the record's width (the parameters' map size
  // when the record is not initialised) and refills positions and normals;
  // a failed pack is not reported.
  virtual HRESULT FillLightMapData();
  // One model per instance with triangle geometry (its bake record created
  // in lightmap mode when missing and pointed at this group), appended.
  virtual void BuildModels();

  // The steps of PrepareGroup. UnwrapAndPack touches only the group's own
  // models, charts and UV arrays, so groups may run it at the same time.
  void PrepareModels();
  void UnwrapAndPack();
  void FillRecord();

  // A grey coverage texture for a freshly prepared group, given to every
  // instance's bake record: covered texels 0.5, the reserved corner red.
  // E_FAIL without instances; 0 (and no texture) for an uninitialised record.
  HRESULT CreateLightMapImage();
  // Empties bands 1 and 2 of the record when present.
  void ClearColourBands();
  bool ContainsInstance(const SGRenderableInstance& instance) const;

  void SetName(const std::string& name);
  const char* GetName() const { return m_szName; }
  // The name as the scene file stores it (128 characters, terminated).
  char (&NameBuffer())[128] { return m_szName; }
  const std::string& PackFailure() const { return m_strPackFailure; }
  const InputStageParam& GetParam() const { return m_Param; }
  SceneData* GetScene() const { return m_pScene; }
  CLightMapInfo& GetRecord() { return m_Record; }
  const InstanceList& GetInstances() const { return m_Instances; }
  const std::vector<ref_pointer<LightMapedModel>>& GetModels() const { return m_Models; }
  const ChartList& GetCharts() const { return m_Charts; }
  bool IsPrepared() const { return m_bPrepared; }
  float GetTexelArea() const { return m_fTexelArea; }
  // A scene of a few lightmaps affords the packer's slower searches
  // (PackCharts' `thorough`); set before the group is packed.
  void SetThoroughPack(bool thorough) { m_bThoroughPack = thorough; }

 protected:
  // Sort and pack at mapSize; false (with the message kept) when the
  // charts do not fit after the retries.
  bool PackAt(int mapSize);
  // Writes the UVs that the last pack of m_Charts gave them back to the
  // models (after another set of charts was packed in between), with that
  // pack's texel area.
  void RewritePackedUVs(int mapSize, float texelArea);
  // Re-initialises the record with positions and normals at size × size and
  // fills them from every model.
  void RefillRecord(int size);

  InstanceList m_Instances;
  CLightMapInfo m_Record;
  std::vector<ref_pointer<LightMapedModel>> m_Models;
  bool m_bPrepared = false;
  bool m_bDisabled = false;
  bool m_bThoroughPack = false;
  float m_fTexelArea = 0.0f;
  char m_szName[128];
  ChartList m_Charts;
  ChartList m_PackList;
  ChartList m_CornerList;
  InputStageParam m_Param;
  SceneData* m_pScene;  // not owned
  std::string m_strPackFailure;
  ref_pointer<SGTextureImage> m_LoadedLightMap;
};

// The emitting geometry of the area-light stage, unwrapped and packed into a
// temporary map with colour (the emission), position, normal and opacity
// bands. Its models lay their lightmap coordinates into bake records of the
// group's own that no geometry holds, so the emitters keep their bake
// records and their diffuse coordinates. It has no scene instances: ApplyData
// composes nothing (E_FAIL).
class RadIlluminGroup : public RadLMGroup {
 public:
  // Takes the emitters (the argument is left empty).
  RadIlluminGroup(const InputStageParam& param, InstanceList& emitters);
  ~RadIlluminGroup() override;

  // Models from the emitters, unwrapped ("UnWrap FAIL" when that fails) and
  // packed ("PackAdjGroup Fail"), the record filled with emission too.
  HRESULT PrepareGroup() override;
  void BuildModels() override;

  const InstanceList& GetEmitters() const { return m_Emitters; }

 private:
  InstanceList m_Emitters;
  std::vector<ref_pointer<BakeInfo>> m_OwnRecords;  // the models' lightmap coordinates
};

}  // namespace RavelPipeline
