/*
 * Speaks rigctld's line protocol over one TCP stream: connect picks the address, the PTT-on
 * command and the label, and the Link it returns writes a command and reads the reply before the
 * next one. Replies carry no tag saying which command they answer, so every reply line has to be
 * read or later answers shift by one. A transport failure comes back as an error text, while a
 * refusal by the rig is an ordinary value: a nonzero code, an empty mode or none.
 */
#include "cat/rigctld.h"

#include <fmt/format.h>

#include "platform/text.h"

namespace cat::rigctld {
namespace {

using Line = LinkResult<std::string>;

class Link final : public Rig {
public:
    Link(sock::TcpStream s, std::string ptt_on) : stream_(std::move(s)), ptt_on_(std::move(ptt_on)) {}

    LinkResult<std::optional<std::uint64_t>> get_freq() override {
        if (auto w = write("f"); !w) return std::unexpected(w.error());
        auto l = line();
        if (!l) return std::unexpected(l.error());
        return freq_of(*l);
    }

    LinkResult<std::string> get_mode() override {
        if (auto w = write("m"); !w) return std::unexpected(w.error());
        auto l = line();
        if (!l) return std::unexpected(l.error());
        // An error reply is a single line; waiting for a passband after it would block until the
        // read time-out.
        if (is_rprt(*l)) return std::string();
        // The second line is the passband, which nothing uses.
        if (auto pb = line(); !pb) return std::unexpected(pb.error());
        return std::move(*l);
    }

    LinkResult<std::optional<bool>> get_ptt() override {
        if (auto w = write("t"); !w) return std::unexpected(w.error());
        auto l = line();
        if (!l) return std::unexpected(l.error());
        return parse_ptt(*l);  // an RPRT line: a rig that cannot tell
    }

    LinkResult<std::int32_t> command(const CatCmd& cmd) override {
        // The variant's type selects the matching run overload below, so a new CatCmd alternative
        // needs its own overload to compile.
        return std::visit([this](const auto& c) { return run(c); }, cmd.v);
    }

    void close() override {
        (void)set("T 0");
        (void)write("q");
    }

private:
    LinkResult<std::int32_t> run(const CatCmd::SetFreq& c) { return set(fmt::format("F {}", c.hz)); }
    LinkResult<std::int32_t> run(const CatCmd::SetMode& c) { return set(fmt::format("M {} 0", c.mode)); }
    LinkResult<std::int32_t> run(const CatCmd::Ptt& c) {
        if (!c.on) return set("T 0");
        auto r = set(ptt_on_);
        // Only a refusal leads to the fallback: a link failure is returned as it is, and a refused
        // "T 1" has nothing simpler to try.
        if (r && *r != kAccepted && ptt_on_ != "T 1") {
            // The rig has no such audio source: plain PTT for the rest of this link.
            ptt_on_ = "T 1";
            return set(ptt_on_);
        }
        return r;
    }
    LinkResult<std::int32_t> run(const CatCmd::Split& c) {
        if (!c.tx_hz) return set("S 0 VFOA");
        // Split is switched on before the transmit frequency is sent, and a link failure ends the
        // sequence at once.
        auto r = set("S 1 VFOB");
        if (!r) return r;
        // When "VFOB" is refused, the same request is made with the name "Sub"; if that is refused
        // too, its code is returned and no frequency is sent.
        if (*r != kAccepted) {
            r = set("S 1 Sub");
            if (!r || *r != kAccepted) return r;
        }
        return set(fmt::format("I {}", *c.tx_hz));
    }
    // Present because std::visit needs an overload for every alternative; it writes nothing to the
    // stream.
    LinkResult<std::int32_t> run(const CatCmd::Stop&) { return kAccepted; }

    LinkResult<void> write(std::string_view command) {
        auto w = stream_.write_all(fmt::format("{}\n", command));
        if (!w) return std::unexpected(w.error().text);
        return {};
    }

    // One reply line, trimmed; end of stream is "connessione chiusa", a line
    // past 64 KiB or one that is not UTF-8 fails the link: no rigctld sends it.
    Line line() {
        auto l = stream_.read_line();
        if (!l) return std::unexpected(l.error().text);
        if (!text::is_valid_utf8(*l)) return std::unexpected(std::string("risposta rigctld non valida"));
        return std::string(text::trim(*l));
    }

    // Only for commands answered by one RPRT line. An answer of any other form becomes -1, which
    // callers treat as a refusal.
    LinkResult<std::int32_t> set(std::string_view command) {
        if (auto w = write(command); !w) return std::unexpected(w.error());
        auto l = line();
        if (!l) return std::unexpected(l.error());
        return rprt_code(*l);
    }

    sock::TcpStream stream_;
    // The full PTT-on command; it can change to "T 1" during the link and is chosen anew only by
    // the next connect.
    std::string ptt_on_;
};

}  // namespace

bool is_rprt(std::string_view line) { return line.size() > 3 && line.starts_with("RPRT"); }

std::int32_t rprt_code(std::string_view line) {
    if (!line.starts_with("RPRT ")) return -1;
    // "RPRT 0" gives 0 and "RPRT -11" gives -11; "RPRT x" gives -1, the same as a genuine "RPRT
    // -1".
    return text::parse_int<std::int32_t>(line.substr(5)).value_or(-1);
}

std::optional<std::uint64_t> freq_of(std::string_view line) {
    if (is_rprt(line)) return std::nullopt;
    return parse_hz(line);
}

Connection connect(const CatConfig& cfg, std::chrono::milliseconds read_timeout) {
    // For the program's own daemon the configured host is ignored and the label is the model name.
    const bool own = cfg.backend == Backend::Hamlib;
    auto stream = tcp(own ? std::string_view("127.0.0.1") : std::string_view(cfg.host), cfg.port,
                      read_timeout);
    if (!stream) return std::unexpected(stream.error());
    std::string ptt_on = "T 1";
    // With any other PTT method `tx_source` has no effect and the command stays "T 1".
    if (cfg.ptt_method == PttMethod::Cat) {
        if (cfg.tx_source == 1) ptt_on = "T 3";
        else if (cfg.tx_source == 2) ptt_on = "T 2";
    }
    Opened o;
    o.rig = std::make_unique<Link>(std::move(*stream), std::move(ptt_on));
    o.label = own ? cfg.model_name : fmt::format("rigctld {}", cfg.address());
    return o;
}

}  // namespace cat::rigctld
