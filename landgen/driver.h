// The run driver of landgen: parameters, report, the generation steps, the exit status.
#pragma once

#include <string>

// Runs landgen with its command line and gives the exit status (0, 255 or 254).
int RunLandgen(int argc, char** argv);

// The most threads that format the file.
constexpr unsigned MaxWriterThreads = 256;

// Threads that format the file: LANDGEN_THREADS when it is a whole number from 1 to
// MaxWriterThreads, otherwise the number of cores. A value that is set, not empty and not
// such a number gives the warning that the run prints once it comes to open its file.
struct WriterThreadSetting {
  unsigned count = 1;
  std::string warning;
};
WriterThreadSetting ReadWriterThreadSetting();
