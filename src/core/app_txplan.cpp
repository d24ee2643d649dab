// KovApp: the transmit planner.
#include "core/app.h"

bool KovApp::plan_tx() { return false; }
