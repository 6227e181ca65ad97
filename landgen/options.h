// The command line of landgen and its help pages.
#pragma once

#include "run_state.h"

// Reads the options (the arguments after the program name) and gives the settled Run
// parameters: default file name and include-file presets applied. Shows the help pages
// (and so ends the program) when an argument is not a known option.
RunParameters ReadRunParameters(int count, const char* const* args);

// Prints the three help pages, waiting for a key between them; ends the program with status 0.
[[noreturn]] void ShowHelpPages();
