#pragma once
// The scene file's lightmap groups (document/SerializeBlockLightMap.h) over
// the lightmap record and its texel data sets. The lightmap groups and input
// stages of the bake pipeline add their Group and Stage types to these when
// they bind groups 33 and 34.

#include "document/datablocks/SerializeBlockLightMap.h"
#include "lightmap/LightMapInfo.h"
#include "lightmap/data/LMDataSet.h"

struct LightMapBlockTypes {
  using LightMap = CLightMapInfo;
  using SignedCharSet = LightMapData::CLMDataSetSignedChar;
  using ColorSet = LightMapData::CLMDataSetColor;
  using PositionSet = LightMapData::CLMDataSetPosition;
  using NormalSet = LightMapData::CLMDataSetNormal;
  using FloatByteSet = LightMapData::CLMDataSetFloat_BYTE;
};

// Group 36: one lightmap's size, flags and data sets.
using CSerializeBlockLightMap = FileSerializer::CSerializeBlockCLightMapInfo<LightMapBlockTypes>;
