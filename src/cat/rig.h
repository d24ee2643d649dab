// The interface every rig link implements (rigctld, Ham Radio Deluxe, DX Lab
// Commander, FLRig, OmniRig), the commands the rig worker carries out, and
// the small helpers the links share. Links live on the rig worker thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/proc.h"
#include "platform/sock.h"

namespace cat {

/// One command to the rig worker, carried out in the order of arrival.
/// Call sites read: cat->send({CatCmd::Ptt{true}});
struct CatCmd {
    struct SetFreq { std::uint64_t hz; };           ///< tune the dial, Hz
    struct SetMode { std::string mode; };           ///< "USB" or "PKTUSB"; each link maps it
    /// Key (true) or unkey the transmitter. The rig worker owns the rig's
    /// PTT from then on: it sends the wish again until the rig accepts it,
    /// and a PTT-on lapses (the worker unkeys by itself) at `until`, or once
    /// it has not been given again for kPttFresh. The same wish given again
    /// only refreshes it: nothing goes to the rig.
    struct Ptt {
        bool on;
        /// The latest end of a PTT-on (the own period's PTT-off moment);
        /// none: no end of its own (tune, the PTT test).
        std::optional<std::chrono::steady_clock::time_point> until = std::nullopt;
        /// When the wish was given.
        std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    };
    struct Split { std::optional<std::uint64_t> tx_hz; };  ///< rig split on with VFO B at tx_hz; none: off
    struct Stop {};                                 ///< close the link and end the worker
    std::variant<SetFreq, SetMode, Ptt, Split, Stop> v;
};

/// A PTT-on not given again within this time lapses: the rig worker unkeys
/// the rig whatever the window's thread is doing.
inline constexpr std::chrono::milliseconds kPttFresh{1000};

/// Whether a PTT wish still keys at `now`: on, its end not reached and given
/// less than kPttFresh before.
bool ptt_live(const CatCmd::Ptt& p, std::chrono::steady_clock::time_point now);
/// The moment a PTT-on lapses: its end, or kPttFresh after it was given, whichever comes first.
std::chrono::steady_clock::time_point ptt_lapse(const CatCmd::Ptt& p);

/// Result codes of Rig::command besides "refused with code n".
inline constexpr std::int32_t kAccepted = 0;      ///< the rig took the command
inline constexpr std::int32_t kNoPttButton = 2;   ///< Ham Radio Deluxe found no button to key PTT

/// A link failure carries the system's or the link's own Italian text.
template <class T>
using LinkResult = std::expected<T, std::string>;

/// One open link to a rig-control program. Releasing it closes the
/// connection (and ends any bridge process it started).
class Rig {
public:
    virtual ~Rig() = default;

    /// The dial in Hz; none when the answer was unusable (not a failure).
    virtual LinkResult<std::optional<std::uint64_t>> get_freq() = 0;
    /// The rig's mode text; may be empty.
    virtual LinkResult<std::string> get_mode() = 0;
    /// The rig's PTT as it reports it (true: keyed); none when the rig or
    /// program cannot tell, which is the default.
    virtual LinkResult<std::optional<bool>> get_ptt() { return std::optional<bool>{}; }
    /// Carries out a command: kAccepted, kNoPttButton, or another code when the
    /// rig or program refused it. CatCmd::Stop never reaches a link.
    virtual LinkResult<std::int32_t> command(const CatCmd& cmd) = 0;
    /// A rig-side condition to show instead of "connected"; none by default.
    virtual std::optional<std::string> problem() const { return std::nullopt; }
    /// Releases PTT and signs off; failures are ignored.
    virtual void close() = 0;
};

/// A link just opened by a backend's connection step, with its label
/// (shown as "Collegato a {label}").
struct Opened {
    std::unique_ptr<Rig> rig;
    std::string label;
};
/// Outcome of a connection step: the link, or the error text the worker counts.
using Connection = std::expected<Opened, std::string>;

/// A link's own connect result as a connection step's outcome, labelled
/// with the link's label().
template <class L>
Connection opened(std::expected<std::unique_ptr<L>, std::string> link) {
    if (!link) return std::unexpected(std::move(link.error()));
    std::string label = (*link)->label();
    return Opened{std::move(*link), std::move(label)};
}

/// Connects to host:port (host trimmed) through sock::TcpStream::connect by
/// host: each resolved address in turn within one 2 s connect time-out; sets
/// `read_timeout` on the stream, no-delay on. Errors: the resolver's text, or
/// the system's text of the last failed attempt ("tempo scaduto" on time-out).
std::expected<sock::TcpStream, std::string> tcp(std::string_view host, std::uint16_t port,
                                               std::chrono::milliseconds read_timeout);

/// True when the upper-cased mode begins with "PKT" or contains "DATA".
bool is_data(std::string_view mode);

/// The rig's own name for `wanted` from its mode list: for a data mode the
/// first of "PKT-U", "PKTUSB", "USB-D", "USB-D1", "DATA-U", "DIGU", "DIG-U",
/// "D-U", "USB-DATA", "DATA-USB", "USB DATA", "DATA" the list holds (compared
/// upper-cased, returned as the rig spells it); else the list's "USB" entry;
/// else "USB".
std::string pick_mode(std::span<const std::string> modes, std::string_view wanted);

/// A decimal floating-point frequency text in Hz (trimmed, '.' as point,
/// locale-free) as whole Hz: fraction dropped, negative gives 0, too large
/// the largest 64-bit value; none when the text is not a number.
std::optional<std::uint64_t> parse_hz(std::string_view s);

/// A PTT state as the rig-control programs write it: "0" unkeyed, a positive
/// number keyed (rigctld's "t" gives 1..3 by source); none for anything else.
std::optional<bool> parse_ptt(std::string_view s);

/// Ties a started child to the program's life so that it cannot outlive it.
/// On Linux proc::Child already does this (SIGKILL on the program's death,
/// its own process group), so this only reports whether the child is set up
/// that way; call it right after a successful start, as on Windows.
bool tie_to_our_process(const proc::Child& child);

}  // namespace cat
