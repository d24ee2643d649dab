# Platform layer: paths, private temporary files, child processes, sockets,
# HTTP, the worker queue, text helpers.
list(APPEND KOV_CORE_SOURCES
  src/platform/text.cpp
  src/platform/paths.cpp
  src/platform/proc.cpp
  src/platform/sock.cpp
  src/platform/http.cpp
)
list(APPEND KOV_platform_TEST_SOURCES
  tests/platform/text_test.cpp
  tests/platform/paths_test.cpp
  tests/platform/proc_test.cpp
  tests/platform/sock_test.cpp
  tests/platform/queue_test.cpp
  tests/platform/http_test.cpp
)
