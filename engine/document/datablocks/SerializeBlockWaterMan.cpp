#include "document/datablocks/SerializeBlockWaterMan.h"

#include <cmath>

#include "document/datablocks/SceneFileHost.h"
#include "render/water/Heightmap.h"

namespace FileSerializer {

namespace {

// The surface block of older files: binds nothing, so its content, leaves
// and sub-groups alike, is skipped whole by its trailer.
class CSerializeBlockWaterSurface : public CSerializeBlockGroup {
 public:
  CSerializeBlockWaterSurface() : CSerializeBlockGroup(CSerializeBlockWaterMan::kSurfaceId) {}
  void InitSubBlocks(bool) override {}
  void Load(IFile* file) override { SkipUnknownGroup(file); }
};

// Stands for a surface past the most a file may list: refuses the file.
class CSerializeBlockTooManySurfaces : public CSerializeBlock {
 public:
  CSerializeBlockTooManySurfaces() : CSerializeBlock(CSerializeBlockWaterMan::kSurfaceId) {}
  void Load(IFile* file) override { ThrowFormatError(file, "the water lists more than 64 surfaces"); }
  void Save(IFile*) override {}
};

}  // namespace

CSerializeBlockWaterMan::CSerializeBlockWaterMan(ISceneFileHost& host)
    : CSerializeBlockGroup(kGroupId), m_pHost(&host) {}

void CSerializeBlockWaterMan::InitSubBlocks(bool) {
  WaterFileParams& p = m_pHost->GetWaterParams();
  AddBlock(p.size, 2123);
  AddBlock(p.persistence, 2124);
  AddBlock(p.octaves, 2125);
  AddBlock(p.frequency, 2126);
  AddBlock(p.amplitude, 2127);
  AddBlock(p.normalMode, 2128);
  AddBlock(p.heightMode, 2129);
  AddBlock(p.wind, 2130);
  AddBlock(p.exponent, 2131);
}

CSerializeBlock* CSerializeBlockWaterMan::CreateDynamicSubBlock(short id) {
  if (id != kSurfaceId) return nullptr;
  if (m_nSurfaces >= kMaxSurfaces) return new CSerializeBlockTooManySurfaces;
  ++m_nSurfaces;
  m_pHost->AddDefaultWaterSurface();
  return new CSerializeBlockWaterSurface;
}

void CSerializeBlockWaterMan::Load(IFile* file) {
  m_nSurfaces = 0;
  CSerializeBlockGroup::Load(file);
  const WaterFileParams& p = m_pHost->GetWaterParams();
  if (p.size > WATER_ENGINE::kMaxHeightmapSize)
    ThrowFormatError(file, "the water's height-map size is above the largest, 1024");
  if (!std::isfinite(p.persistence) || !std::isfinite(p.amplitude) || !std::isfinite(p.wind.x) ||
      !std::isfinite(p.wind.y))
    ThrowFormatError(file, "a water parameter holds a number that is not finite");
}

}  // namespace FileSerializer
