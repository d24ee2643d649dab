// Ham Radio Deluxe reply frames: header check, UTF-16 payload decoding and
// the readers of the connection replies.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cat/hrd.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto len = cat::hrd_header(in);
    auto payload = in.size() > cat::HRD_HEADER ? in.substr(cat::HRD_HEADER) : std::string_view();
    if (len && *len < payload.size()) payload = payload.substr(0, *len);
    auto text = cat::hrd_read(payload);
    if (!text::is_valid_utf8(text)) __builtin_trap();
    (void)cat::hrd_radio(text);
    (void)cat::hrd_ptt_button(text);
    (void)cat::hrd_mode_text(text);
    (void)cat::hrd_mode_command(cat::hrd_list(text), "PKTUSB");
    (void)cat::hrd_reply_code(text);
    (void)cat::parse_hz(text);
    return 0;
}
