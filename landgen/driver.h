// The run driver of landgen: parameters, report, the generation steps, the exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run_state.h"

// Runs landgen with its command line and gives the exit status (0, 255 or 254).
int RunLandgen(int argc, char** argv);

// What a host that runs landgen inside itself (the browser page's worker) may watch and
// take of a run. Any call may be left empty.
struct LandgenHooks {
  // Each progress step as it begins, by the name its box shows (22 characters).
  std::function<void(const char* name)> step_begun;
  // Creating Landscape's share done, as parts done of all (DisplaceWatched, synthesis.h);
  // watched, the landscape grows on the calling thread.
  std::function<void(uint32_t done, uint32_t total)> growth_done;
  // The grown landscape, once Adding Elements has passed. The hook may take run.Height (it
  // then sets it to nullptr and frees it with FreeMatrix). Giving false ends the run there
  // with status 0, before the file is opened; true goes on to write the file.
  std::function<bool(LandscapeRun& run)> grown;
};

// RunLandgen, watched by hooks.
int RunLandgen(int argc, char** argv, const LandgenHooks& hooks);

// The file steps of a run (Initializing Mesh File to Closing Mesh File, with their boxes)
// for a landscape grown earlier: run.Height and run.levels as the growth left them.
// Gives the exit status; run.Height is not freed.
int WriteLandgenFile(const LandscapeRun& run, const LandgenHooks& hooks);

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
