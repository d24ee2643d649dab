// What the status bar shows, worked out without any window type: the receive
// source, the level meter, the readouts and tooltips, the PSK Reporter item
// and the log summary. status_bar.cpp draws them; the tests read them as tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "net/pskreporter.h"

namespace statusbar {

/// The receive source's dot colour and text.
struct Source {
    std::string text;
    Rgba dot;
    bool operator==(const Source&) const = default;
};
/// `device`: the open capture stream's name, none when no stream is open.
Source source(RxSource src, const std::optional<std::string>& device, bool decoder_found, double decode_secs);

/// The meter's filled fraction (0..1) and bar colour for a level in dBFS;
/// a level that is not a number shows an empty meter.
struct Meter {
    float fraction;
    Rgba colour;
    bool operator==(const Meter&) const = default;
};
Meter meter(float level_db);

/// "-12 dB": a whole number, an exact half rounded to the even neighbour.
std::string db_text(float db);
/// The sliders' hover texts.
std::string gain_tip(float gain_db);
std::string tx_tip(float level_db);

/// The PSK Reporter item while the uploader runs.
struct Reporter {
    std::string text;
    Rgba colour;
    std::string tip;
    bool operator==(const Reporter&) const = default;
};
Reporter reporter(const pskreporter::Status& status);

/// "QSO registrati: 3  ·  ultimo: Q1ABC (20 m)" or "…  ·  nessun QSO".
std::string log_summary(const std::vector<LogEntry>& log);

/// A slider's value after a drag: on the 0.5 dB grid and within [lo, hi]
/// (a value that is not a number falls back to `lo`).
float slider_value(float v, float lo, float hi);

}  // namespace statusbar
