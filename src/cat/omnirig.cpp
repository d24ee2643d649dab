/*
 * Drives a radio through a child PowerShell process that answers one text line per request.
 * OmniLink::start writes the script, starts the candidates in turn and keeps the first whose
 * opening line is "OK". From then on a reader thread moves output lines into a queue, and
 * request() writes a line and waits on that queue, so requests must not overlap. get_freq() also
 * refreshes the stored mode and problem, which get_mode() and problem() return without an
 * exchange. The free functions translate between protocol lines and values.
 */
#include "cat/omnirig.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <span>
#include <system_error>
#include <variant>

#include "platform/paths.h"
#include "platform/text.h"

namespace cat {

namespace {

using namespace std::chrono_literals;

// These are single bits in the same numbering that omni_mode_name reads: 0x02000000 is bit 25,
// "USB", and 0x08000000 is bit 27, "DATA-U".
constexpr std::int64_t kModeUsb = 0x02000000;
constexpr std::int64_t kModeDataU = 0x08000000;
constexpr std::int64_t kTx = 0x00400000, kRx = 0x00200000;

// Trimming comes after the loop, so only directly repeated words go: "OKOK x" gives "x", but "OK
// OK" gives "OK". `word` must not be empty, or the loop would never end.
std::string_view strip_leading(std::string_view s, std::string_view word) {
    while (s.starts_with(word)) s.remove_prefix(word.size());
    return text::trim(s);
}

// Reads the bridge's output until it ends or the link asks it to stop; the
// checks every 100 ms keep joining it quick.
void forward_lines(proc::Child* child, platform::Sender<std::string> lines, std::atomic<bool>* stop) {
    while (!stop->load()) {
        auto r = child->read_line(100ms);
        if (!r) break;  // end of output, or a line past the 64 KiB cap
        if (*r) lines->push(std::string(text::trim(**r)));
    }
    // Reached on each way out of the loop; OmniLink::close() polls closed() to notice that the
    // bridge has ended.
    lines->close();
}

}  // namespace

// The reader thread holds raw pointers to `child` and `stop`, so a Bridge must stay at one
// address; it is therefore kept behind a unique_ptr. The thread starts in the constructor body,
// when all the members it uses exist.
struct OmniLink::Bridge {
    explicit Bridge(proc::Child c) : child(std::move(c)), lines(platform::make_queue<std::string>()) {
        reader = std::thread(forward_lines, &child, lines, &stop);
    }
    ~Bridge() {
        stop = true;
        // The join must come before the members go, because the thread still uses them and
        // destroying a joinable std::thread terminates the program.
        if (reader.joinable()) reader.join();
        child.kill();
    }
    proc::Child child;
    platform::Sender<std::string> lines;
    std::atomic<bool> stop{false};
    std::thread reader;
};

std::vector<std::filesystem::path> powershell_candidates(std::optional<std::string> system_root) {
    std::filesystem::path root = system_root ? *system_root : std::string("C:\\Windows");
    std::vector<std::filesystem::path> out;
    for (const char* sub : {"System32", "SysWOW64"})
        out.push_back(root / sub / "WindowsPowerShell" / "v1.0" / "powershell.exe");
    return out;
}

std::expected<std::string, std::string> omni_first_line(std::string_view line) {
    // A bare "OK" is a success with an empty rig type; label() then falls back to the backend's
    // short name.
    if (line.starts_with("OK")) return std::string(strip_leading(line, "OK"));
    return std::unexpected(fmt::format("OmniRig non disponibile: {}", strip_leading(line, "ERR")));
}

std::string omni_mode_name(std::int64_t value) {
    static constexpr std::array<const char*, 8> kNames = {"CW", "CW-R", "USB", "LSB",
                                                          "DATA-U", "DATA-L", "AM", "FM"};
    if (value <= 0 || !std::has_single_bit(static_cast<std::uint64_t>(value))) return {};
    int bit = std::countr_zero(static_cast<std::uint64_t>(value));
    // For 0x02000000 the lowest set bit is 25, so the index is 2, "USB". The range test keeps the
    // index within the eight names.
    if (bit < 23 || bit > 30) return {};
    return kNames[static_cast<std::size_t>(bit - 23)];
}

std::expected<OmniStatus, std::string> omni_status(std::string_view reply) {
    std::vector<std::string_view> pieces;
    std::string_view rest = reply;
    // Splits at most four times, so "S 4 14074000 33554432 On line" yields five pieces ending in
    // "On line". The status text may be absent: four pieces are enough.
    while (pieces.size() < 4) {
        auto sp = rest.find(' ');
        if (sp == std::string_view::npos) break;
        pieces.push_back(rest.substr(0, sp));
        rest.remove_prefix(sp + 1);
    }
    pieces.push_back(rest);  // the last piece keeps the rest of the line, spaces included
    if (pieces.size() < 4 || pieces[0] != "S") return std::unexpected(fmt::format("OmniRig: {}", reply));

    OmniStatus st;
    auto status = text::parse_int<long long>(pieces[1]);
    // A status that is not a number also counts as not online. This is a result with `problem`
    // set, not an error, and it leaves mode and frequency unset.
    if (!status || *status != 4) {
        st.problem = fmt::format("OmniRig: {} (controlla la radio nelle impostazioni di OmniRig)",
                                 pieces.size() > 4 ? pieces[4] : std::string_view("radio non in linea"));
        return st;
    }
    // An unreadable or unknown mode is stored as "", not left unset, so get_freq() replaces the
    // old mode with it.
    st.mode = omni_mode_name(text::parse_int<long long>(pieces[3]).value_or(0));
    auto hz = text::parse_int<unsigned long long>(pieces[2]);
    if (hz && *hz != 0) st.freq = *hz;
    return st;
}

std::optional<bool> omni_ptt(std::string_view reply) {
    if (!reply.starts_with("P ")) return std::nullopt;
    auto v = text::parse_int<long long>(reply.substr(2));
    // An empty `v` equals neither flag, and the comparison is exact: "P 4194304" means keyed, "P
    // 2097152" unkeyed, and a value with both bits set gives none.
    if (v == kTx) return true;
    if (v == kRx) return false;
    return std::nullopt;
}

std::string omni_request(const CatCmd& c) {
    if (auto* f = std::get_if<CatCmd::SetFreq>(&c.v)) return fmt::format("f {}", f->hz);
    if (auto* m = std::get_if<CatCmd::SetMode>(&c.v))
        return fmt::format("m {}", is_data(m->mode) ? kModeDataU : kModeUsb);
    if (auto* p = std::get_if<CatCmd::Ptt>(&c.v)) return p->on ? "t 1" : "t 0";
    if (auto* s = std::get_if<CatCmd::Split>(&c.v)) return s->tx_hz ? fmt::format("s {}", *s->tx_hz) : "x";
    return {};
}

OmniLink::OmniLink(int rig, std::unique_ptr<Bridge> bridge, std::filesystem::path script, OmniTimeouts t)
    : rig_(rig), bridge_(std::move(bridge)), script_(std::move(script)), timeouts_(t) {}

OmniLink::~OmniLink() {
    // The bridge is stopped before its script file is deleted. The error_code overload keeps a
    // failed delete from throwing out of the destructor. PTT is not released here; close() does
    // that.
    bridge_.reset();
    std::error_code ec;
    std::filesystem::remove(script_, ec);
}

std::expected<std::unique_ptr<OmniLink>, std::string> OmniLink::start(int rig, const omnirig::Bridge& bridge,
                                                                      OmniTimeouts timeouts) {
    // A private folder and an exclusive new name: nobody else can plant or
    // swap the script that PowerShell runs.
    auto dir = paths::private_temp_dir("kov-qup");
    if (!dir) return std::unexpected(dir.error());
    auto text = omnirig_script();
    auto script = paths::write_new_file(*dir, "kov-qup-omnirig", ".ps1", std::as_bytes(std::span(text)));
    if (!script) return std::unexpected(script.error());

    std::string error = "PowerShell non trovato";
    for (const auto& program : bridge.programs) {
        std::error_code ec;
        // A missing program is skipped without touching `error`, so the initial text survives only
        // if no candidate exists.
        if (!std::filesystem::is_regular_file(program, ec)) continue;
        proc::Options opts;
        opts.in = proc::Stream::Pipe;
        opts.out = proc::Stream::Pipe;
        opts.err = proc::Stream::Null;
        auto child = proc::Child::spawn({program.string(), "-NoLogo", "-NoProfile", "-NonInteractive",
                                         "-ExecutionPolicy", "Bypass", "-File", script->string(), "-Rig",
                                         fmt::format("{}", rig)},
                                        opts);
        if (!child) {
            error = child.error();
            continue;
        }
        tie_to_our_process(*child);
        auto running = std::make_unique<Bridge>(std::move(*child));
        auto first = running->lines->pop_for(timeouts.first_line);
        if (!first) {
            error = "OmniRig non risponde";
            continue;  // releasing `running` kills this bridge
        }
        auto type = omni_first_line(*first);
        if (!type) {
            error = type.error();
            continue;
        }
        // From here the link owns the script file and its destructor deletes it; the removal after
        // the loop is for the case where no candidate worked.
        std::unique_ptr<OmniLink> link(new OmniLink(rig, std::move(running), *script, timeouts));
        link->rig_type_ = std::move(*type);
        return link;
    }
    std::error_code ec;
    std::filesystem::remove(*script, ec);
    return std::unexpected(error);
}

std::string OmniLink::label() const {
    if (rig_type_.empty()) return std::string(short_name(rig_ == 2 ? Backend::OmniRig2 : Backend::OmniRig1));
    return fmt::format("OmniRig · {}", rig_type_);
}

std::expected<std::string, std::string> OmniLink::request(std::string_view line) {
    if (!bridge_) return std::unexpected(std::string("OmniRig non risponde"));
    // The newline ends the request. After close() there is no bridge, so the test above makes
    // later requests fail with an error.
    if (!bridge_->child.write_input(fmt::format("{}\n", line)))
        return std::unexpected(std::string("OmniRig: il bridge non accetta comandi"));
    auto reply = bridge_->lines->pop_for(timeouts_.reply);
    if (!reply) return std::unexpected(std::string("OmniRig non risponde"));
    return std::move(*reply);
}

std::expected<std::int32_t, std::string> OmniLink::ok(std::string_view line) {
    auto reply = request(line);
    if (!reply) return std::unexpected(reply.error());
    // The match is exact, which works because forward_lines has already trimmed the line.
    return *reply == "OK" ? 0 : 1;
}

std::expected<std::optional<std::uint64_t>, std::string> OmniLink::get_freq() {
    auto reply = request("g");
    if (!reply) return std::unexpected(reply.error());
    auto st = omni_status(*reply);
    if (!st) return std::unexpected(st.error());
    problem_ = st->problem;
    // While the radio is offline no mode is reported and the last one is kept; the problem, in
    // contrast, is overwritten by each valid status reply and so clears once the radio is online.
    if (st->mode) mode_ = *st->mode;
    return st->freq;
}

std::expected<std::string, std::string> OmniLink::get_mode() { return mode_; }

std::expected<std::optional<bool>, std::string> OmniLink::get_ptt() {
    auto reply = request("p");
    if (!reply) return std::unexpected(reply.error());
    return omni_ptt(*reply);
}

std::expected<std::int32_t, std::string> OmniLink::command(const CatCmd& c) {
    auto line = omni_request(c);
    if (line.empty()) return 0;
    return ok(line);
}

void OmniLink::close() {
    // A second call does nothing. In the first, the reply to "t 0" is awaited before "q" is
    // written, so closing can take up to the reply time-out.
    if (!bridge_) return;
    (void)request("t 0");
    (void)bridge_->child.write_input("q\n");
    // The bridge normally ends by itself on "q": give it 200 ms, then kill it.
    for (int i = 0; i < 20 && !bridge_->lines->closed(); ++i) std::this_thread::sleep_for(10ms);
    bridge_.reset();
}

namespace omnirig {

Bridge default_bridge() {
#ifdef _WIN32
    const char* root = std::getenv("SystemRoot");
    // An unset variable is a null pointer, which must not be turned into a std::string; it is
    // passed on as nullopt and the default folder is used.
    return Bridge{powershell_candidates(root ? std::optional<std::string>(root) : std::nullopt)};
#else
    return Bridge{};  // no Windows PowerShell here: connecting reports "PowerShell non trovato"
#endif
}

}  // namespace omnirig

}  // namespace cat
