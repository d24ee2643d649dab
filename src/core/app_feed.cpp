// KovApp: feed_step.
#include "core/app.h"

void KovApp::feed_step(double) {}
