# Waterfall and palettes (dsp); sound-card capture, resampling and transmit
# playback (audio).
list(APPEND KOV_CORE_SOURCES
  src/engine/dsp.cpp
  src/engine/audio.cpp
  src/engine/audio_device.cpp
)
list(APPEND KOV_engine_TEST_SOURCES
  tests/engine/dsp_test.cpp
  tests/engine/audio_test.cpp
)
list(APPEND KOV_BENCH_TARGETS bench_audio)
list(APPEND KOV_TEST_SUPPORT_SOURCES tests/fakes/sound.cpp)
