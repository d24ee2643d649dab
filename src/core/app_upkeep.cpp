// KovApp: background upkeep and the autosave.
#include "core/app.h"

void KovApp::upkeep(double) {}
void KovApp::autosave(double) {}
void KovApp::cloud_answers(double) {}
