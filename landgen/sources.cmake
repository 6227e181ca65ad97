# landgen's sources, named once: the main build (landgen/CMakeLists.txt) and the fuzz build
# (fuzz/CMakeLists.txt, a project of its own built by clang) both read this list.
set(LANDGEN_SOURCES
    console.cpp
    driver.cpp
    help_pages.cpp
    number_format.cpp
    options.cpp
    synthesis.cpp
    growth_blocks.cpp
    work_threads.cpp
    ordered_output.cpp
    write_progress.cpp
    scene_format.cpp
    include_format.cpp
    writers.cpp)

# The link-time choice of the program on this machine: the C library's pow for the
# Maximum Variance.
set(LANDGEN_NATIVE_SOURCES
    max_variance_libm.cpp)
