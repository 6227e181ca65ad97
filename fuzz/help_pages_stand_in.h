// The fuzz build's ShowHelpPages throws this where the real one would show the pages and end
// the program (with status 0).
#pragma once

struct HelpPagesShown {};
