# Platform layer: paths, private temporary files, child processes, sockets,
# HTTP, the worker queue, text helpers, the desktop (opener, save dialog).
list(APPEND KOV_CORE_SOURCES
  src/platform/text.cpp
  src/platform/paths.cpp
  src/platform/proc.cpp
  src/platform/sock.cpp
  src/platform/http.cpp
  src/platform/desktop.cpp
  src/platform/pages.cpp
)
list(APPEND KOV_platform_TEST_SOURCES
  tests/platform/text_test.cpp
  tests/platform/paths_test.cpp
  tests/platform/proc_test.cpp
  tests/platform/sock_test.cpp
  tests/platform/queue_test.cpp
  tests/platform/worker_test.cpp
  tests/platform/http_test.cpp
  tests/platform/desktop_test.cpp
  tests/platform/pages_test.cpp
)
list(APPEND KOV_BENCH_TARGETS bench_proc)
