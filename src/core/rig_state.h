// The rig: its worker, the status copy and the station's own PTT line; one
// group of KovApp's record (core/app.h). Written by app_rig.cpp,
// app_ptt.cpp, the frame update and the rig tab. Window's thread only; the
// worker's own thread shares nothing but its queue and status record.
#pragma once

#include <cstdint>
#include <expected>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "cat/cat.h"
#include "cat/config.h"
#include "cat/hamlib.h"
#include "cat/serial_ptt.h"

struct RigState {
    cat::Reaper cat_reaper;                     // released rig workers until they end
    std::optional<cat::Cat> cat;                // the rig worker
    cat::CatStatus cat_status;                  // copy taken every frame
    std::optional<std::uint64_t> saved_dial;    // Hz to restore after a "Fake It" retune; present = pending
    std::optional<cat::CatConfig> cat_started;  // the copy the running rig worker was started with
    std::optional<std::expected<std::vector<cat::RigModel>, std::string>> rig_models;  // read once
    std::future<std::expected<std::vector<cat::RigModel>, std::string>> rig_models_job;  // the reading while it runs
    std::string model_search;                   // rig-model search text; not saved
    std::vector<std::string> serial_names;      // serial devices offered, read when a port list opens
    bool split_off_due = false;                 // a rig split-off waits for the rig to connect
    std::optional<cat::SerialPtt> serial_ptt;   // port held open for PTT on DTR/RTS
    bool cat_ptt = false;                       // PTT wish last sent to the rig worker
    bool serial_ptt_on = false;                 // line state last set on the serial port
    double cat_holdoff = 0;                     // Unix s; the rig's dial is not followed before
};
