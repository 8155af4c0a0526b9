#pragma once
// Surface material of a node. First form: what nodes and visitors need to
// hold and compare materials; the fields, texture slots and sampling come
// with the texture and material work.

#include <string>

#include "foundation/Refobj.h"
#include "scenegraph/SGTypes.h"

class SGAdvanceMaterial : public Refobj {
 public:
  SGAdvanceMaterial() = default;
  ~SGAdvanceMaterial() override = default;

  uint32_t m_FeatureMask = MaterialFeature::kDefault;
  std::string m_Name = SGNames::kUnnamed;
};
