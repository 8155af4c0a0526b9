#include "objects/SceneObjectManagers.h"
