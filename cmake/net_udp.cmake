# WSJT-X UDP link: the message encoding and the link itself, their tests
# (against udp_daemon and a local fake) and the fuzz target of the reader.
list(APPEND KOV_CORE_SOURCES
  src/net/udp.cpp
  src/net/udp_wire.cpp
)
list(APPEND KOV_net_TEST_SOURCES
  tests/net/udp_test.cpp
)
list(APPEND KOV_FUZZ_TARGETS fuzz_udp_message)
# The WSJT-X peer of the tests: a byte-by-byte request builder and a server.
list(APPEND KOV_TEST_SUPPORT_SOURCES tests/fakes/udp_peer.cpp)
