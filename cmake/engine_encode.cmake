# FT8/FT4 encoder: message packing, channel coding, GFSK waveform.
list(APPEND KOV_CORE_SOURCES
  src/engine/encode_pack.cpp
  src/engine/encode_code.cpp
  src/engine/encode_wave.cpp
)
list(APPEND KOV_engine_TEST_SOURCES
  tests/engine/encode_test.cpp
  tests/engine/encode_tones_test.cpp
)
