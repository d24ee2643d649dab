// The core tests' station: a KovApp on a scripted clock (`t`, moved by the
// test) in a scratch home of its own, or on the home a test keeps for
// several stations in turn. Tests add what their own cases need by deriving.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/app.h"
#include "fakes/support.h"

namespace testsupport {

struct Station {
    /// A station whose clock reads `start` (Unix s) in a fresh scratch home;
    /// `shot` present: screenshot mode with that picture path.
    explicit Station(double start, std::optional<std::filesystem::path> shot = std::nullopt);
    /// Tag of a station on the home the test made and keeps (stations one
    /// after another on one home, as a restart).
    struct TestHome {};
    Station(double start, TestHome);

    /// The toast is shown in `color` and its text holds `has`.
    bool toast_is(Rgba color, std::string_view has) const;
    /// Whole frames (update) until `pred` holds, within eventually()'s limit.
    bool frames_until(const std::function<bool()>& pred);

    std::optional<ScratchHome> scratch;  ///< the station's own home; none on the test's
    std::filesystem::path home;          ///< the home folder (HOME)
    double t;                            ///< what the clock reads, Unix s
    bool fail_clock = false;             ///< the next clock reading throws once ("orologio guasto")
    KovApp app;

private:
    Station(double start, std::optional<std::filesystem::path> shot, bool own_home);
};

}  // namespace testsupport
