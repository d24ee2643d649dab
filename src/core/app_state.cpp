// KovApp's construction, clock and the small derived values every topic file uses.
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/app.h"
#include "core/jtalert.h"
#include "core/txrules.h"
#include "platform/text.h"

double system_now() {
    using namespace std::chrono;
    double t = duration<double>(system_clock::now().time_since_epoch()).count();
    // A system clock set before 1970 gives a negative count, reported as 0.
    return t > 0 ? t : 0;
}

std::size_t CallBandHash::operator()(const CallBand& k) const noexcept {
    std::size_t a = std::hash<std::string>{}(k.first);
    std::size_t b = std::hash<std::string>{}(k.second);
    // The shifts make the mix depend on order, so swapping call and band generally gives another
    // hash.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

namespace {
std::uint64_t seed_ms(double t) {
    double ms = std::floor(t * 1000.0);
    // A clock at or below zero gives seed 1, never 0.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 1;
}
}  // namespace

// Members initialise in declaration order, so sim must be declared before clock_, which moves from
// the clock that sim's seed still reads.
KovApp::KovApp(WallClock clock, std::optional<std::filesystem::path> shot)
    : sim(seed_ms(clock ? clock() : system_now()), false),
      palette_lut(dsp::lut(dsp::Palette::Soft)),
      jt9(decoder::find_jt9("")),
      decode_tx(platform::make_queue<DecodeResult>()),
      decode_rx(decode_tx),
      cloud_tx(platform::make_queue<cloudlog::CloudEvent>()),
      cloud_rx(cloud_tx),
      screenshot(std::move(shot)),
      clock_(clock ? std::move(clock) : WallClock(system_now)) {
    double t = now();
    sim_time = t;
    period = period_of(t);
    gen_msgs();
}

KovApp::~KovApp() = default;

double KovApp::now() const {
    double t = clock_();
    // NaN, infinity and negative times all become 0, so period_of never starts from them.
    return std::isfinite(t) && t > 0 ? t : 0;
}

std::int64_t KovApp::period_of(double t) const {
    // With 15 s periods, t = 47 gives 47 / 15 = 3.13, so period 3, which began at 45 s.
    return text::sat_cast<std::int64_t>(std::floor(t / period_len()));
}

std::string KovApp::band_name() const {
    // A band index past the table falls back to the last band.
    return fmt::format("{} m", BANDS[std::min(band, BANDS.size() - 1)].label);
}

double KovApp::dial_mhz() const {
    return txrules::dial_mhz(cat && cat_status.connected, cat_status.freq, saved_dial, band, ft4);
}

std::uint64_t KovApp::dial_hz() const { return mhz_to_hz(dial_mhz()); }

// There is one toast at a time: a new one replaces the one showing.
void KovApp::toast(std::string text, Rgba color) { current_toast = Toast{std::move(text), now(), color}; }
