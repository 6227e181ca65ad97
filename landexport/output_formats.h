// landexport's one table of output formats: for every kind of file a run writes, its name
// in messages, the extensions that choose it, its kind, what it needs, its writer and its
// lines in --help; and the table of the files the browser page offers, each made by one
// run of the command line. --help, the "unknown output format" message, the planning of a
// run and the page's download list (written at build time by landexport_tables) all read
// these tables: a new format is one row and one writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export_run.h"
#include "output_file.h"

enum class FormatKind : uint8_t {
  Mesh,       // the landscape as triangles (.glb .obj .ply .stl)
  HeightMap,  // one height per grid point (.png .raw .r16 .exr .tif), planned into its files
  Picture,    // a picture of the grid: the preview, the texture, the weight and normal maps
  Map,        // what the erosion found: its maps and the river network
  Planned,    // a file a height map is planned into: a part, its description, a sidecar
};

// What a format needs of the landscape before it is written.
enum FormatNeeds : uint8_t {
  AnyMesh = 0,
  SquareGrid = 1,      // a square grid of vertices (N x N, in rows)
  GroupedFaces = 2,    // the faces grouped by material (MeshGroups)
  CopiedCorners = 4,   // with the faces' corners copied out of the landscape (MeshGroups::in_landscape false)
};

// What every writer is given: the run's settings and what the outputs share, and the run's
// set of files, which an output's companion (an .obj's .mtl) joins.
struct WriteCall {
  const ExportOptions& options;
  ExportWork& work;
  OutputSet& files;
};

// Writes out's bytes into file (opened; closed by the caller). False when a write fails,
// with file.error set, or why set when another file of the call failed.
using FormatWriter = bool (*)(const WriteCall& call, const Output& out, OutputFile& file, std::string& why);

struct OutputFormat {
  Format format;
  const char* name;        // as the messages name it: ".glb", "--preview"
  const char* extensions;  // those that choose it as an OUTPUT, space-separated; "" for none
  FormatKind kind;
  uint8_t needs;           // FormatNeeds
  MapFormat map_format;    // a height map's files' kind (kind HeightMap only)
  FormatWriter write;
  const char* help;        // what --help says after its first extension ("" for none)
};

// The row of a format (every Format has one).
const OutputFormat& FormatRow(Format format);

// Every row, in the order --help and the messages list them.
const std::vector<OutputFormat>& OutputFormats();

// The format an OUTPUT's extension chooses (case aside). False for none.
bool FormatOfPath(const std::string& path, Format& format);

// The extensions of every row of a kind, in the table's order: ".png .raw .r16 .exr .tif".
std::string ExtensionsOfKind(FormatKind kind);

// The extensions of the formats that take any mesh, not only a grid: ".glb .obj .ply".
std::string ExtensionsTakingAnyMesh();

// Every extension that chooses an output, as the "unknown output format" message lists them.
std::string EveryExtension();

// The lines of --help that name each format by its extension.
std::string FormatHelpLines();

// The extension of path, lower case, with its dot ("" for none).
std::string LowerExtension(const std::string& path);

// The .mtl beside an .obj: the same name with the extension .mtl.
std::string MaterialLibraryPath(const std::string& obj);

// Whether an .obj brings its .mtl.
bool HasMaterialLibrary(const ExportOptions& o, const Landscape& land);

// The outputs of --erosion-maps PREFIX: its maps in ErosionMapPaths's order, each with its
// format.
std::vector<Output> ErosionMapOutputs(const std::string& prefix, ErodeModel model);

// One file the browser page offers: made by `landexport ARGS INPUT OUTPUTS`, after an
// erosion when eroded; what is its label in the list.
struct PageDownload {
  Format format;
  const char* name;
  const char* what;
  const char* args;     // space-separated
  const char* outputs;  // space-separated
  bool eroded;
};

// The page's downloads, in the order its list shows them.
const std::vector<PageDownload>& PageDownloads();
