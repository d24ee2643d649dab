// KovApp: transmit audio, tune and the transmit marks.
#include "core/app.h"

void KovApp::tx_audio_step(double) {}
void KovApp::tx_marks_step(double) {}
