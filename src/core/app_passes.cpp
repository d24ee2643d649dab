// KovApp: decode_step.
#include "core/app.h"

void KovApp::decode_step(double) {}
