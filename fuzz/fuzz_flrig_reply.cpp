// FLRig XML-RPC reply bodies: the value scanner and the dial reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cat/flrig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto reply = cat::xmlrpc_reply(in);
    if (reply.fault && !reply.values.empty()) __builtin_trap();
    for (const auto& v : reply.values) {
        if (v.size() > in.size()) __builtin_trap();
        (void)cat::parse_hz(v);
    }
    return 0;
}
