// Feeds arbitrary datagrams to the WSJT-X request reader, under both ids the
// station presents itself with, and walks the raw reader over the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/udp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)udp::parse_request(bytes, udp::ID_PLAIN);
    (void)udp::parse_request(bytes, udp::ID_JTALERT);

    // Every read kind in turn until the data ends; the skips are as long as
    // the first byte says.
    udp::Reader r(bytes);
    for (int i = 0; i < 64 && r.remaining() > 0; ++i) {
        switch (i % 7) {
        case 0: (void)r.u8(); break;
        case 1: (void)r.u32(); break;
        case 2: (void)r.utf8(); break;
        case 3: (void)r.qcolor(); break;
        case 4: (void)r.f64(); break;
        case 5: (void)r.i32(); break;
        default: (void)r.skip(size > 0 ? data[0] % 8 : 1); break;
        }
    }
    return 0;
}
