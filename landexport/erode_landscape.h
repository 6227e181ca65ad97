// landexport's --erode: its options, the erosion of the landscape's grid before any output
// is written, the materials chosen again on the eroded heights, and the erosion maps
// (flow, wear, deposit) as 16-bit grey PNGs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "erosion.h"
#include "landscape.h"
#include "output_file.h"
#include "surface_layers.h"

struct ErodeOptions {
  bool erode = false;
  bool verbose = false;
  ErosionSettings settings;
  std::string maps_prefix;  // --erosion-maps: empty for none
};

// What option parsing made of one argument.
enum class ErodeOptionResult { NotMine, Taken, Refused };

// Reads the erosion option arg (its value from take_value() when it needs one). Refused
// gives why ("--erode-steps needs a whole number from 1 to 1000000, not 'x'").
ErodeOptionResult ReadErodeOption(const std::string& arg, bool has_value,
                                  const std::function<std::string()>& take_value, ErodeOptions& options,
                                  std::string& why);

// The lines of --help for the erosion options.
extern const char* const ErodeHelpText;

// The three maps' files for a prefix: PREFIX_flow.png, PREFIX_wear.png, PREFIX_deposit.png.
std::vector<std::string> ErosionMapPaths(const std::string& prefix);

// The maps of a run, one value per grid point in scene units: the water depth that flowed
// out of each point over the run, the depth eroded (how much lower the point ends than it
// began) and the depth deposited (how much higher). All zero on the sea.
struct ErosionMaps {
  std::vector<float> flow, wear, deposit;
};

// Erodes land's grid in place (land.grid_size must be set): heights, height range and,
// when the input has materials, the face materials by landgen's rule on the new heights.
// Fills maps when given. Reports on standard error with options.verbose. Throws
// std::bad_alloc when the arrays do not fit.
void ErodeLandscape(Landscape& land, const ErodeOptions& options, ErosionMaps* maps);

// Chooses every face's material again by landgen's rule on the present heights: snow where
// the face's mean height reaches snow_height, water where its three corners are at
// sea_height, steep ground where a corner lies more than 2.25 grid steps' worth of rise off
// the mean (corners A and B against the row step, C against the column step), gentle
// ground otherwise.
void ChooseGridMaterials(Landscape& land, float sea_height, float snow_height);

// Writes map (side x side values, row 0 = grid row 0) as a 16-bit grey PNG whose tEXt
// Scale says what 65535 stands for: the map's largest value (0 for an all-zero map).
bool WriteErosionMap(const std::vector<float>& map, uint32_t side, OutputFile& out);
