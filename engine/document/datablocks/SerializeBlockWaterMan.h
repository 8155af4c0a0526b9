#pragma once
// Group 46: the generation parameters of the scene's water surfaces. The
// surfaces themselves are not written; each surface block (47) of an older
// file adds a default surface and its content is skipped. The enabled switch
// that precedes these fields in the renderer's record is not stored.

#include <cstdint>

#include "document/stream/SerializeBlockGroup.h"
#include "foundation/math/VertexTypes.h"

namespace FileSerializer {

class ISceneFileHost;

// The stored generation parameters, in file order, with the defaults of a new
// water manager. The two modes are enumerations stored as int32.
struct WaterFileParams {
  int32_t size = 64;          // 2123
  float persistence = 1.0f;   // 2124
  int32_t octaves = 4;        // 2125
  int32_t frequency = 14;     // 2126
  float amplitude = 1.9f;     // 2127
  int32_t normalMode = 1;     // 2128 WaterNormalMapGenMode
  int32_t heightMode = 0;     // 2129 WaterHeightGenMode
  VERTEX2D wind{0.7f, 0.7f};  // 2130
  int32_t exponent = 2;       // 2131
};

class CSerializeBlockWaterMan : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 46;
  static constexpr short kSurfaceId = 47;
  // The most surface blocks a file may list; each becomes a surface with
  // maps of its own, so a file of many small blocks is refused instead.
  static constexpr int kMaxSurfaces = 64;

  explicit CSerializeBlockWaterMan(ISceneFileHost& host);

  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;
  // Reads the parameters and refuses a size above the largest height map, a
  // number that is not finite or too many surfaces.
  void Load(IFile* file) override;

 private:
  ISceneFileHost* m_pHost;
  int m_nSurfaces = 0;
};

}  // namespace FileSerializer
