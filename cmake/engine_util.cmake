# Files of this area: library sources, tests, benchmarks, fuzz targets.
