/*
 * Turns the argument list into plain results and acts on none of them: a left-to-right scan for
 * tools and the screenshot path, a strict number parse, the arguments for a relaunch, and the
 * start decision.
 */
#include "ui/cli.h"

#include "core/keys.h"

namespace cli {

namespace {

constexpr std::string_view kRigName = "--rig-name";

}  // namespace

Scan scan(std::span<const std::string> args) {
    Scan s;
    std::size_t i = 1;
    while (i + 1 < args.size()) {
        const std::string& a = args[i];
        const std::string& v = args[i + 1];
        Tool t = a == "--write-art"      ? Tool::WriteArt
                 : a == "--write-icon"   ? Tool::WriteIcon
                 : a == "--jtalert-stub" ? Tool::JtalertStub
                                         : Tool::None;
        if (t != Tool::None) {
            s.tool = t;
            s.value = v;
            return s;
        }
        if (a == "--screenshot") {
            s.screenshot = v;
            // The value is skipped too, so in `--screenshot --write-art x` the path is
            // `--write-art` and no tool is found.
            i += 2;
        } else {
            ++i;
        }
    }
    return s;
}

std::uint32_t stub_pid(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    // A lone "+" ends here as well, as nothing is left after the sign.
    if (value.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so n is at most 4294967295 before the next multiplication and
        // the 64-bit value cannot wrap.
        if (n > UINT32_MAX) return 0;
    }
    return static_cast<std::uint32_t>(n);
}

std::vector<std::string> relaunch_args(std::span<const std::string> args) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (!args[i].starts_with(kRigName)) out.push_back(args[i]);
    return out;
}

Start decide(bool as_wsjtx, bool screenshot, const std::function<settings::Map()>& load) {
    if (as_wsjtx) return {.relaunch = false, .wsjtx_title = true};
    if (screenshot) return {};
    auto udp = keys::read_udp(load());
    return {.relaunch = udp.enabled && udp.jtalert, .wsjtx_title = false};
}

}  // namespace cli
