// Ham Radio Deluxe link: the rig worker's Rig for the IP server of Ham Radio
// Deluxe's rig control. Every request is one length-prefixed frame carrying a
// UTF-16LE command, every request gets exactly one reply frame. The link
// addresses one radio through a "[id] " prefix, keys PTT by pressing one of
// the server's buttons and sets the mode by picking an entry of its mode
// drop-down list. Used only on the rig worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cat/config.h"
#include "cat/rig.h"
#include "platform/sock.h"

namespace cat {

/// Frame header: size (u32 LE, header included), two magic words, a zero word.
inline constexpr std::size_t HRD_HEADER = 16;
inline constexpr std::uint32_t HRD_MAGIC1 = 0x1234ABCD;
inline constexpr std::uint32_t HRD_MAGIC2 = 0xABCD1234;
/// Largest reply payload accepted (bytes after the header).
inline constexpr std::size_t HRD_MAX_PAYLOAD = 1'000'000;

/// The request frame for `text`: header, the text as UTF-16LE units, one zero
/// unit. Size = 16 + 2 x (units + 1); "get radios" gives 38 bytes.
std::string hrd_frame(std::string_view text);

/// Checks a 16-byte reply header and returns the payload length (size - 16).
/// Only the size and the first magic word are tested. Error "risposta HRD non
/// valida" for a wrong magic word, a size below 16 or a payload above
/// HRD_MAX_PAYLOAD.
std::expected<std::size_t, std::string> hrd_header(std::string_view header);

/// Decodes a reply payload: 16-bit LE units (a last odd byte ignored) up to
/// the first zero unit, UTF-16 with invalid sequences replaced by U+FFFD,
/// trimmed of white space.
std::string hrd_read(std::string_view payload);

/// The pieces of a comma-separated reply, trimmed, empty ones dropped.
std::vector<std::string> hrd_list(std::string_view reply);

/// The radio addressed by the link, from the "get radios" reply.
struct HrdRadio {
    std::string id;    ///< the text before the first ":", or "1"
    std::string name;  ///< the text after it, or the whole entry
};
/// The first non-empty entry of the "get radios" reply; nothing when there is
/// none.
std::optional<HrdRadio> hrd_radio(std::string_view reply);

/// The PTT button from the "get buttons" reply: the first whose upper-cased
/// name is "MOX", "PTT" or "TX", else the first containing "TX"; blanks in the
/// chosen name become "~". Nothing when no button fits.
std::optional<std::string> hrd_ptt_button(std::string_view reply);

/// The mode shown in a "get dropdown-text {Mode}" reply: the text after the
/// first ":", trimmed, or the whole reply.
std::string hrd_mode_text(std::string_view reply);

/// The command that sets `wanted` ("USB", "PKTUSB") from the radio's list:
/// "set dropdown Mode {name} {index}" with blanks in the name as "~".
std::string hrd_mode_command(const std::vector<std::string>& modes, std::string_view wanted);

/// Result code of a setting command's reply: 0 when empty or beginning with
/// "ok" in any case, else 1.
std::int32_t hrd_reply_code(std::string_view reply);

/// Read time-out of each exchange with the server; it bounds a whole reply.
inline constexpr std::chrono::milliseconds HRD_TIMEOUT{3000};

/// The open link to one radio of the Ham Radio Deluxe IP server.
class HrdLink final : public Rig {
public:
    /// Connects to host:port, asks for the radios, the buttons and the modes.
    /// Errors: the connection's error text, "HRD non ha radio collegate in Rig
    /// Control", "risposta HRD non valida", a read error.
    static std::expected<std::unique_ptr<HrdLink>, std::string> connect(
        std::string_view host, std::uint16_t port,
        std::chrono::milliseconds timeout = HRD_TIMEOUT);

    /// "HRD · {radio name}".
    const std::string& label() const { return label_; }
    const std::string& context() const { return context_; }
    const std::optional<std::string>& ptt_button() const { return ptt_button_; }
    const std::vector<std::string>& modes() const { return modes_; }

    /// One exchange without the radio prefix.
    std::expected<std::string, std::string> raw(std::string_view text);
    /// One exchange with the radio prefix.
    std::expected<std::string, std::string> cmd(std::string_view text);

    std::expected<std::optional<std::uint64_t>, std::string> get_freq() override;
    std::expected<std::string, std::string> get_mode() override;
    /// "get button-select {button}": "1" keyed, "0" not; none without a PTT
    /// button or for any other reply.
    std::expected<std::optional<bool>, std::string> get_ptt() override;
    /// Split and Stop are not sent (0). PTT without a button answers 2.
    std::expected<std::int32_t, std::string> command(const CatCmd& cmd) override;
    void close() override;

private:
    HrdLink(sock::TcpStream stream, std::chrono::milliseconds timeout)
        : stream_(std::move(stream)), timeout_(timeout) {}

    sock::TcpStream stream_;
    std::chrono::milliseconds timeout_;
    std::string context_;
    std::optional<std::string> ptt_button_;
    std::vector<std::string> modes_;
    std::string label_;
};

}  // namespace cat
