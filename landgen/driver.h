// The run driver of landgen: parameters, report, the generation steps, the exit status.
#pragma once

// Runs landgen with its command line and gives the exit status (0, 255 or 254).
int RunLandgen(int argc, char** argv);
