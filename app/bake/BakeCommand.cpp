#include "app/bake/BakeCommand.h"

void RunBakeCommand(CMainFrame&, UINT) {}
