# Files of this area: library sources, tests, benchmarks, fuzz targets.
list(APPEND KOV_CORE_SOURCES
  src/cat/config.cpp
  src/cat/rig.cpp
)
list(APPEND KOV_CORE_SOURCES src/cat/links_stub.cpp)  # goes when the real links land
