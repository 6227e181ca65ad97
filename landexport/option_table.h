// landexport's one table of options: for each, its name, the kind and range of its value,
// its default, its lines in --help and its group. The command line, the page's erosion in
// WebAssembly (web_entry.cpp) and the benchmarks read their arguments through it, --help
// lists it, the checks that refuse an option without effect read its groups, and the page's
// erosion fields come from it (landexport_tables writes it for the page's build).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export_run.h"

enum class OptionKind : uint8_t {
  Action,  // --help, --version: ends the reading, the program acts on it
  Flag,    // no value
  Number,  // a decimal number within the row's range
  Whole,   // a whole number within the row's range
  Choice,  // one of the words its range names
  File,    // a file name or a pattern of them
  Text,    // a value of its own form (CxR, LOW,HIGH, EPSG:CODE, a prefix)
};

// What an option belongs to; the erosion's groups say what must be given for it to have an
// effect.
enum class OptionGroup : uint8_t {
  Export,         // the run itself: its outputs, sizes and meshes
  ErosionSwitch,  // --erode and --verbose
  Erosion,        // tunes any erosion: needs --erode
  Rivers,         // tunes the rivers: needs --erode and the rivers' model
  Pipes,          // tunes the pipe model: needs --erode and the pipes' model
  Surface,        // the maps for painting and lighting, the meshes' placement
  Size,           // the landscape's real size and its place on the earth
};

struct OptionRow;
// Reads the option's value (empty for a flag) into the settings. False with why.
using OptionReader = bool (*)(const OptionRow& row, const std::string& value, ExportOptions& o, std::string& why);

struct OptionRow {
  const char* name;      // "--erode-steps"
  const char* value;     // the value's name in --help ("N"); "" for an action or a flag
  OptionKind kind;
  OptionGroup group;
  const char* range;     // the values it takes, as a refusal says them ("a whole number from 1 to 1000000")
  double least, most;    // a number's range
  bool least_excluded;   // the number must be above least
  const char* fallback;  // its default's words ("" when it has none to show)
  const char* heading;   // a line of --help before it ("" for none)
  const char* help;      // its lines of --help, "\n" between them
  OptionReader read;
};

// Every option, in the order --help lists them.
const std::vector<OptionRow>& OptionRows();

// The row of an option by its name ("--erode-steps"), or null.
const OptionRow* FindOption(const std::string& name);

// The options' lines of --help.
std::string OptionHelpLines();

// Which rows a list of arguments takes: the whole command line's, the erosion's alone (the
// page's erosion, the benchmarks), or none.
enum class OptionScope : uint8_t { Export, Erosion, None };

// What ReadArguments made of a list of arguments.
struct ArgumentsRead {
  std::vector<std::string> names;     // the arguments that are no option, in their order
  const OptionRow* action = nullptr;  // --help or --version, when one came before any fault
  std::string refusal;                // the usage error ("--size needs a value"), "" for none
  std::string unknown_arg;            // when the error is an unknown option: the argument,
  std::string unknown_name;           // and its name without =VALUE
};

// Reads the arguments: --NAME VALUE, --NAME=VALUE, a flag, -- (the arguments after it are
// names), and - and every argument not starting with - as names. Stops at the first fault
// or action.
ArgumentsRead ReadArguments(const std::vector<std::string>& args, OptionScope scope, ExportOptions& o);

// Checks the options given together, once all are read (where a run starts): each must
// have an effect (--erode-steps needs --erode; --erode-rain the pipe model; --erode-years
// the rivers; --river-area --rivers; --normals-16 --normals). False with why.
bool CheckOptionEffects(const ExportOptions& o, std::string& why);

// Checks the options that shape some outputs only against the files the run writes (its
// outputs, those --for chooses, --erosion-maps): --simplify, --center and --height-scale
// need a mesh, --base an .stl, --tiles a height map, --pad an output it pads, --crs and
// --origin one that carries a place; --center is --for blender's already. False with why.
bool CheckOutputEffects(const ExportOptions& o, std::string& why);
