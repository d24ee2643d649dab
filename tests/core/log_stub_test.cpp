// Stand-in for the log writer until it lands on this branch; removed then.
#include "core/app.h"

void KovApp::save_log() {}
