/*
 * Computes the power in double: Variable 2.0 and Iterations 4 give 16.0; Iterations 0 gives 1.0.
 */
#include <cmath>

#include "max_variance.h"

double RaiseVariance(float Variable, int16_t Iterations) {
  return std::pow(static_cast<double>(Variable), static_cast<int>(Iterations));
}
