# Files of this area: library sources, tests, benchmarks, fuzz targets.
list(APPEND KOV_CORE_SOURCES
  src/cat/config.cpp
  src/cat/backends.cpp
  src/cat/rig.cpp
  src/cat/cat.cpp
  src/cat/handle.cpp
  src/cat/rigctld.cpp
  src/cat/hamlib.cpp
  src/cat/serial_ptt.cpp
  src/platform/serial.cpp
)
list(APPEND KOV_TEST_SUPPORT_SOURCES tests/fakes/rigctld_peers.cpp)
list(APPEND KOV_cat_TEST_SOURCES
  tests/cat/rigctld_test.cpp
  tests/cat/config_test.cpp
  tests/cat/worker_test.cpp
  tests/cat/own_daemon_test.cpp
  tests/cat/hamlib_test.cpp
  tests/cat/serial_test.cpp
)
list(APPEND KOV_FUZZ_TARGETS fuzz_rigctld_reply fuzz_rig_models)
