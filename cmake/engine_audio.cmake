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

# On Linux the two sound libraries PortAudio probes at its start are linked
# directly, so that their own diagnostics can be switched off and ALSA's
# configuration narrowed before the probe.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
  pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
  set_property(SOURCE src/engine/audio_device.cpp APPEND PROPERTY COMPILE_DEFINITIONS KOV_ALSA KOV_JACK)
  list(APPEND KOV_CORE_LIBS PkgConfig::ALSA PkgConfig::JACK)
endif()
