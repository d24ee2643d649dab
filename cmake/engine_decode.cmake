# Files of this area: library sources, tests, benchmarks, fuzz targets.
# The jt9 decoder driver and the simulated band.
list(APPEND KOV_CORE_SOURCES
  src/engine/decoder.cpp
)
list(APPEND KOV_engine_TEST_SOURCES
  tests/engine/decoder_test.cpp
)
list(APPEND KOV_BENCH_TARGETS bench_decode)
list(APPEND KOV_FUZZ_TARGETS fuzz_jt9_line)
