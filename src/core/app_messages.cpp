// The six standard messages of the current QSO.
#include "core/app.h"
#include "core/messages.h"
#include "platform/text.h"

void KovApp::gen_msgs() {
    tx_msgs = messages::standard(my_call, my_grid, dx_call, rpt_sent);
}
