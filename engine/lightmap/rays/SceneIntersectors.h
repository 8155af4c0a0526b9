#pragma once
// The two ray intersectors a scene caches over its root: the kd-tree
// intersector of the bake and the picking intersector (ownership: the scene
// deletes them through their virtual destructors and drops them whenever
// its geometry changes).

#include "lightmap/rays/SGIntersectorC.h"
#include "lightmap/rays/SGIntersectorKD.h"
