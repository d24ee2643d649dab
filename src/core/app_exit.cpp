// KovApp: shutdown.
#include "core/app.h"

void KovApp::on_exit() {}
