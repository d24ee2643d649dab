// The rig-control programs the station can talk to, one row each: the
// settings value, the names the header and the rig tab show, the rig tab's
// help, where the host and port live in CatConfig, the connection rhythm and
// the step that opens the link. The settings keys, CatConfig, the rig worker,
// the header and the rig tab all read this table, so a new program is its
// link, its row and its tests. Plain constant data; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cat/config.h"
#include "cat/rig.h"

namespace cat {

struct WorkerOptions;

/// Where a network program's host and port are kept.
struct Endpoint {
    std::string CatConfig::* host;   ///< host field
    std::uint16_t CatConfig::* port; ///< port field
    std::string_view host_key;       ///< settings key of `host` ("cat_hrd_host")
    std::string_view port_key;       ///< settings key of `port` ("cat_hrd_port")
    std::uint16_t default_port;      ///< `port`'s value in a fresh CatConfig
};

/// Opens the link of a program: the worker's connection step, on its own
/// thread. The options carry the test seams (read time-out, OmniRig bridge).
using LinkFactory = Connection (*)(const CatConfig& cfg, const WorkerOptions& opts);

/// One rig-control program.
struct BackendRow {
    Backend backend;
    std::string_view key;         ///< the value of cat_backend ("hamlib_net")
    std::string_view short_name;  ///< header pill without a label, worker failure text ("rigctld")
    std::string_view label;       ///< entry of the rig tab's program list
    std::string_view help;        ///< rig tab's help under the program's settings; "" for Hamlib
    const Endpoint* endpoint;     ///< host and port; nullptr when the program has none (OmniRig)
    bool local;                   ///< reached on 127.0.0.1 whatever the endpoint's host holds
    std::chrono::milliseconds retry;  ///< between connection attempts
    std::uint32_t quiet_failures;     ///< failed attempts in a row the status keeps quiet about
    LinkFactory connect;
};

/// Every program, in the order of Backend's values (the rig tab's order).
std::span<const BackendRow> backend_rows();
/// The row of `b`; a value outside the enumeration gets a row with empty
/// texts, no endpoint and a connection step failing "backend sconosciuto".
const BackendRow& row_of(Backend b);

}  // namespace cat
