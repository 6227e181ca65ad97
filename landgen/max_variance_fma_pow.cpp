/*
 * Both arguments widen to double exactly, so rounding arises only inside FmaPow.
 */
#include "fma_pow.h"
#include "max_variance.h"

double RaiseVariance(float Variable, int16_t Iterations) {
  return FmaPow(static_cast<double>(Variable), static_cast<double>(Iterations));
}
