// The band's lists and the waterfall display: one group of KovApp's record
// (core/app.h). Written by decode intake, band changes and the frame update
// (the simulated band and the picture too); read by the main window, which
// sets the waterfall's brightness and contrast. Window's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/feed.h"
#include "core/records.h"
#include "engine/dsp.h"
#include "engine/sim.h"
#include "net/udp.h"

struct Lists {
    /// The simulated band seeded with `sim_seed_ms`, everything else at its start value.
    explicit Lists(std::uint64_t sim_seed_ms) : sim(sim_seed_ms, false) {}

    std::vector<ActRow> act_rows;               // band activity with separator rows, oldest first
    std::vector<DecodeRow> rx_rows;             // RX-frequency list and own transmissions
    std::optional<std::int64_t> separator_slot; // period of the last separator row
    std::uint64_t last_period_decodes = 0;      // decodes of the latest period
    std::unordered_set<std::string> seen_texts; // texts taken in the current decode period
    std::unordered_map<std::string, std::string> grid_cache;  // call -> locator learnt from decodes
    std::vector<Tag> tags;                      // call labels on the waterfall
    std::vector<std::pair<double, std::string>> tx_marks;  // (Unix s, "TX  {}" or "TUNE")
    std::unordered_map<std::string, std::pair<std::optional<udp::Rgb>, std::optional<udp::Rgb>>>
        highlight;                              // call -> (background, text) colour from UDP requests
    double decode_secs = 0;                     // s, duration of the last decode pass
    Sim sim;                                    // the simulated band
    dsp::Waterfall waterfall;                   // spectrogram of the receive audio
    dsp::Lut palette_lut = dsp::lut(dsp::Palette::Soft);  // colour table of `palette`
    float wf_brightness = 0;                    // dB, -12..14 ("Luminosità")
    float wf_contrast = 1.0f;                   // 0.5..2.5 ("Contrasto")
    bool wf_dirty = true;                       // the waterfall image must be rebuilt
    feed::WfImage wf_image;                     // the 512 × 480 picture as a ring of rows; the window uploads its fresh rows and clears `fresh`
};
