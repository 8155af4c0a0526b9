#include "lightmap/input/InputStageLMFile.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/SceneData.h"
#include "document/datablocks/SerializeBlockSceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/LightMapPipeline.h"
#include "lightmap/ScenePipelines.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/materials/TextureMap.h"

namespace RavelPipeline {

using FileSerializer::CSerializeBlock;
using FileSerializer::CSerializeBlockSceneData;
using FileSerializer::SceneDataBinding;

// ---- group 35: the group's lightmap texture --------------------------------------------------

CSerializeBlockLightMapTexture::CSerializeBlockLightMapTexture(RadLMGroup& group)
    : CSerializeBlockGroup(kGroupId), m_Group(&group) {}

void CSerializeBlockLightMapTexture::InitSubBlocks(bool saving) {
  if (saving) {
    SGTextureImage* image = m_Group->GetLightMapTexture();
    TextureMap* map = image ? image->GetTextureMap() : nullptr;
    m_Name = image ? image->GetName() : std::string();
    void* texels = map ? map->GetData() : nullptr;
    if (!texels || map->GetSizeInByte() > size_t(INT32_MAX)) return;
    m_Width = map->m_nWidth;
    m_Height = map->m_nHeight;
    m_InternalFormat = map->m_nInternalFormat;
    AddBlock(m_Name, 1940);
    AddBlock(m_Width, 1925);
    AddBlock(m_Height, 1926);
    AddBlock(m_InternalFormat, 1941);
    AddBlock(new FileSerializer::CSerializeBlockBinaryDataNoAlloc(1942, int32_t(map->GetSizeInByte()), texels), 1942);
    return;
  }
  m_Name.clear();
  m_Width = m_Height = 0;
  m_InternalFormat = 0;
  AddBlock(m_Name, 1940);
  AddBlock(m_Width, 1925);
  AddBlock(m_Height, 1926);
  AddBlock(m_InternalFormat, 1941);
  AddBlock(&m_pTexels, 0, 1942);
}

void CSerializeBlockLightMapTexture::Save(FileSerializer::IFile* file) {
  // The texels stay in memory for the whole save.
  SGTextureImage* image = m_Group->GetLightMapTexture();
  CMemObjLocker locker(image ? image->GetTextureMap() : nullptr);
  CSerializeBlockGroup::Save(file);
}

void CSerializeBlockLightMapTexture::Load(FileSerializer::IFile* file) {
  struct Owned {
    void*& texels;
    ~Owned() {
      delete[] static_cast<unsigned char*>(texels);
      texels = nullptr;
    }
  } owned{m_pTexels};
  CSerializeBlockGroup::Load(file, false);
  auto* bytes = static_cast<FileSerializer::CSerializeBlockBinaryData*>(GetSubBlock(1942));
  const int64_t count = bytes && m_pTexels ? bytes->GetSize() : 0;
  ReleaseSubBlocks();
  if (count == 0) return;  // saved without texels
  // Every texel takes at least a byte: a size the stored bytes cannot hold
  // is refused before a texture is allocated.
  if (m_Width <= 0 || m_Height <= 0 || int64_t(m_Width) * int64_t(m_Height) > count)
    FileSerializer::ThrowFormatError(file, "lightmap texture size out of range");
  ref_pointer<SGTextureImage> fresh = new SGTextureImage(true, GL_TEXTURE_2D);
  TextureMap* map = fresh->GetTextureMap();
  if (!map || map->AllocByInternalFormat(m_InternalFormat, m_Width, m_Height) != 0 ||
      map->GetSizeInByte() != size_t(count) || !map->GetData())
    FileSerializer::ThrowFormatError(file, "lightmap texture texels do not match its size and format");
  std::memcpy(map->GetData(), m_pTexels, size_t(count));
  map->SetModify(true);
  fresh->SetName(m_Name);
  // The bake records name the texture; the scene's texture of that name
  // takes the texels in place, so every record and material sharing it
  // sees them.
  SceneData* scene = m_Group->GetScene();
  SGTextureManager* textures = scene ? scene->GetTextureManager() : nullptr;
  SGTextureImage* named = textures && !m_Name.empty() ? textures->FindTexture(m_Name) : nullptr;
  if (named) {
    named->ModifyTextureImg(fresh.get());
    m_Group->SetLoadedLightMap(named);
  } else {
    m_Group->SetLoadedLightMap(fresh.get());
  }
}

// ---- group 33 in the scene data -----------------------------------------------------------------

namespace {

// Every occurrence of 33 in one scene-data group: a save writes one group
// per lightmap input stage of the scene's pipeline; each load reads one
// stage. The first stage read replaces the pipeline's stages.
class CSceneBakeStages : public CSerializeBlock {
 public:
  CSceneBakeStages(SceneData& scene, std::vector<ref_pointer<CInputStageLM>> stages)
      : CSerializeBlock(kSceneBakeStagesId), m_pScene(&scene), m_Stages(std::move(stages)) {}

  void Save(FileSerializer::IFile* file) override {
    for (auto& stage : m_Stages) CSerializeBlockInputStageLMFile(*stage).Save(file);
  }

  void Load(FileSerializer::IFile* file) override {
    ILightMapPipeline* pipeline = ScenePipeline(m_pScene);
    ref_pointer<CInputStageLM> stage = new CInputStageLM(&m_pScene->GetInputParam(), pipeline);
    stage->SetFileScene(m_pScene);
    CSerializeBlockInputStageLMFile(*stage).Load(file);
    if (!pipeline) return;  // the textures have their texels; nothing keeps the stage
    if (m_bFirst) pipeline->ClearStages();
    m_bFirst = false;
    pipeline->AddInputStage(stage.get());
  }

 private:
  SceneData* m_pScene;
  std::vector<ref_pointer<CInputStageLM>> m_Stages;
  bool m_bFirst = true;
};

CSerializeBlock* BindSceneBakeStages(const SceneDataBinding& binding) {
  SceneData* scene = binding.host.GetSceneData();
  if (!scene) return nullptr;
  std::vector<ref_pointer<CInputStageLM>> stages;
  if (binding.saving) {
    ILightMapPipeline* pipeline = ScenePipeline(scene);
    if (!pipeline) return nullptr;
    for (const auto& input : pipeline->InputStages())
      if (auto* lightmaps = dynamic_cast<CInputStageLM*>(input.get()); lightmaps && lightmaps->GetGroupCount())
        stages.emplace_back(lightmaps);
    if (stages.empty()) return nullptr;
  }
  return new CSceneBakeStages(*scene, std::move(stages));
}

const bool g_bSceneBakeStagesRegistered = [] {
  CSerializeBlockSceneData::RegisterSubGroup(kSceneBakeStagesId, BindSceneBakeStages);
  return true;
}();

}  // namespace

}  // namespace RavelPipeline
