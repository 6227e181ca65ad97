// The pow of the x86-64 C library, step by step, so that a platform whose own pow rounds
// some results the other way (the browser's) still gets the same bits as the program.
#pragma once

// x to the power y exactly as the x86-64 GNU C library computes it on a processor with
// fused multiply-add: the published algorithm of that pow (log, then exp, in double-double
// steps with tables of 128 entries), with every fused multiply-add that its build makes
// written as std::fma, and every other step a plain IEEE double operation. Gives the same
// bits on any platform with IEEE doubles, a correctly rounded std::fma and no
// contraction (-ffp-contract=off).
double FmaPow(double x, double y);
