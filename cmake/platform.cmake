# Platform layer: paths, private temporary files, child processes, sockets,
# the worker queue, text helpers.
list(APPEND KOV_CORE_SOURCES
  src/platform/text.cpp
)
