#pragma once
// Options of the imposter operations (16 bytes, copied field by field).

#include <cstdint>

struct ImposterGenParam {
  int32_t ClusterCount = 8;     // cluster quads a tree asks for (1..256, checked; 2^int(log2) are made)
  int32_t TextureSize = 128;    // edge of each snapshot (view or quad) in texels (8..2048, checked)
  bool Reserved = false;        // not read by the imposter operations
  bool ConvertSelector = true;  // conversion of SwapNodesInScene: cluster quads, else billboards
  bool BackFaces = true;        // cluster quads get a back face
  float ClusterWeight = 5.0f;   // weights orientation and size in leaf clustering
};

static_assert(sizeof(ImposterGenParam) == 16, "the imposter options are 16 bytes");
