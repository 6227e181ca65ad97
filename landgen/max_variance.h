// MaxVariance: Variable raised to the power Iterations, in double precision: the scale of
// the corner seeds and the first amplitude of the displacement.
//
// A link-time choice: max_variance_libm.cpp (the program) calls the C library's pow, as the
// landscapes have always been made; max_variance_fma_pow.cpp (the browser page, whose own
// pow rounds about one value in a thousand the other way) calls FmaPow, the same steps as
// that library's pow, so the page makes the same landscapes.
#pragma once

#include <cstdint>

double RaiseVariance(float Variable, int16_t Iterations);
