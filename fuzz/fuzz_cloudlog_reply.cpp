// Feeds arbitrary server replies to the Cloudlog reply readers: the key
// reader, the profile scanner, the short reason and the worked-before rules.
// The escaper must turn any text into a valid JSON string body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/cloudlog.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (std::string_view key : {"status", "reason", "result", "call_worked", "call_worked_band", "station_id", ""})
        (void)cloudlog::truthy(cloudlog::json_field(reply, key));
    (void)cloudlog::worked_of_reply(reply);
    for (const auto& p : cloudlog::parse_profiles(reply))
        if (p.id.size() > reply.size()) std::abort();
    if (!text::is_valid_utf8(cloudlog::short_reason(reply))) std::abort();

    const std::string escaped = cloudlog::json_escape(reply);
    if (!text::is_valid_utf8(escaped)) std::abort();
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto c = static_cast<unsigned char>(escaped[i]);
        if (c < 0x20) std::abort();
        if (c == '"') std::abort();  // every quote must come escaped
        if (c == '\\') ++i;  // the escaped character
    }
    // An API key (letters and digits) never survives scrubbing.
    const std::string_view key = reply.substr(0, std::min<std::size_t>(size, 8));
    const bool plain_key = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (plain_key && cloudlog::scrub(std::string(reply.substr(size / 2)) + std::string(key), key).find(key) !=
                         std::string::npos)
        std::abort();
    return 0;
}
