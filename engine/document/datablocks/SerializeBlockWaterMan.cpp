#include "document/datablocks/SerializeBlockWaterMan.h"

#include "document/datablocks/SceneFileHost.h"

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
  m_pHost->AddDefaultWaterSurface();
  return new CSerializeBlockWaterSurface;
}

}  // namespace FileSerializer
