# Files of this area: library sources, tests, benchmarks, fuzz targets.
list(APPEND KOV_CORE_SOURCES
  src/cat/config.cpp
  src/cat/rig.cpp
)
