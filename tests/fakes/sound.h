// A real sound card for the tests that open capture or playback: a private
// PulseAudio null sink made the default sink and source of the test program.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fakes/support.h"

namespace testsupport {

/// A null sink of this test alone, made the default sink and source of this
/// process (libpulse reads PULSE_SINK and PULSE_SOURCE), so tests running in
/// parallel never hear each other. The server is named by its socket
/// (PULSE_SERVER), so it is still found when a test moves HOME to a scratch
/// folder. Removed again at the end. `reason()` is empty when the sink is
/// ready, else says why not.
class PrivateSink {
public:
    PrivateSink();
    ~PrivateSink();
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;
    const std::string& reason() const { return reason_; }
    bool not_installed() const { return not_installed_; }

private:
    std::string pactl_, module_, reason_;
    bool not_installed_ = false;
    std::optional<EnvVar> server_, sink_, source_;
};

/// True when the environment variable CI is "true".
bool in_ci();

}  // namespace testsupport

/// Opens a private sink named `sink` for the current test. Without a sound
/// server the test skips when run by hand, but not in CI, where scripts/test
/// starts one: there a server that is not reachable fails the test instead
/// of hiding the sound tests behind a skip.
#define KOV_REQUIRE_SOUND(sink)                                                               \
    ::testsupport::PrivateSink sink;                                                          \
    if (!sink.reason().empty()) {                                                             \
        if (::testsupport::in_ci() && !sink.not_installed()) GTEST_FAIL() << sink.reason();   \
        GTEST_SKIP() << sink.reason();                                                        \
    }
