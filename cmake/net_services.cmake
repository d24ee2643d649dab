# Network services: the PSK Reporter uploader and the Cloudlog/Wavelog client.
list(APPEND KOV_CORE_SOURCES
  src/net/pskreporter.cpp
  src/net/cloudlog.cpp
)
list(APPEND KOV_net_TEST_SOURCES
  tests/net/pskreporter_test.cpp
  tests/net/cloudlog_test.cpp
)
# The fake logbook server speaks HTTP and HTTPS (OpenSSL) on 127.0.0.1.
list(APPEND KOV_TEST_SUPPORT_SOURCES
  tests/fakes/http_server.cpp
)
# The PSK Reporter collector stand-in on 127.0.0.1.
list(APPEND KOV_TEST_SUPPORT_SOURCES tests/fakes/psk_collector.cpp)
list(APPEND KOV_TEST_SUPPORT_LIBS cpp-httplib ssl crypto)
list(APPEND KOV_FUZZ_TARGETS fuzz_cloudlog_reply)
