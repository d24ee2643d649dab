// What the station keeps for its window: the toast, the notice lines'
// record, the open windows and the list choices that are not saved. One
// group of KovApp's record (core/app.h); written by the core's toast() and
// the window, read by the window. Window's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"

/// The one transient message: text, start time and colour.
struct Toast {
    std::string text;
    double start = 0;  ///< Unix s
    Rgba color;
    bool operator==(const Toast&) const = default;
};

/// One line of the notices the window keeps showing about the user's files.
struct NoticeLine {
    enum class Which : std::uint8_t { Loading, Log, Settings };
    Which which = Which::Loading;
    std::string text;
    Rgba color;
    bool dismissable = false;  ///< it has a close button
    bool operator==(const NoticeLine&) const = default;
};

struct WindowState {
    std::optional<Toast> current_toast;         // the one transient message
    bool solo_cq = false;                       // "Solo CQ" filter; not saved
    LeftTab left_tab = LeftTab::Activity;       // not saved
    bool settings_open = false;                 // the settings window is shown
    bool about_open = false;                    // the about window is shown
    std::uint8_t settings_tab = 0;              // 0..5: Stazione, Audio, Radio, Rete UDP, Cloudlog, Registro
};
