# Message grammar and station arithmetic (namespace util).
list(APPEND KOV_CORE_SOURCES
  src/engine/util.cpp
)
list(APPEND KOV_engine_TEST_SOURCES
  tests/engine/util_test.cpp
)
list(APPEND KOV_FUZZ_TARGETS fuzz_util)
