# Files of this area: library sources, tests, benchmarks, fuzz targets.
list(APPEND KOV_CORE_SOURCES
  src/cat/config.cpp
  src/cat/rig.cpp
  src/cat/cat.cpp
  src/cat/rigctld.cpp
  src/cat/hamlib.cpp
  src/cat/serial_ptt.cpp
  src/platform/serial.cpp
)
