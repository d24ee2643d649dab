// KovApp: rig_step.
#include "core/app.h"

void KovApp::rig_step(double) {}
