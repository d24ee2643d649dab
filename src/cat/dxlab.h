// DX Lab Commander link: the rig worker's Rig for Commander's TCP server.
// Requests and replies are tagged text ("<tag:length>value", lengths in UTF-8
// bytes). Setting commands are written without waiting for an answer; only
// the two reading commands wait, for at most 3 s, picking their own tag out of
// whatever else arrives. Used only on the rig worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cat/config.h"
#include "cat/rig.h"
#include "platform/sock.h"

namespace cat {

/// One tagged element: "<{name}:{byte length}>{value}".
std::string dx_element(std::string_view name, std::string_view value);

/// One request: "<command:{n}>{name}<parameters:{n}>{params}".
std::string dx_request(std::string_view command, std::string_view params = {});

/// A frequency in Hz written as kHz with exactly three decimals ("14074.000").
std::string dx_khz(std::uint64_t hz);

/// The request for a command (never Stop): CmdSetFreq, CmdSetMode, CmdTX,
/// CmdRX, CmdQSXSplit or CmdSplit with their parameters.
std::string dx_command(const CatCmd& cmd);

/// What a look for a reply element in the received bytes found.
struct DxFound {
    bool complete = false;   ///< the element is there whole
    std::string value;       ///< its value (UTF-8 repaired) when complete
};
/// Looks in `buf` for the first "<{tag}:" followed by ">" and a whole value of
/// the announced length; other text around it is ignored. Not complete while
/// any part is still missing or the length is not a number.
DxFound dx_find(std::string_view buf, std::string_view tag);

/// Commander's kHz text to Hz: the last "," or "." is the decimal point, every
/// other non-digit is dropped; x 1000, rounded half away from zero, saturated.
/// Nothing when no number remains ("14,074.000", "14.074,000" and "14 074.000"
/// all give 14074000; "3,573" gives 3573).
std::optional<std::uint64_t> parse_khz(std::string_view text);

/// Time-outs of the link: each read, and the whole wait for a reply.
struct DxTimeouts {
    std::chrono::milliseconds read{250};
    std::chrono::milliseconds answer{3000};
};

/// Most bytes held while waiting for one reply; past it the link fails.
inline constexpr std::size_t DX_MAX_BUFFER = 64 * 1024;

/// The open link to DX Lab Commander.
class DxLink final : public Rig {
public:
    /// Connects and reads the dial once. Errors: the connection's error text,
    /// "Commander non risponde", "connessione chiusa", "risposta troppo lunga".
    static std::expected<std::unique_ptr<DxLink>, std::string> connect(
        std::string_view host, std::uint16_t port, DxTimeouts timeouts = {});

    /// "DX Lab Commander".
    const std::string& label() const { return label_; }

    /// Writes one request; a write failure is a link failure.
    std::expected<void, std::string> send(std::string_view command, std::string_view params = {});
    /// Sends `command` without parameters and waits for the element `tag`.
    std::expected<std::string, std::string> query(std::string_view command, std::string_view tag);

    std::expected<std::optional<std::uint64_t>, std::string> get_freq() override;
    /// Never fails: the last mode read (empty before the first answer).
    std::expected<std::string, std::string> get_mode() override;
    /// 0 as soon as the request is written.
    std::expected<std::int32_t, std::string> command(const CatCmd& cmd) override;
    void close() override;

private:
    DxLink(sock::TcpStream stream, DxTimeouts t) : stream_(std::move(stream)), timeouts_(t) {}

    sock::TcpStream stream_;
    DxTimeouts timeouts_;
    std::string buf_;   // raw bytes of the current query
    std::string mode_;
    std::string label_ = "DX Lab Commander";
};

}  // namespace cat
