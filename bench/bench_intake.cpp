// One batch of 50 decodes through decode intake on a station with a
// 100 000-contact log and a 100 000-call worked-before import, the WSJT-X UDP
// link open (to a 127.0.0.1 socket nobody reads), PSK Reporter spotting (to
// 127.0.0.1) and Cloudlog questions switched on: lists, labels, locators,
// spots, Decode messages, lookups and the routing of messages for the
// operator to the double-reply queue and the sequencer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "platform/sock.h"

namespace {

constexpr std::size_t kContacts = 100000;
constexpr double kNow = 1735689600.0 + 5;

std::string call_of(std::size_t i) { return "Q" + std::to_string(i % 9) + "K" + std::to_string(i % 40000); }

void fill_tables(KovApp& app) {
    app.log.resize(kContacts);
    for (std::size_t i = 0; i < kContacts; ++i) {
        LogEntry& e = app.log[i];
        e.id = i + 1;
        e.call = call_of(i);
        e.band = std::string(BANDS[i % BANDS.size()].label) + " m";
        e.time_off = kNow - 1e6 + static_cast<double>(i);
        e.time_on = e.time_off - 60;
    }
    for (std::size_t i = kContacts - 10; i < kContacts; ++i) app.log[i].time_off = kNow - 60;  // just logged
    for (std::size_t i = 0; i < kContacts; ++i)
        app.imported["I" + std::to_string(i % 9) + "M" + std::to_string(i)].insert(i % 2 ? "20m" : "40m");
    app.rebuild_worked();
}

// 30 CQs with locators, 15 exchanges between others, 3 first calls and 2
// 73s from stations just logged, for the operator.
std::vector<Decode> batch(std::int64_t slot, std::size_t round) {
    std::vector<Decode> out;
    auto add = [&](std::string text, float hz) {
        out.push_back(Decode{"000000", std::move(text), slot, -10, 0.2f, hz, false});
    };
    const std::size_t base = round * 50;
    for (std::size_t i = 0; i < 30; ++i) add("CQ " + call_of(base + i) + " JN45", 200 + 80 * static_cast<float>(i));
    for (std::size_t i = 30; i < 45; ++i) add(call_of(base + i) + " " + call_of(base + i + 7) + " -12", 300 + 50 * static_cast<float>(i - 30));
    for (std::size_t i = 45; i < 48; ++i) add("Q1KOV " + call_of(base + i) + " JN46", 1500);
    for (std::size_t i = 48; i < 50; ++i) add("Q1KOV " + call_of(kContacts - 1 - (i - 48)) + " 73", 1510);
    return out;
}

void BM_AddDecodes50(benchmark::State& state) {
    auto sink = sock::UdpSocket::bind("127.0.0.1", 0);  // receives, never read
    if (!sink) {
        state.SkipWithError("no UDP socket on 127.0.0.1");
        return;
    }
    KovApp app([] { return kNow; });
    app.my_call = "Q1KOV";
    fill_tables(app);
    app.audio_source = RxSource::SoundCard;
    app.double_reply = true;
    app.cloudlog.enabled = true;
    app.cloudlog.url = "http://127.0.0.1:9";
    app.cloudlog.key = "bench";
    app.udp_config.host = "127.0.0.1";
    app.udp_config.port = sink->local_port();
    auto link = udp::UdpLink::open(app.udp_config);
    if (!link) {
        state.SkipWithError(link.error().c_str());
        return;
    }
    app.udp = std::move(*link);
    pskreporter::Options opts;
    opts.host = "127.0.0.1";
    opts.port = sink->local_port();
    app.reporter = pskreporter::Reporter::start({"Q1KOV", "JN35", "KOV-QUP 0.1.0", ""}, opts);

    const std::int64_t slot = app.period_of(kNow);
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Decode> decodes = batch(slot, round++ % 200);
        app.tags.clear();
        app.hounds.clear();
        app.log_drafts.clear();
        app.cloud_pending.clear();
        app.lookup_queue.clear();
        app.dx_call.clear();
        app.tx_index = 5;
        state.ResumeTiming();
        app.add_decodes(std::move(decodes), slot, false);
        benchmark::DoNotOptimize(app.act_rows.size());
    }
    state.counters["lookups_queued"] = static_cast<double>(app.lookup_queue.size());
    state.counters["hounds"] = static_cast<double>(app.hounds.size());
}

}  // namespace

BENCHMARK(BM_AddDecodes50)->Unit(benchmark::kMicrosecond);
