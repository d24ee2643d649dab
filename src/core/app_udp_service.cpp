// KovApp: udp_service.
#include "core/app.h"

void KovApp::udp_service(double) {}
