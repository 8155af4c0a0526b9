#pragma once
// The rendering-parameter group: one RenderingParam record, every stored
// field a leaf with a fixed id between 1001 and 1111. Ids of settings the
// record no longer has are read into scratch values and dropped. The same
// group is stored under several ids (2 in scenes and as the root of page
// files, 1917 inside saved pages).

#include "document/stream/SerializeBlockGroup.h"
#include "foundation/params/RenderingParam.h"

namespace FileSerializer {

class CSerializeBlockRenderParams : public CSerializeBlockGroup {
 public:
  // The record must outlive the transfer; it is not owned.
  CSerializeBlockRenderParams(RenderingParam* params, short id);

  void InitSubBlocks(bool saving) override;
  // Reads the group, then keeps the values that index the renderer's tables
  // within them (a message names each value changed).
  using CSerializeBlockGroup::Load;
  void Load(IFile* file) override;

 private:
  void BindFields(RenderingParamData& p);
  void BindLoadOnly();

  RenderingParam* m_pParams;
  // Values of load-only ids, read and dropped.
  VERTEX3D m_droppedVector;
  float m_droppedFloat = 0.0f;
  int32_t m_droppedInt = 0;
};

}  // namespace FileSerializer
