// Cloudlog upload of log entries: the queue (at most three at the server, an
// entry never queued twice) and the recording of each answer. The rules are
// in core/uploads.h; the requests run on the Cloudlog client's threads.
#include <algorithm>

#include "core/app.h"
#include "core/uploads.h"
#include "platform/text.h"

namespace {

bool server_known(const cloudlog::CloudlogConfig& c) {
    return !text::trim(c.url).empty() && !text::trim(c.key).empty();
}

}  // namespace

void KovApp::cloudlog_send(std::uint64_t id) {
    if (!server_known(cloudlog)) {
        toast("Cloudlog: inserisci indirizzo e chiave API nelle Impostazioni", theme::AMBER);
        return;
    }
    if (std::ranges::none_of(log, [&](const LogEntry& e) { return e.id == id; })) return;
    if (upload_queue.add(id)) start_uploads();
}

void KovApp::cloudlog_send_pending() {
    bool any = false;
    for (const LogEntry& e : log) {
        if (e.cloudlog == true) continue;
        if (!server_known(cloudlog)) {
            toast("Cloudlog: inserisci indirizzo e chiave API nelle Impostazioni", theme::AMBER);
            return;
        }
        any = upload_queue.add(e.id) || any;
    }
    if (any) start_uploads();
}

void KovApp::cloudlog_load_profiles() {
    cloud_status = StatusLine{true, "Leggo i profili…"};
    cloudlog::load_profiles(cloudlog, cloud_tx);
}

void KovApp::cloudlog_test() {
    cloud_status = StatusLine{true, "Prova in corso…"};
    cloudlog::test(cloudlog, cloud_tx);
}

void KovApp::cloudlog_answer(const cloudlog::CloudEvent& ev) {
    if (!ev.entry) return;
    upload_queue.finish(*ev.entry);
    auto it = std::ranges::find_if(log, [&](const LogEntry& e) { return e.id == *ev.entry; });
    if (it != log.end()) {
        it->cloudlog = ev.ok;
        store_change(*it);
    }
    auto [text, color] = uploads::answer_toast(ev.ok, ev.text);
    toast(std::move(text), color);
    start_uploads();
}

void KovApp::start_uploads() {
    while (auto id = upload_queue.start()) {
        auto it = std::ranges::find_if(log, [&](const LogEntry& e) { return e.id == *id; });
        if (it == log.end()) {
            upload_queue.finish(*id);  // removed from the log meanwhile
            continue;
        }
        cloudlog::upload(cloudlog, *id, uploads::record(*it, my_call, my_grid, cloudlog.station_call), cloud_tx);
    }
}
