// KovApp: decode intake.
#include "core/app.h"

// For now the decodes only enter the band-activity list; the lists, labels,
// network reports and the sequencer's routing grow here.
void KovApp::add_decodes(std::vector<Decode> decodes, std::int64_t, bool) {
    for (auto& d : decodes) act_rows.push_back(ActRow{std::move(d)});
}
