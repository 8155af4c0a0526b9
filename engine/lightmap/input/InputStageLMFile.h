#pragma once
// The bake pipeline's part of the scene file: one group 33 per lightmap
// input stage of the scene's pipeline, a child of the scene-data group. Each
// holds the stage's lightmap groups (34): name, lightmap record with its
// stored bands (36) and the group's lightmap texture (35: its name and its
// texels in their own pixel layout).
//
// Saving writes the stages of the pipeline bound to the scene. Loading gives
// the lightmap textures that the bake records name their stored texels back
// (the texture blocks keep only 8-bit pictures of them); with a pipeline
// bound to the scene, its stages are replaced by the stages read, so that a
// later save writes them again. Groups read from a file have no instances:
// they compose nothing until the next input build replaces them.
// Scene files without the group load as before; a damaged group fails the
// load with a format error.
//
// Threads: binding on the UI thread; saves and loads may run on another
// thread while the pipeline stays.

#include "document/datablocks/SerializeBlockLightMap.h"
#include "lightmap/data/LightMapBlocks.h"
#include "lightmap/input/InputStageLM.h"

class SGTextureImage;
class TextureMap;

namespace RavelPipeline {

// Group 35 inside a lightmap group: the name of the group's lightmap texture
// (1940) and its texels (1925, 1926 size, 1941 internal format, 1942 bytes).
// At load the scene's texture of that name takes the texels; a name the
// scene does not know is read and dropped.
class CSerializeBlockLightMapTexture : public FileSerializer::CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 35;
  explicit CSerializeBlockLightMapTexture(RadLMGroup& group);

  void Load(FileSerializer::IFile* file) override;
  void Save(FileSerializer::IFile* file) override;
  void InitSubBlocks(bool saving) override;

 private:
  ref_pointer<RadLMGroup> m_Group;
  std::string m_Name;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  uint32_t m_InternalFormat = 0;
  void* m_pTexels = nullptr;           // read by a load (owned until applied)
};

struct InputStageLMBlockTypes : LightMapBlockTypes {
  using Group = RadLMGroup;
  using Stage = CInputStageLM;
  static char (&GroupName(Group& group))[128] { return group.NameBuffer(); }
  static CLightMapInfo& GroupLightMap(Group& group) { return group.GetRecord(); }
  static GroupList& StageGroups(Stage& stage) { return stage.Groups(); }
  static ref_pointer<Group> NewGroup(Stage& stage) { return stage.NewLoadedGroup(); }
  static FileSerializer::CSerializeBlock* GroupTexture(Group& group) {
    return new CSerializeBlockLightMapTexture(group);
  }
};

using CSerializeBlockInputStageLMFile = FileSerializer::CSerializeBlockInputStageLM<InputStageLMBlockTypes>;

// The scene-data child id of the pipeline's stages.
constexpr short kSceneBakeStagesId = 33;

}  // namespace RavelPipeline
