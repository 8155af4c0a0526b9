#pragma once
// The post passes the chain appends after the lit image: HDR exposure and
// bloom (BloomPasses.h), star (StarPasses.h), depth of field, the final
// output and the stereo combine (OutputPasses.h).

#include "render/DefferedEng/SubProcessors/BloomPasses.h"
#include "render/DefferedEng/SubProcessors/OutputPasses.h"
#include "render/DefferedEng/SubProcessors/StarPasses.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"
