// The link to Hamlib's rigctld over its text protocol: one command per line,
// "RPRT n" after every setting command. Serves the program's own daemon
// (Backend::Hamlib, on 127.0.0.1) and an already running one
// (Backend::HamlibNet). Rig worker thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cat/config.h"
#include "cat/rig.h"

namespace cat::rigctld {

/// The connection step: TCP to 127.0.0.1:port (Hamlib) or host:port
/// (HamlibNet) with `read_timeout` per reply (3 s normally). Label
/// `model_name` or "rigctld {address}". PTT-on command "T 3" (CAT PTT from
/// the rear/data source), "T 2" (front/microphone) or "T 1". Nothing is
/// exchanged here. The PTT is read back with "t". Errors: those of cat::tcp. Link failures of the open
/// link: "tempo scaduto", "connessione chiusa", "risposta troppo lunga" (a
/// reply line past 64 KiB) and "risposta rigctld non valida" (not UTF-8).
Connection connect(const CatConfig& cfg,
                   std::chrono::milliseconds read_timeout = std::chrono::seconds(3));

/// True for an "RPRT" line: longer than 3 characters and beginning "RPRT".
bool is_rprt(std::string_view line);

/// The result code of a setting command's reply: the number after "RPRT "
/// (trimmed, optional sign, digits only, signed 32-bit); -1 for any other line.
std::int32_t rprt_code(std::string_view line);

/// The dial from a reply to "f": none for an RPRT line or a line that is not
/// a number; else whole Hz (fraction dropped, negative 0, saturating).
std::optional<std::uint64_t> freq_of(std::string_view line);

}  // namespace cat::rigctld
