// Helpers of landexport's end-to-end tests: running landgen and landexport, the outside
// tools that check the outputs, and small readers of the files for the exact checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"

// Runs landgen with LANDGEN_SEED fixed in the folder.
ProgramResult RunLandgen(const TempFolder& folder, std::vector<std::string> args, int seed = 11);

// Runs landexport in the folder.
ProgramResult RunLandexport(const TempFolder& folder, std::vector<std::string> args, std::string input = {});

// Runs a shell command line in the folder.
ProgramResult RunShell(const TempFolder& folder, const std::string& command);

// Whether an outside program is there. The install script installs them all: a machine
// without one skips its test with a message, but in CI (CI set) that is a failure.
bool HaveTool(const std::string& name);
#define REQUIRE_TOOL(name)                                                                   \
  do {                                                                                       \
    if (!HaveTool(name)) {                                                                   \
      if (std::getenv("CI")) FAIL() << name << " is missing (scripts/install-deps.sh installs it)"; \
      GTEST_SKIP() << name << " is missing: run scripts/install-deps.sh";                    \
    }                                                                                        \
  } while (0)

// The vertices of a scene as its text says, read with strtof (not the program's reader).
struct SceneNumbers {
  std::vector<float> xyz;          // three per vertex
  std::vector<uint32_t> corners;   // three per face
  std::vector<std::string> materials;  // one per face, empty without
};
SceneNumbers ReadSceneNumbers(const std::string& text);

// The 65,536 values of an include file, read with strtoul from its db lines.
std::vector<int> ReadIncludeValues(const std::string& text);

// A 16-bit grey or 8-bit RGB PNG read with libpng.
struct PngPicture {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = -1;
  std::vector<uint16_t> samples;  // row by row, channels interleaved
  std::string height_range;       // the HeightRange text, if any
  std::string scale;              // the Scale text, if any
};
bool ReadPng(const std::string& path, PngPicture& picture);

// The parts of a .glb: its JSON and its binary chunk.
struct GlbFile {
  std::string json;
  std::string bin;
};
bool SplitGlb(const std::string& bytes, GlbFile& glb);
