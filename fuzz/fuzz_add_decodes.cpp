// Arbitrary decode texts and numbers through decode intake, and from there
// through the sequencer, the queue and the log, on one station kept from
// input to input (screenshot mode and a scratch HOME: nothing is written).
// The first bytes pick the station's state; each following line is one
// decode: four bytes of numbers (SNR, audio frequency, dt, period offset)
// then the text. The lists stay bounded and the message index stays valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

double g_now = 1735689600;

KovApp& station() {
    static std::unique_ptr<KovApp> app = [] {
        static std::string home = "/tmp/kov-fuzz-decodes-XXXXXX";
        if (!mkdtemp(home.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        });
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        unsetenv("APPDATA");
        return std::make_unique<KovApp>([] { return g_now; }, std::filesystem::path(home) / "shot.png");
    }();
    return *app;
}

constexpr std::string_view kCalls[] = {"Q1AAA", "q1aaa ", "<Q1AAA>", "", "Q3/Q1AAA"};
constexpr std::string_view kPartners[] = {"", "Q2BBB", "k1abc", "Q9FOX", "<...>"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    KovApp& app = station();
    const std::uint8_t a = data[0], b = data[1], c = data[2];
    app.fh_mode = static_cast<FhMode>(a % 3);
    app.double_reply = a & 4;
    app.auto_seq = a & 8;
    app.prompt_log = a & 16;
    app.ft4 = a & 32;
    app.hold_tx = a & 64;
    app.audio_source = (a & 128) ? RxSource::SoundCard : RxSource::Sim;
    app.my_call = std::string(kCalls[b % 5]);
    app.dx_call = std::string(kPartners[(b / 5) % 5]);
    app.tx_index = c % 7;  // 6 is out of range on purpose
    g_now += data[3];
    app.period = app.period_of(g_now);
    app.tx_slot = (c & 8) ? std::optional<std::int64_t>(app.period) : std::nullopt;
    app.gen_msgs();

    std::vector<Decode> batch;
    std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    while (rest.size() >= 4) {
        const auto* n = reinterpret_cast<const std::uint8_t*>(rest.data());
        std::size_t end = rest.find('\n', 4);
        if (end == std::string_view::npos) end = rest.size();
        Decode d;
        d.snr = static_cast<std::int8_t>(n[0]);
        d.freq = static_cast<float>((n[1] << 4) | (n[2] >> 4)) - 100;
        d.dt = static_cast<float>(static_cast<std::int8_t>(n[2] << 4)) / 10;
        d.period = app.period + static_cast<std::int8_t>(n[3]) / 32;
        d.is_tx = n[3] & 1;
        d.text = std::string(rest.substr(4, end - 4));
        batch.push_back(std::move(d));
        rest.remove_prefix(end == rest.size() ? end : end + 1);
    }
    const std::size_t n = batch.size();
    const Decode first = n ? batch.front() : Decode{};
    app.add_decodes(std::move(batch), app.period - (c & 1), c & 2);
    if (c & 4) app.on_double_click(first);
    app.refresh_tx_now(g_now);

    check(app.tx_index <= 6);
    check(app.act_rows.size() <= 3000 + n + 1);
    check(app.rx_rows.size() <= 1000 + n);
    check(app.grid_cache.size() <= 5000);
    check(app.lookup_queue.size() == app.cloud_pending.size());

    // The frame update and the planner age these out; here they are dropped.
    if (app.tags.size() > 20000) app.tags.clear();
    if (app.hounds.size() > 2000) app.hounds.clear();
    if (app.callers.size() > 2000) app.callers.clear();
    if (app.log.size() > 2000) app.log.clear();
    if (app.log_drafts.size() > 2000) app.log_drafts.clear();
    return 0;
}
