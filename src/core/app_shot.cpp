// KovApp: screenshot mode's frame count, capture requests, picture file and exit code.
#include "core/app.h"
#include "core/frame.h"
#include "core/shot.h"

double KovApp::repaint_s() const { return screenshot ? 0.0 : 0.033; }

void KovApp::shot_frame() {
    ++frame_count;
    // Without a delivered picture by then, the run ends with code 1; a code already set is kept.
    if (!shot_code && frame_count > frame::kShotFrames) shot_code = 1;
}

bool KovApp::capture_wanted() const { return screenshot && !shot_code && frame::capture_due(frame_count); }

// The first result stands: later calls return it without writing the file again.
int KovApp::deliver_capture(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    if (shot_code) return *shot_code;
    shot_code = screenshot && shot::save_png(*screenshot, rgba, width, height) ? 0 : 1;
    return *shot_code;
}
