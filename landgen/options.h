// The command line of landgen and its help pages.
#pragma once

#include <cstdint>

#include "run_state.h"

// Reads the options (the arguments after the program name) and gives the settled Run
// parameters: default file name and include-file presets applied. Shows the help pages
// (and so ends the program) when an argument is not a known option.
RunParameters ReadRunParameters(int count, const char* const* args);

// Prints the three help pages, waiting for a key between them; ends the program with status 0.
[[noreturn]] void ShowHelpPages();

// The two value conversions of the options.
// Integer: leading spaces and tabs, an optional sign, decimal digits, accumulated in 32 bits
// with wrap-around; no digits give 0; what follows the digits is ignored.
int32_t ReadIntegerValue(const char* text);
// Decimal: an optional sign, digits with an optional point, an optional exponent, converted
// to the nearest double and then to float; no number gives 0.0.
float ReadDecimalValue(const char* text);
