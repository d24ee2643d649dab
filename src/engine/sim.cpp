/*
 * Plays the band by carrying a small state per station from one period to the next. build_schedule
 * turns the state of each station whose turn it is into a message, moves that station on, and
 * leaves the result in txs, phases and period. generate renders those transmissions as audio, and
 * decode reads them back as imperfect receptions and pairs callers with idle stations. hear_me
 * changes station states from the operator's side, which shows in the next schedule. These steps
 * share one generator, so adding, removing or reordering a draw changes everything the band does
 * afterwards.
 */
#include "engine/sim.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "engine/util.h"

namespace sim {
namespace {

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr double kSampleStep = 8.333333333333333e-5;  // 1 / 12000 s
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Both modes leave room for a whole transmission: 79 / 6.25 = 12.64 s of a 15 s period, and 105 /
// 20.833 = 5.04 s of 7.5 s. The spacing is the width of all tones plus 8 Hz, as in 8 x 6.25 + 8 =
// 58.
struct Mode {
    double period_s;     // P
    double baud;         // B: symbol rate and tone spacing
    std::size_t symbols; // N
    std::uint64_t tones; // M
    float spacing_hz;    // S: least distance between two stations
};

constexpr Mode kFt8{15.0, 6.25, 79, 8, 58.0f};
constexpr Mode kFt4{7.5, static_cast<double>(20.833334f), 105, 4, 91.333336f};

const Mode& mode(bool ft4) { return ft4 ? kFt4 : kFt8; }

// count says how many of the five locator slots are filled. random_call takes a remainder by it,
// so it must be 1 to 5 and match the list, or an empty locator could be drawn.
struct Prefix {
    std::string_view prefix;
    std::array<std::string_view, 5> locators;
    std::size_t count;
};

// Where the band's imaginary stations live.
constexpr std::array<Prefix, 32> kPrefixes{{
    {"DL", {"JO40", "JO51", "JN48", "JO62", "JO31"}, 5},
    {"DK", {"JO44", "JN58"}, 2},
    {"F", {"JN18", "IN88", "JN03", "JN25"}, 4},
    {"G", {"IO91", "IO83", "JO01"}, 3},
    {"M", {"IO92", "IO70"}, 2},
    {"EA", {"IN80", "IM87", "JM08"}, 3},
    {"I", {"JN45", "JN61", "JN52", "JN70", "JN54"}, 5},
    {"IZ", {"JN35", "JN63"}, 2},
    {"OE", {"JN78", "JN67"}, 2},
    {"HB9", {"JN47", "JN36"}, 2},
    {"SP", {"JO91", "KO02"}, 2},
    {"OK", {"JN79", "JO70"}, 2},
    {"PA", {"JO22", "JO32"}, 2},
    {"ON", {"JO20", "JO10"}, 2},
    {"SM", {"JO89", "JP80"}, 2},
    {"OH", {"KP20", "KP11"}, 2},
    {"UR", {"KN29", "KO50"}, 2},
    {"YO", {"KN34", "KN15"}, 2},
    {"SV", {"KM18", "KM17"}, 2},
    {"9A", {"JN75", "JN95"}, 2},
    {"K", {"FN42", "EM79", "DM79", "EN52"}, 4},
    {"W", {"FM18", "EL96", "CN87"}, 3},
    {"N", {"EM12", "FN31"}, 2},
    {"VE", {"FN25", "EN82"}, 2},
    {"JA", {"PM95", "QM07"}, 2},
    {"PY", {"GG66", "GG87"}, 2},
    {"LU", {"GF05"}, 1},
    {"VK", {"QF56", "PF95"}, 2},
    {"ZS", {"KG33"}, 1},
    {"4X", {"KM72"}, 1},
    {"CT", {"IM58"}, 1},
    {"EA8", {"IL18"}, 1},
}};

// Zero maps to zero for ever, so the state must start nonzero; the shifts are reversible, so it
// then stays nonzero.
std::uint64_t xorshift(std::uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

using State = StationState;

}  // namespace

// Hashes the text byte by byte, xor first and then a wrapping multiply, and uses the result to
// seed a local generator. The band's own generator is not touched, so building tones does not
// disturb later draws.
std::vector<std::uint8_t> tones_of(std::string_view text, bool ft4) {
    std::uint64_t h = 0x14650fb0739d0383ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    // Setting the lowest bit keeps the xorshift state away from zero.
    std::uint64_t x = ((h == 0 ? 1 : h) * kGolden) | 1;
    const auto& m = mode(ft4);
    std::vector<std::uint8_t> t(m.symbols);
    for (auto& v : t) v = static_cast<std::uint8_t>(xorshift(x) % m.tones);
    // Writes the sync arrays over tones already drawn. The parameter has room for seven values, so
    // the four-value FT4 arrays arrive padded with zeros and n keeps the padding out of the
    // result.
    auto put = [&](std::size_t at, std::array<std::uint8_t, 7> sync, std::size_t n) {
        std::copy_n(sync.begin(), n, t.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (!ft4) {
        constexpr std::array<std::uint8_t, 7> costas{3, 1, 4, 0, 6, 5, 2};
        for (std::size_t at : {0, 36, 72}) put(at, costas, 7);
    } else {
        // The four FT4 arrays sit 33 symbols apart; symbols 0 and 104, at the two ends, keep their
        // drawn values.
        put(1, {0, 1, 3, 2}, 4);
        put(34, {1, 0, 2, 3}, 4);
        put(67, {2, 3, 1, 0}, 4);
        put(100, {3, 2, 0, 1}, 4);
    }
    return t;
}


}  // namespace sim

using sim::Station;
using sim::StationState;
using sim::Transmission;

// The mode has to be set before populate runs, because free_freq takes its spacing from it.
Sim::Sim(std::uint64_t seed, bool ft4_band) : rng((std::max<std::uint64_t>(seed, 1) * sim::kGolden) | 1), ft4(ft4_band) {
    populate();
}

std::uint64_t Sim::draw() { return sim::xorshift(rng); }

// Keeps the top 24 bits and divides by 2^24. A float holds 24 bits exactly, so the result is at
// least 0 and never rounds up to 1.
float Sim::uniform() { return static_cast<float>(draw() >> 40) * (1.0f / 16777216.0f); }

// Four uniforms have mean 2 and variance 4/12, so callers subtract 2 and multiply by 1.732 to get
// unit deviation. The result can't go beyond about 3.46 deviations either way.
float Sim::normal_sum() {
    float sum = 0;
    for (int i = 0; i < 4; ++i) sum += uniform();
    return sum;
}

// A frequency at least the mode's spacing away from every station in the band
// (a station that moves is compared with its own old frequency too).
float Sim::free_freq() {
    // Up to 40 random whole frequencies from 220 to 2850 Hz are tried. In a crowded band the last
    // line gives up on the spacing and takes any value from 200 to 2900 Hz, so the call always
    // ends.
    const float s = sim::mode(ft4).spacing_hz;
    for (int i = 0; i < 40; ++i) {
        float f = std::round(220.0f + uniform() * 2630.0f);
        bool clear = std::all_of(stations.begin(), stations.end(),
                                 [&](const Station& st) { return std::fabs(st.freq - f) >= s; });
        if (clear) return f;
    }
    return std::round(200.0f + uniform() * 2700.0f);
}

void Sim::reset(bool ft4_band) {
    // The mode changes before populate so that the new stations get its spacing. The old schedule
    // goes too, since its tones and period index belong to the previous mode.
    ft4 = ft4_band;
    txs.clear();
    phases.clear();
    period.reset();
    populate();
}

// Stations are added one at a time, so random_call and free_freq compare each new one with those
// already placed. Alternating parity gives 13 stations to the even periods and 13 to the odd ones.
void Sim::populate() {
    stations.clear();
    for (std::size_t i = 0; i < 26; ++i) {
        Station st;
        std::tie(st.call, st.locator) = random_call();
        st.freq = free_freq();
        const float u1 = uniform(), u2 = uniform(), u3 = uniform();
        // The ranges are -22 to 4 dB for the SNR and -0.2 to 1.1 s for the time offset.
        st.snr = u1 * 26.0f - 22.0f;
        st.dt = u2 * 1.3000001f - 0.2f;
        if (u3 < 0.12f) st.cq_kind = 1;
        else st.cq_kind = uniform() < 0.06f ? 2 : 0;
        // A random count from 0 to 4 keeps the callers from all reaching their last CQ together.
        // Idle stations get wake index 0, so they may start as soon as a schedule is built for
        // period 0 or later.
        if (uniform() < 0.6f) st.state.v = StationState::Cq{static_cast<std::uint32_t>(draw() % 5)};
        else st.state.v = StationState::Idle{0};
        st.parity = static_cast<std::uint8_t>(i % 2);
        st.report = 0;
        stations.push_back(std::move(st));
    }
}

std::pair<std::string, std::string> Sim::random_call() {
    for (;;) {
        const auto& row = sim::kPrefixes[draw() % sim::kPrefixes.size()];
        // The digit is drawn even when the prefix already ends in one, so that the number of draws
        // per attempt does not depend on the row.
        const auto digit = static_cast<char>('0' + draw() % 10);
        const std::size_t len = 2 + (draw() & 1);
        std::string call(row.prefix);
        // "HB9" and "EA8" already end in their digit.
        if (!(call.back() >= '0' && call.back() <= '9')) call += digit;
        for (std::size_t i = 0; i < len; ++i) call += static_cast<char>('A' + draw() % 26);
        bool taken = std::any_of(stations.begin(), stations.end(), [&](const Station& s) { return s.call == call; });
        if (taken) continue;
        return {call, std::string(row.locators[draw() % row.count])};
    }
}

// The text a transmitting station sends in its current state.
std::string Sim::message(const Station& st, std::string_view my_call) const {
    if (std::holds_alternative<StationState::Cq>(st.state.v)) {
        if (st.cq_kind == 1) return fmt::format("CQ DX {} {}", st.call, st.locator);
        if (st.cq_kind == 2) return fmt::format("CQ POTA {} {}", st.call, st.locator);
        return fmt::format("CQ {} {}", st.call, st.locator);
    }
    // std::get throws if the station is idle, so callers must filter idle stations out first, as
    // build_schedule does.
    const auto& q = std::get<StationState::Qso>(st.state.v);
    // A QSO with the operator stores no partner name; the addressee is then the call handed in for
    // this period.
    const std::string_view to = q.with_op ? my_call : std::string_view(q.partner);
    switch (q.step) {
        case 1: return fmt::format("{} {} {}", to, st.call, st.locator);
        case 2: return fmt::format("{} {} {}", to, st.call, util::fmt_report(st.report));
        case 3: return fmt::format("{} {} R{}", to, st.call, util::fmt_report(st.report));
        case 4: return fmt::format("{} {} RR73", to, st.call);
        default: return fmt::format("{} {} 73", to, st.call);
    }
}

// The state after a station has sent its message in period p.
void Sim::advance(Station& st, std::int64_t p) {
    // Wakes in one of spread periods starting at p + base: idle_in(4, 13) gives p + 4 to p + 16.
    // The assignment destroys the old state, so pointers or references into it must not be used
    // afterwards.
    auto idle_in = [&](std::int64_t base, std::uint64_t spread) {
        st.state.v = StationState::Idle{p + base + static_cast<std::int64_t>(draw() % spread)};
    };
    if (auto* cq = std::get_if<StationState::Cq>(&st.state.v)) {
        // Counting from 0, the station sends eight CQs: the count rises to 7, and the eighth
        // sending makes it idle.
        if (cq->count + 1 < 8) cq->count += 1;
        else idle_in(4, 13);
        return;
    }
    auto& q = std::get<StationState::Qso>(st.state.v);
    if (!q.with_op) {
        if (uniform() < 0.1f) return;  // the message goes out again
        // The two sides take alternate steps, so each skips the partner's: the answering station
        // goes 1, 3, 5 and the CQ station 2, 4. Each moves on by itself without looking at the
        // other's state.
        const unsigned s = q.step + 2u;
        if (s <= 5) {
            q.step = static_cast<std::uint8_t>(s);
            q.tries = 0;
        } else if (q.step == 4) {
            st.state.v = StationState::Cq{0};  // sent RR73: back to CQ
        } else {
            idle_in(3, 10);  // sent 73
        }
        return;
    }
    // With the operator, only hear_me moves the step on; here the same message is just counted.
    // tries goes from 0 to 5 over five sendings, and after the sixth the station returns to CQ. A
    // 73 (step 5) is sent once and then the station goes idle.
    if (q.tries >= 5) st.state.v = StationState::Cq{0};  // the operator is gone
    else if (q.step < 5) q.tries += 1;
    else idle_in(2, 7);
}

void Sim::build_schedule(std::int64_t p, std::string_view my_call) {
    const auto q = static_cast<std::uint8_t>(p & 1);
    std::vector<Transmission> out;
    for (auto& st : stations) {
        // Past its wake index, an idle station has a one in four chance per period to start. It
        // takes the parity of this period, so its first CQ goes out at once.
        if (auto* idle = std::get_if<StationState::Idle>(&st.state.v); idle && idle->wake <= p) {
            if (uniform() < 0.25f) {
                st.freq = free_freq();
                st.state.v = StationState::Cq{0};
                st.parity = q;
            }
        }
        if (st.parity != q || std::holds_alternative<StationState::Idle>(st.state.v)) continue;
        // The text must be made before advance, which replaces the state it describes.
        std::string text = message(st, my_call);
        advance(st, p);
        // The SNR change is stored back, so it wanders by about 1.6 dB per sending within the
        // clamp. The time jitter of about 0.04 s on the next line is not stored and stays centred
        // on the station's own offset.
        st.snr = std::clamp((normal_sum() - 2.0f) * 1.732f * 1.6f + st.snr, -26.0f, 8.0f);
        const float dt = (normal_sum() - 2.0f) * 1.732f * 0.04f + st.dt;
        // The tones are computed before the text is moved into the transmission.
        auto tones = sim::tones_of(text, ft4);
        out.push_back(Transmission{st.call, std::move(text), std::move(tones), st.freq,
                                   text::sat_cast<std::int32_t>(std::round(st.snr)), dt});
    }
    txs = std::move(out);
    // generate indexes phases by transmission, so both vectors must have the same length.
    phases.assign(txs.size(), 0.0);
    period = p;
}

std::vector<Decode> Sim::decode(std::string_view label) {
    std::vector<Decode> out;
    for (const auto& tx : txs) {
        // Reception shifts the SNR by -1, 0 or 1 dB. From -20 dB up a message is heard, from -24
        // to -21 dB half the time, and below that not at all.
        const auto snr = tx.snr + static_cast<std::int32_t>(draw() % 3) - 1;
        bool heard = snr >= -20;
        if (snr >= -24 && snr <= -21) heard = uniform() < 0.5f;
        if (!heard) continue;
        out.push_back(Decode{std::string(label), tx.text, period.value_or(0), snr,
                             std::round(tx.dt * 10.0f) / 10.0f, tx.freq, false});
    }
    decoder::sort_by_freq(out);

    // Runs over the sorted list, so frequency order decides which CQ gets first pick of the idle
    // stations. Calling decode again for the same period draws afresh and may start further QSOs.
    for (const auto& d : out) {
        if (!d.text.starts_with("CQ ")) continue;
        auto caller = util::cq_caller(d.text);
        if (!caller) continue;
        if (uniform() >= 0.3f) continue;
        auto cq = std::find_if(stations.begin(), stations.end(), [&](const Station& s) { return s.call == caller->call; });
        // advance has already run for this period, so a station that sent its last CQ is idle by
        // now and gets no answer.
        if (cq == stations.end() || !std::holds_alternative<StationState::Cq>(cq->state.v)) continue;
        // Collected anew for each CQ, because the previous pairing may have used up an idle
        // station.
        std::vector<std::size_t> idle;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            if (std::holds_alternative<StationState::Idle>(stations[i].state.v)) idle.push_back(i);
        }
        if (idle.empty()) continue;
        const std::size_t cq_index = static_cast<std::size_t>(cq - stations.begin());
        const std::size_t j = idle[draw() % idle.size()];
        const auto cq_report = static_cast<std::int32_t>(draw() % 26) - 20;
        const auto j_report = static_cast<std::int32_t>(draw() % 26) - 20;
        auto& answering = stations[j];
        answering.freq = free_freq();
        // The opposite parity puts the answer in the period after the CQ. The CQ station, already
        // at step 2, sends its report in the period after that.
        answering.parity = static_cast<std::uint8_t>(1 - stations[cq_index].parity);
        answering.report = j_report;
        answering.state.v = StationState::Qso{stations[cq_index].call, 0, false, 1};
        stations[cq_index].report = cq_report;
        stations[cq_index].state.v = StationState::Qso{answering.call, 0, false, 2};
    }
    return out;
}

void Sim::hear_me(std::string_view text, unsigned parity, float tx_freq) {
    const auto step = util::message_step(text);
    if (!step) return;
    if (*step >= 1) {
        const auto to = util::addressee(text);
        if (!to) return;
        auto st = std::find_if(stations.begin(), stations.end(), [&](const Station& s) { return s.call == *to; });
        if (st == stations.end()) return;
        // Both values are drawn before the state is examined, so each message to a known station
        // costs the same two draws whatever comes of it.
        const auto x = draw();
        const float u = uniform();
        if (std::holds_alternative<StationState::Cq>(st->state.v)) {
            if (*step == 1 && u < 0.88f) {
                st->report = static_cast<std::int32_t>(x % 21) - 18;
                st->state.v = StationState::Qso{"", 0, true, 2};
            }
        } else if (auto* q = std::get_if<StationState::Qso>(&st->state.v); q && q->with_op) {
            // The operator's message must be the one that follows the station's own. A station
            // that sent its report (2) and hears R plus report (3) goes to step 4 and sends RR73.
            // In the remaining 12% it misses the message and repeats itself.
            if (u < 0.88f && *step == q->step + 1) {
                if (*step >= 5) {
                    st->state.v = StationState::Cq{0};
                } else {
                    q->step = static_cast<std::uint8_t>(*step + 1);
                    q->tries = 0;
                }
            } else if (*step >= 5 && q->step >= 4) {
                st->state.v = StationState::Cq{0};  // the operator's 73 ends it
            }
        }
        return;
    }

    // The operator calls CQ.
    auto with_op = [](const Station& s) {
        auto* q = std::get_if<StationState::Qso>(&s.state.v);
        return q && q->with_op;
    };
    // A CQ brings no new caller while some station is still in a QSO with the operator.
    if (std::any_of(stations.begin(), stations.end(), with_op)) return;
    if (uniform() >= 0.6f) return;
    std::vector<std::size_t> idle;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (std::holds_alternative<StationState::Idle>(stations[i].state.v)) idle.push_back(i);
    }
    std::size_t who;
    if (!idle.empty()) {
        who = idle[draw() % idle.size()];
    } else {
        // With nobody idle, a new station joins; this is how the population grows past 26. Its
        // frequency and state are filled in below.
        Station st;
        std::tie(st.call, st.locator) = random_call();
        st.state.v = StationState::Idle{0};
        st.snr = -12;
        st.dt = 0.3f;
        stations.push_back(std::move(st));
        who = stations.size() - 1;
    }
    const float u1 = uniform();
    const auto x2 = draw();
    const float u3 = uniform();
    // Taken only after the possible push_back, which can move the stations in memory.
    auto& st = stations[who];
    st.parity = static_cast<std::uint8_t>(1 - (parity & 1));
    // The caller lands within 180 Hz of the operator, without the spacing test of free_freq.
    st.freq = std::clamp(tx_freq + std::round(u1 * 360.0f - 180.0f), 200.0f, 2900.0f);
    st.report = static_cast<std::int32_t>(x2 % 21) - 18;
    st.snr = u3 * 18.0f - 18.0f;
    st.state.v = StationState::Qso{"", 0, true, 1};
}

void Sim::generate(double t0, std::span<float> out) {
    const auto& m = sim::mode(ft4);
    std::vector<float> amp(txs.size());
    for (std::size_t i = 0; i < txs.size(); ++i) {
        // A sine of amplitude a has power a²/2, so 0 dB means 0.4167 times the noise variance, the
        // share of white noise that falls in 2500 of the 6000 Hz covered. With noise 0.03 that is
        // an amplitude of about 0.027.
        amp[i] = std::sqrt(std::pow(10.0f, static_cast<float>(txs[i].snr) / 10.0f) * 0.8333333f) * noise;
    }
    const double length_s = static_cast<double>(m.symbols) / m.baud;
    const double start = period ? static_cast<double>(*period) * m.period_s : 0.0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Each sample takes four draws from the shared generator, so the amount of audio produced
        // also affects what the band does later.
        float sum = (normal_sum() - 2.0f) * 1.732f * noise;
        const double t = t0 + static_cast<double>(k) * sim::kSampleStep;
        // Samples outside the scheduled period carry noise only, even if the buffer spans a period
        // boundary.
        if (period && std::floor(t / m.period_s) == static_cast<double>(*period)) {
            for (std::size_t i = 0; i < txs.size(); ++i) {
                // A transmission starts 0.5 s plus its dt after the period start.
                const double r = t - start - 0.5 - txs[i].dt;
                // Must come before the conversion to an unsigned symbol index.
                if (r < 0) continue;
                const auto symbol = text::sat_cast<std::size_t>(std::floor(m.baud * r));
                if (symbol >= m.symbols || symbol >= txs[i].tones.size()) continue;
                // The phase is accumulated, not computed from t, so it stays continuous when the
                // tone changes and when the next buffer begins. At under 3000 Hz a step is at most
                // about a quarter turn, so one subtraction is enough to wrap it.
                phases[i] += (txs[i].freq + txs[i].tones[symbol] * m.baud) * sim::kTwoPi * sim::kSampleStep;
                if (phases[i] > sim::kTwoPi) phases[i] -= sim::kTwoPi;
                const double envelope = std::min(std::min(r, length_s - r) * 20.0, 1.0);  // 0.05 s fades
                sum += static_cast<float>(std::sin(static_cast<float>(phases[i])) * envelope * amp[i]);
            }
        }
        out[k] = sum;
    }
}
