// rigctld reply lines: result codes, dial frequencies and PTT states from any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cat/rig.h"
#include "cat/rigctld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    while (!in.empty()) {
        auto nl = in.find('\n');
        auto line = in.substr(0, nl);
        (void)cat::rigctld::is_rprt(line);
        auto code = cat::rigctld::rprt_code(line);
        // Text without the "RPRT " prefix must give -1, so stray output can never be read as the
        // success code 0.
        if (!line.starts_with("RPRT ") && code != -1) __builtin_trap();
        auto hz = cat::rigctld::freq_of(line);
        if (hz && cat::rigctld::is_rprt(line)) __builtin_trap();
        (void)cat::parse_hz(line);
        if (cat::parse_ptt(line) && cat::rigctld::is_rprt(line)) __builtin_trap();
        (void)cat::is_data(line);
        // The last line may lack its newline and is still checked above. Without this break, npos
        // + 1 would wrap to 0, remove nothing and loop forever.
        if (nl == std::string_view::npos) break;
        in.remove_prefix(nl + 1);
    }
    return 0;
}
