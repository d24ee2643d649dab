// FLRig link: the rig worker's Rig for an already running FLRig, which serves
// XML-RPC over HTTP. Every operation is one POST of a method call to "/RPC2"
// with an overall limit of 3 s, through the program's one HTTP client. Replies
// are read with a small scanner that collects the scalar values in document
// order. Used only on the rig worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cat/config.h"
#include "cat/rig.h"

namespace cat {

/// One XML-RPC parameter value.
struct Xv {
    struct I4 { std::int64_t v; };      ///< "<i4>{}</i4>"
    struct Double { double v; };        ///< "<double>{}</double>", shortest plain decimal
    struct Str { std::string v; };      ///< "<string>{}</string>", escaped
    std::variant<I4, Double, Str> v;
};

/// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;"; quotes stay.
std::string xml_escape(std::string_view s);

/// A double as the shortest plain decimal that reads back the same, never an
/// exponent, no fraction for whole numbers (14074000.0 -> "14074000").
std::string xml_double(double v);

/// The request body: the XML declaration and one methodCall with no white
/// space between elements.
std::string xmlrpc_call(std::string_view method, const std::vector<Xv>& params);

/// What a reply body says.
struct XmlReply {
    bool fault = false;               ///< the body holds "<fault>"
    std::vector<std::string> values;  ///< the scalar values in document order (when no fault)
};
/// Scans a reply body: a "<fault>" anywhere makes it a fault; otherwise every
/// "<value>" whose content holds no "<array>" or "<struct>" gives one value,
/// tags removed, trimmed and the five XML entities decoded.
XmlReply xmlrpc_reply(std::string_view body);

/// The outcome of one call.
struct FlrigOutcome {
    enum class Kind { Values, Rejected, Failed } kind = Kind::Values;
    std::vector<std::string> values;  ///< Values
    std::string text;                 ///< Rejected: "FLRig ha rifiutato {method}"; Failed: the HTTP client's text
};

/// The open link to FLRig.
class FlrigLink final : public Rig {
public:
    /// Asks "rig.get_xcvr" (its failure or fault fails the attempt) and
    /// "rig.get_modes" (a failure leaves the mode list empty).
    static std::expected<std::unique_ptr<FlrigLink>, std::string> connect(
        std::string_view host, std::uint16_t port,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    /// "FLRig · {xcvr}", or "FLRig" when FLRig named no transceiver.
    std::string label() const;
    const std::string& url() const { return url_; }
    const std::vector<std::string>& modes() const { return modes_; }
    const std::string& xcvr() const { return xcvr_; }

    /// One method call. HTTP failures and error statuses are Failed.
    FlrigOutcome call(std::string_view method, const std::vector<Xv>& params = {});
    /// A call's outcome as a command result: values 0, a rejection 1, a
    /// failure stays a failure.
    static std::expected<std::int32_t, std::string> done(const FlrigOutcome& o);

    std::expected<std::optional<std::uint64_t>, std::string> get_freq() override;
    std::expected<std::string, std::string> get_mode() override;
    /// "rig.get_ptt": its first value, 0 unkeyed, else keyed; a fault or no
    /// value gives none.
    std::expected<std::optional<bool>, std::string> get_ptt() override;
    std::expected<std::int32_t, std::string> command(const CatCmd& cmd) override;
    void close() override;

private:
    FlrigLink(std::string url, std::chrono::milliseconds timeout) : url_(std::move(url)), timeout_(timeout) {}

    std::string url_;
    std::chrono::milliseconds timeout_;
    std::vector<std::string> modes_;
    std::string xcvr_;
};

}  // namespace cat
