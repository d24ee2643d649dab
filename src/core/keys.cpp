/*
 * Turns the station's settings record into an ordered list of key and value texts, and rebuilds
 * the record from a map of such texts. Writing appends group by group to one vector, so the order
 * of the append calls is the order of the pairs. Reading starts from a record of defaults and lets
 * small helpers overwrite fields; the helper chosen for a key decides what an empty, malformed or
 * out-of-range text does. The UDP, Cloudlog and rig groups start from their own defaults instead,
 * and the rig group also consults older keys.
 */
#include "core/keys.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "cat/backends.h"
#include "platform/text.h"

namespace keys {

namespace {

// Indexed by the numeric value of FhMode, so the order here must follow that enum. read_operating
// compares with its own "fox" and "hound" literals: a changed text has to change there too.
constexpr std::array<std::string_view, 3> kFhModes = {"off", "fox", "hound"};

// One lookup into the map: the value, or nothing when the key is missing.
std::optional<std::string_view> get(const settings::Map& m, std::string_view key) {
    auto it = m.find(std::string(key));
    if (it == m.end()) return std::nullopt;
    // The view points into the map's own string, so it holds only while that entry stays
    // unchanged; the helpers below copy it before storing.
    return std::string_view(it->second);
}

// Text taken when not empty.
void text_set(const settings::Map& m, std::string_view key, std::string& field) {
    auto v = get(m, key);
    if (v && !v->empty()) field = std::string(*v);
}

// Any text, the empty one included.
void text_any(const settings::Map& m, std::string_view key, std::string& field) {
    if (auto v = get(m, key)) field = std::string(*v);
}

// A host name: taken when it holds something other than white space.
void host(const settings::Map& m, std::string_view key, std::string& field) {
    auto v = get(m, key);
    // Trimming serves the test alone: blanks around a real name are stored with it.
    if (v && !text::trim_space(*v).empty()) field = std::string(*v);
}

// A missing key keeps the field, but a present one always decides it: "True", "1" and the empty
// text all give false.
void boolean(const settings::Map& m, std::string_view key, bool& field) {
    if (auto v = get(m, key)) field = *v == "true";
}

// A decimal integer within the range of T, or nothing.
template <class T>
std::optional<T> integer(const settings::Map& m, std::string_view key) {
    auto v = get(m, key);
    if (!v) return std::nullopt;
    return text::parse_int<T>(*v, text::Blanks::Refuse);
}

// T is deduced from the field, so the field's own type sets the accepted range. For the 16-bit
// fwd_port, "70000" does not fit and leaves 2333 in place rather than wrapping.
template <class T>
void integer_set(const settings::Map& m, std::string_view key, T& field) {
    if (auto v = integer<T>(m, key)) field = *v;
}

// 0 counts as 1; above `hi` gives `hi`.
template <class T, class F>
void count_set(const settings::Map& m, std::string_view key, T hi, F& field) {
    // T is the type parsed and F the type stored. A number outside T is dropped before the clamp
    // is reached: for decode_depth, read as 8 bits, "9" becomes 3 and "0" becomes 1, while "300"
    // leaves the field alone.
    if (auto v = integer<T>(m, key)) field = static_cast<F>(std::clamp<T>(*v, 1, hi));
}

// A decimal number clamped to lo..hi.
void number_set(const settings::Map& m, std::string_view key, double lo, double hi, float& field) {
    auto v = get(m, key);
    if (!v) return;
    // The clamp runs on the double, before narrowing to float: rx_freq "5000" becomes 2950. Text
    // that does not parse leaves the field as it was.
    if (auto d = text::parse_double(*v)) field = static_cast<float>(std::clamp(*d, lo, hi));
}

// The programs' endpoints in the order of their first rows, each once (the
// two rigctld programs share theirs).
std::vector<const cat::Endpoint*> endpoints() {
    // Both write_cat and read_cat walk this list, so the keys written are the keys read back.
    // Comparing pointers keeps a shared endpoint from being written twice, which would push the
    // list past COUNT.
    std::vector<const cat::Endpoint*> out;
    for (const cat::BackendRow& r : cat::backend_rows())
        if (r.endpoint && std::find(out.begin(), out.end(), r.endpoint) == out.end()) out.push_back(r.endpoint);
    return out;
}

// The fraction is lost on a round trip: 1500.9 is written as "1500" and reads back as 1500.
std::string hz(float f) { return fmt::format("{}", text::sat_cast<std::int64_t>(f)); }
std::string db(float f) { return fmt::format("{:.1f}", f); }
std::string yes_no(bool b) { return b ? "true" : "false"; }

void write_app(const Values& v, std::vector<settings::Pair>& out) {
    out.emplace_back("my_call", v.my_call);
    out.emplace_back("my_grid", v.my_grid);
    out.emplace_back("band", fmt::format("{}", v.band));
    out.emplace_back("mode", v.ft4 ? "FT4" : "FT8");
    out.emplace_back("rx_freq", hz(v.rx_freq));
    out.emplace_back("tx_freq", hz(v.tx_freq));
    out.emplace_back("palette", std::string(dsp::palette_name(v.palette)));
    out.emplace_back("audio_source", std::string(rx_source_value(v.audio_source)));
    // No device and an empty name give the same text; read_station ignores it, so an absent device
    // stays absent when the defaults hold none.
    out.emplace_back("audio_device", v.audio_device.value_or(""));
    out.emplace_back("tx_device", v.tx_device.value_or(""));
    out.emplace_back("tx_level_db", db(v.tx_level_db));
    out.emplace_back("rx_gain_db", db(v.rx_gain_db));
    out.emplace_back("tx_power_w", fmt::format("{}", v.tx_power_w));
    out.emplace_back("prompt_log", yes_no(v.prompt_log));
    out.emplace_back("psk_enabled", yes_no(v.psk_enabled));
    out.emplace_back("psk_antenna", v.psk_antenna);
    out.emplace_back("fh_mode", std::string(fh_mode_value(v.fh_mode)));
    out.emplace_back("fox_streams", fmt::format("{}", v.fox_streams));
    out.emplace_back("double_reply", yes_no(v.double_reply));
    out.emplace_back("fwd_enabled", yes_no(v.fwd_enabled));
    out.emplace_back("b4_adif_path", v.b4_adif_path);
    out.emplace_back("b4_cloudlog", yes_no(v.b4_cloudlog));
    out.emplace_back("b4_slug", v.b4_slug);
    out.emplace_back("b4_hide", yes_no(v.b4_hide));
    out.emplace_back("fwd_host", v.fwd_host);
    out.emplace_back("fwd_port", fmt::format("{}", v.fwd_port));
    out.emplace_back("jt9_path", v.jt9_path);
    out.emplace_back("decode_depth", fmt::format("{}", v.decode_depth));
}

void write_net(const Values& v, std::vector<settings::Pair>& out) {
    // The current number is written whatever the file held before, so the next read_udp honours
    // the `udp_enabled` written below it.
    out.emplace_back("settings_ver", fmt::format("{}", VERSION));
    out.emplace_back("udp_enabled", yes_no(v.udp_config.enabled));
    out.emplace_back("udp_host", v.udp_config.host);
    out.emplace_back("udp_port", fmt::format("{}", v.udp_config.port));
    out.emplace_back("udp_accept", yes_no(v.udp_config.accept));
    out.emplace_back("udp_jtalert", yes_no(v.udp_config.jtalert));
    out.emplace_back("cloudlog_enabled", yes_no(v.cloudlog.enabled));
    out.emplace_back("cloudlog_url", v.cloudlog.url);
    out.emplace_back("cloudlog_key", v.cloudlog.key);
    out.emplace_back("cloudlog_station", v.cloudlog.station_id);
    out.emplace_back("cloudlog_station_call", v.cloudlog.station_call);
    out.emplace_back("cloudlog_auto", yes_no(v.cloudlog.auto_upload));
}

void write_cat(const cat::CatConfig& c, std::vector<settings::Pair>& out) {
    out.emplace_back("cat_enabled", yes_no(c.enabled));
    out.emplace_back("cat_backend", std::string(cat::key(c.backend)));
    out.emplace_back("cat_model", fmt::format("{}", c.model));
    out.emplace_back("cat_model_name", c.model_name);
    out.emplace_back("cat_serial", c.serial);
    out.emplace_back("cat_baud", fmt::format("{}", c.baud));
    out.emplace_back("cat_data_bits", fmt::format("{}", c.data_bits));
    out.emplace_back("cat_stop_bits", fmt::format("{}", c.stop_bits));
    out.emplace_back("cat_handshake", fmt::format("{}", c.handshake));
    out.emplace_back("cat_dtr", fmt::format("{}", c.dtr));
    out.emplace_back("cat_rts", fmt::format("{}", c.rts));
    // Host and port are reached through member pointers into CatConfig. Every endpoint is written,
    // not just that of the chosen backend, so the other programs' addresses survive a change of
    // backend. With 28 pairs from write_app, 12 from write_net and 17 fixed ones here, COUNT
    // leaves 8, the pairs of four endpoints.
    for (const cat::Endpoint* e : endpoints()) {
        out.emplace_back(e->host_key, c.*e->host);
        out.emplace_back(e->port_key, fmt::format("{}", c.*e->port));
    }
    out.emplace_back("cat_ptt_method", std::string(cat::key(c.ptt_method)));
    out.emplace_back("cat_ptt_port", c.ptt_port);
    out.emplace_back("cat_tx_source", fmt::format("{}", c.tx_source));
    out.emplace_back("cat_mode_ctl", std::string(cat::key(c.mode_ctl)));
    out.emplace_back("cat_split", std::string(cat::key(c.split)));
    out.emplace_back("cat_poll", fmt::format("{}", c.poll));
}

void read_station(const settings::Map& m, Values& v) {
    text_set(m, "my_call", v.my_call);
    text_set(m, "my_grid", v.my_grid);
    // An index past the table is refused, not clamped, since the nearest valid index would
    // silently select another band.
    if (auto b = integer<std::uint64_t>(m, "band"); b && *b < BANDS.size()) v.band = *b;
    // Any present text other than "FT4" selects FT8; only a missing key keeps the default.
    if (auto mode = get(m, "mode")) v.ft4 = *mode == "FT4";
    number_set(m, "rx_freq", 100, 2950, v.rx_freq);
    number_set(m, "tx_freq", 100, 2950, v.tx_freq);
    if (auto p = get(m, "palette"))
        if (auto pal = dsp::palette_from_name(*p)) v.palette = *pal;
    // An empty text cannot clear a device already set in the defaults passed to read; the same
    // goes for tx_device.
    if (auto d = get(m, "audio_device"); d && !d->empty()) v.audio_device = std::string(*d);
    if (auto d = get(m, "tx_device"); d && !d->empty()) v.tx_device = std::string(*d);
    number_set(m, "tx_level_db", -40, 0, v.tx_level_db);
    number_set(m, "rx_gain_db", -30, 30, v.rx_gain_db);
    // Parsed as signed so that a negative number is clamped instead of refused: "-5" gives 0 and
    // "9999" gives 2000.
    if (auto w = integer<std::int32_t>(m, "tx_power_w")) v.tx_power_w = std::clamp(*w, 0, 2000);
}

void read_operating(const settings::Map& m, Values& v) {
    text_any(m, "jt9_path", v.jt9_path);
    count_set<std::uint8_t>(m, "decode_depth", 3, v.decode_depth);
    boolean(m, "prompt_log", v.prompt_log);
    boolean(m, "psk_enabled", v.psk_enabled);
    text_any(m, "psk_antenna", v.psk_antenna);
    // An unknown text gives Off, even when the defaults hold another mode; only a missing key
    // leaves the field alone.
    if (auto f = get(m, "fh_mode")) v.fh_mode = *f == "fox" ? FhMode::Fox : *f == "hound" ? FhMode::Hound : FhMode::Off;
    count_set<std::uint64_t>(m, "fox_streams", 5, v.fox_streams);
    boolean(m, "double_reply", v.double_reply);
    boolean(m, "fwd_enabled", v.fwd_enabled);
    text_any(m, "b4_adif_path", v.b4_adif_path);
    boolean(m, "b4_cloudlog", v.b4_cloudlog);
    text_any(m, "b4_slug", v.b4_slug);
    boolean(m, "b4_hide", v.b4_hide);
    host(m, "fwd_host", v.fwd_host);
    integer_set(m, "fwd_port", v.fwd_port);
}

}  // namespace

// Serves both as the initial value in Values and as the base of read_udp, so a fresh station and a
// file lacking these keys get the same settings.
udp::UdpConfig default_udp() {
    udp::UdpConfig c;
    c.jtalert = JTALERT_DEFAULT;
    return c;
}

std::string_view fh_mode_value(FhMode m) {
    // A value outside the table, a negative one included since the cast makes it huge, is written
    // as "off" instead of indexing past the end.
    auto i = static_cast<std::size_t>(m);
    return i < kFhModes.size() ? kFhModes[i] : kFhModes[0];
}

std::vector<settings::Pair> write(const Values& v) {
    std::vector<settings::Pair> out;
    out.reserve(COUNT);
    // These three calls fix the key numbering the header refers to: 1 to 28, 29 to 40, then 41 to
    // 65. Swapping them reorders the file.
    write_app(v, out);
    write_net(v, out);
    write_cat(v.cat_config, out);
    return out;
}

std::string canonical(const std::vector<settings::Pair>& pairs) {
    std::string out;
    // The lengths keep the borders between key and value unambiguous: ("ab", "c") gives "2:ab1:c"
    // and ("a", "bc") gives "1:a2:bc", where plain joining would give "abc" for both. They also
    // let a value contain a colon or a line feed.
    for (const auto& [k, v] : pairs) fmt::format_to(std::back_inserter(out), "{}:{}{}:{}\n", k.size(), k, v.size(), v);
    return out;
}

Values read(const settings::Map& m, Values v) {
    read_station(m, v);
    read_operating(m, v);
    // From here whole groups are replaced: whatever the caller's defaults held for UDP, Cloudlog
    // and the rig is discarded.
    v.udp_config = read_udp(m);
    v.cloudlog = read_cloudlog(m);
    v.cat_config = read_cat(m);
    return v;
}

udp::UdpConfig read_udp(const settings::Map& m) {
    udp::UdpConfig c = default_udp();
    auto ver = integer<std::uint32_t>(m, "settings_ver");
    // With the version missing, unreadable or "1", even `udp_enabled` "false" is ignored and the
    // default stands. The remaining UDP keys are applied for any version.
    if (ver && *ver >= VERSION) boolean(m, "udp_enabled", c.enabled);
    host(m, "udp_host", c.host);
    integer_set(m, "udp_port", c.port);
    boolean(m, "udp_accept", c.accept);
    boolean(m, "udp_jtalert", c.jtalert);
    return c;
}

cloudlog::CloudlogConfig read_cloudlog(const settings::Map& m) {
    cloudlog::CloudlogConfig c;
    boolean(m, "cloudlog_enabled", c.enabled);
    text_any(m, "cloudlog_url", c.url);
    text_any(m, "cloudlog_key", c.key);
    // An empty station id keeps the default, whereas an empty URL, key or station call is taken as
    // it is.
    text_set(m, "cloudlog_station", c.station_id);
    text_any(m, "cloudlog_station_call", c.station_call);
    boolean(m, "cloudlog_auto", c.auto_upload);
    return c;
}

cat::CatConfig read_cat(const settings::Map& m) {
    cat::CatConfig c;
    boolean(m, "cat_enabled", c.enabled);
    auto backend = get(m, "cat_backend");
    // A recognised `cat_backend` wins and `cat_launch` is not looked at; an unknown name is
    // treated like a missing one.
    if (auto b = backend ? cat::backend_from_key(*backend) : std::nullopt) {
        c.backend = *b;
    } else {
        auto launch = get(m, "cat_launch");
        c.backend = !launch || *launch == "true" ? cat::Backend::Hamlib : cat::Backend::HamlibNet;
    }
    integer_set(m, "cat_model", c.model);
    text_any(m, "cat_model_name", c.model_name);
    text_any(m, "cat_serial", c.serial);
    integer_set(m, "cat_baud", c.baud);
    integer_set(m, "cat_data_bits", c.data_bits);
    integer_set(m, "cat_stop_bits", c.stop_bits);
    integer_set(m, "cat_handshake", c.handshake);
    integer_set(m, "cat_dtr", c.dtr);
    integer_set(m, "cat_rts", c.rts);
    for (const cat::Endpoint* e : endpoints()) {
        host(m, e->host_key, c.*e->host);
        integer_set(m, e->port_key, c.*e->port);
    }
    auto ptt = get(m, "cat_ptt_method");
    // Comparing an empty optional with "true" is false, so a file with neither PTT key ends at
    // Vox. The mode control below follows the same pattern and ends at Usb.
    if (auto p = ptt ? cat::ptt_method_from_key(*ptt) : std::nullopt)
        c.ptt_method = *p;
    else
        c.ptt_method = get(m, "cat_ptt") == "true" ? cat::PttMethod::Cat : cat::PttMethod::Vox;
    text_any(m, "cat_ptt_port", c.ptt_port);
    // "7" gives 2, but "300" does not fit 8 bits and leaves the default.
    if (auto s = integer<std::uint8_t>(m, "cat_tx_source")) c.tx_source = std::min<std::uint8_t>(*s, 2);
    auto mode = get(m, "cat_mode_ctl");
    if (auto mc = mode ? cat::mode_ctl_from_key(*mode) : std::nullopt)
        c.mode_ctl = *mc;
    else
        c.mode_ctl = get(m, "cat_data_mode") == "true" ? cat::ModeCtl::Data : cat::ModeCtl::Usb;
    auto split = get(m, "cat_split");
    // No older key stands behind this one: missing and unknown texts both give None.
    c.split = split ? cat::split_from_key(*split).value_or(cat::Split::None) : cat::Split::None;
    count_set<std::uint32_t>(m, "cat_poll", 99, c.poll);
    return c;
}

}  // namespace keys
