// Takes the place of landgen's help pages in the fuzz build: instead of showing three pages
// and waiting for a key, it ends the fuzzed input by throwing HelpPagesShown.
#include "help_pages_stand_in.h"

#include "options.h"

void ShowHelpPages() { throw HelpPagesShown{}; }
