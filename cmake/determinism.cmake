# The compile options that make a result the same bits on every x86-64 machine, read by the
# main build (CMakeLists.txt) and the fuzz build (fuzz/CMakeLists.txt): warnings on, no
# contraction into fused multiply-add. Never -ffast-math, never tuning for the build machine
# (-march=native).
set(OROGENA_DETERMINISM_OPTIONS -Wall -Wextra -ffp-contract=off)
