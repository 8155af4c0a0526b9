#pragma once
// The two parameter records of baking in the scene file:
//   group 3  CSerializeBlockDesParam    BakingParam fields 1 to 45
//   group 4  CSerializeBlockInputParam  InputStageParam, all fourteen fields
// The records are not owned and must outlive the transfer.

#include "document/stream/SerializeBlockGroup.h"
#include "foundation/params/BakingParam.h"

namespace FileSerializer {

class CSerializeBlockDesParam : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 3;

  explicit CSerializeBlockDesParam(BakingParam& params) : CSerializeBlockGroup(kGroupId), m_pParams(&params) {}
  void InitSubBlocks(bool saving) override;

 private:
  BakingParam* m_pParams;
};

class CSerializeBlockInputParam : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 4;

  explicit CSerializeBlockInputParam(InputStageParam& params) : CSerializeBlockGroup(kGroupId), m_pParams(&params) {}
  void InitSubBlocks(bool saving) override;

 private:
  InputStageParam* m_pParams;
};

}  // namespace FileSerializer
