// landexport: one landscape written by landgen (a .ASC scene or a .INC include file) in the
// formats that today's modelling programs, game engines and slicers open.
//
//   landexport [options] INPUT OUTPUT...
//
// Exit status 0 when every output is written, 1 when the input cannot be read or an output
// cannot be written (every file that is replaced is then left as it was; an output written
// in place, such as a device or a hard-linked file, may be left partial), 2 for a usage
// error.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "height_maps.h"
#include "terminal_text.h"
#include "landscape.h"
#include "mesh_outputs.h"
#include "output_file.h"
#include "progress_line.h"
#include "step_progress.h"
#include "scene_reader.h"

#ifndef LANDEXPORT_VERSION
#define LANDEXPORT_VERSION "0"
#endif

namespace {

const char* const UsageLine = "usage: landexport [options] INPUT OUTPUT...";

const char* const HelpText =
    "Writes one landscape made by landgen in the formats other programs open.\n"
    "\n"
    "INPUT is a 3D Studio ASCII scene (.ASC) or a height-map include file (.INC) as landgen\n"
    "writes them, told apart by their content; - reads standard input. Each OUTPUT's\n"
    "format is chosen by its extension:\n"
    "  .glb   glTF 2.0 binary: one mesh, Y up, faces grouped by material\n"
    "  .obj   Wavefront OBJ, Y up, with its .mtl beside it (usemtl per material)\n"
    "  .ply   PLY, binary little-endian, Z up, material colours per vertex\n"
    "  .stl   STL, binary: a closed solid (surface, four walls, flat base) for a slicer\n"
    "  .png   16-bit grayscale height map, one pixel per grid point (lowest 0, highest 65535)\n"
    "  .r16   the same values raw, 16-bit little-endian (Unity's Import Raw)\n"
    "\n"
    "Options:\n"
    "  --preview FILE.png  also write a colour picture of the landscape seen from above\n"
    "  --pad               add a row and a column repeating the last ones (.png, .r16,\n"
    "                      --preview), for the 2^n + 1 sizes terrain engines want\n"
    "  --simplify RATIO    keep about RATIO (0 to 1, e.g. 0.1) of the triangles of the mesh\n"
    "                      outputs, the grid's outline and material borders kept\n"
    "  --base T            the STL's base lies T units below the lowest point (default 5%\n"
    "                      of the height range)\n"
    "  --help              show this help and end\n"
    "  --version           show the version and end\n"
    "\n"
    "Exit status: 0 when every output is written, 1 when the input or an output fails\n"
    "(no output is then left behind), 2 for a usage error.\n";

enum class Format { Glb, Obj, Ply, Stl, Png, R16, Preview };

struct Output {
  std::string path;
  Format format;
};

// The run's settings, from the command line.
struct ExportOptions {
  std::string input;
  std::vector<Output> outputs;
  bool pad = false;
  double simplify = 0;  // 0: every triangle
  double base = -1;     // below 0: 5 % of the height range
};

[[noreturn]] void RefuseUsage(const std::string& why) {
  std::fprintf(stderr, "landexport: %s\n%s\nTry 'landexport --help' for more.\n", EscapeControlBytes(why).c_str(),
               UsageLine);
  std::exit(2);
}

std::string LowerExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool FormatOf(const std::string& path, Format& format) {
  static const struct {
    const char* ext;
    Format format;
  } Extensions[] = {{".glb", Format::Glb}, {".obj", Format::Obj}, {".ply", Format::Ply},
                    {".stl", Format::Stl}, {".png", Format::Png}, {".r16", Format::R16}};
  std::string ext = LowerExtension(path);
  for (const auto& e : Extensions)
    if (ext == e.ext) {
      format = e.format;
      return true;
    }
  return false;
}

double ReadNumber(const std::string& option, const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    RefuseUsage(option + " needs a number, not '" + text + "'");
  return value;
}

ExportOptions ReadOptions(int argc, char** argv) {
  ExportOptions o;
  std::vector<std::string> names;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_end || arg == "-" || arg.rfind("--", 0) != 0) {
      if (!options_end && arg.size() > 1 && arg[0] == '-' && arg != "-") RefuseUsage("unknown option '" + arg + "'");
      names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string value;
    bool has_value = false;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    auto take_value = [&]() {
      if (has_value) return value;
      if (i + 1 >= argc) RefuseUsage(arg + " needs a value");
      return std::string(argv[++i]);
    };
    if (arg == "--help" && !has_value) {
      std::printf("%s\n\n%s", UsageLine, HelpText);
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "landexport: standard output: %s\n", std::strerror(errno));
        std::exit(1);
      }
      std::exit(0);
    } else if (arg == "--version" && !has_value) {
      std::printf("landexport %s\n", LANDEXPORT_VERSION);
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "landexport: standard output: %s\n", std::strerror(errno));
        std::exit(1);
      }
      std::exit(0);
    } else if (arg == "--pad" && !has_value) {
      o.pad = true;
    } else if (arg == "--preview") {
      std::string path = take_value();
      if (LowerExtension(path) != ".png") RefuseUsage("--preview needs a .png file, not '" + path + "'");
      o.outputs.push_back({path, Format::Preview});
    } else if (arg == "--simplify") {
      double r = ReadNumber(arg, take_value());
      if (!(r > 0 && r <= 1)) RefuseUsage("--simplify needs a ratio above 0 and at most 1");
      o.simplify = r;
    } else if (arg == "--base") {
      double t = ReadNumber(arg, take_value());
      if (!(t > 0)) RefuseUsage("--base needs a thickness above 0");
      o.base = t;
    } else {
      RefuseUsage("unknown option '" + arg + (has_value ? "=" + value : "") + "'");
    }
  }
  if (names.empty()) RefuseUsage("no input named");
  o.input = names[0];
  for (size_t i = 1; i < names.size(); ++i) {
    Output out{names[i], Format::Glb};
    if (!FormatOf(names[i], out.format))
      RefuseUsage("'" + names[i] + "': unknown output format (.glb .obj .ply .stl .png .r16)");
    o.outputs.push_back(out);
  }
  if (o.outputs.empty()) RefuseUsage("no output named");
  return o;
}

bool NeedsGrid(Format f) {
  return f == Format::Png || f == Format::R16 || f == Format::Preview || f == Format::Stl;
}

const char* FormatName(Format f) {
  switch (f) {
    case Format::Glb: return ".glb";
    case Format::Obj: return ".obj";
    case Format::Ply: return ".ply";
    case Format::Stl: return ".stl";
    case Format::Png: return ".png";
    case Format::R16: return ".r16";
    case Format::Preview: return "--preview";
  }
  return "";
}

// The .mtl beside an .obj: the same name with the extension .mtl.
std::string MaterialLibraryPath(const std::string& obj) { return obj.substr(0, obj.size() - 4) + ".mtl"; }

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Fail(const std::string& message) {
  StopProgress();
  std::fprintf(stderr, "landexport: %s\n", EscapeControlBytes(message).c_str());
  return 1;
}

// What the outputs of a run share: the landscape, its faces grouped once for the mesh
// formats, the STL's base.
struct ExportWork {
  Landscape land;
  MeshGroups mesh;
  bool grouped = false;
  double base = 1;
};

bool IsMesh(Format f) { return f == Format::Glb || f == Format::Obj || f == Format::Ply; }

// Whether the output (with the .mtl an .obj brings) is written in place.
bool WrittenInPlace(const Output& out, const Landscape& land) {
  return OutputGoesInPlace(out.path) ||
         (out.format == Format::Obj && land.has_materials && OutputGoesInPlace(MaterialLibraryPath(out.path)));
}

// The faces grouped for the mesh formats, the first time one needs them.
void GroupOnce(const ExportOptions& o, ExportWork& work) {
  if (work.grouped) return;
  SetProgressStep("grouping the faces", 0);
  const bool copy = std::any_of(o.outputs.begin(), o.outputs.end(), [](const Output& other) {
    return other.format == Format::Obj || other.format == Format::Ply;
  });
  work.mesh = GroupFaces(work.land, o.simplify, copy);
  work.grouped = true;
}

// Writes the .obj (and its .mtl, when the landscape has materials) into the set.
bool WriteObjOutput(const Output& out, ExportWork& work, OutputFile& obj, OutputSet& files, std::string& why) {
  if (!work.land.has_materials) return WriteObj(work.land, work.mesh, "", obj, nullptr);
  OutputFile* mtl = AddOutput(files, MaterialLibraryPath(out.path), why);
  if (mtl == nullptr) return false;
  const bool ok = WriteObj(work.land, work.mesh, BaseName(MaterialLibraryPath(out.path)), obj, mtl) &&
                  FlushOutput(*mtl);
  if (!ok) why = !obj.error.empty() ? obj.error : mtl->error;
  return ok;
}

// Opens and writes one output (all of it sent, not yet named). False with why set.
bool WriteOneOutput(const ExportOptions& o, const Output& out, ExportWork& work, OutputSet& files,
                    std::string& why) {
  OutputFile* opened = AddOutput(files, out.path, why);
  if (opened == nullptr) return false;
  OutputFile& file = *opened;
  if (IsMesh(out.format)) GroupOnce(o, work);
  SetProgressStep("writing " + out.path, 0);
  const Landscape& land = work.land;
  bool ok = true;
  switch (out.format) {
    case Format::Glb: ok = WriteGlb(land, work.mesh, file); break;
    case Format::Ply: ok = WritePly(land, work.mesh, file); break;
    case Format::Stl: ok = WriteStl(land, o.simplify, work.base, file); break;
    case Format::Png: ok = WriteHeightPng(land, o.pad, file); break;
    case Format::R16: ok = WriteHeightRaw(land, o.pad, file); break;
    case Format::Preview: ok = WritePreviewPng(land, o.pad, file); break;
    case Format::Obj:
      if (!WriteObjOutput(out, work, file, files, why)) return false;
      break;
  }
  if (ok) ok = FlushOutput(file);
  if (!ok) why = file.error.empty() ? out.path + ": cannot be written" : file.error;
  return ok;
}

// Refuses a grid format for a mesh that is not a square grid. False with why set.
bool CheckGridOutputs(const ExportOptions& o, const Landscape& land, std::string& why) {
  const std::string input_name = o.input == "-" ? "(standard input)" : o.input;
  for (const Output& out : o.outputs)
    if (NeedsGrid(out.format) && land.grid_size == 0) {
      why = input_name + ": the mesh is not a square grid of vertices (N x N, in rows), which " +
            FormatName(out.format) + " needs; the mesh formats (.glb .obj .ply) take any mesh";
      return false;
    }
  return true;
}

int RunExport(const ExportOptions& o) {
  ExportWork work;
  std::string why;
  if (!ReadLandscape(o.input, work.land, why)) return Fail(why);
  if (!CheckGridOutputs(o, work.land, why)) return Fail(why);
  const Landscape& land = work.land;
  work.base = o.base > 0 ? o.base
              : land.zmax > land.zmin ? 0.05 * (double(land.zmax) - double(land.zmin))
                                      : 1.0;
  // The outputs that replace a file are written first, those written in place (devices,
  // pipes, hard-linked files) only once every replaced one is complete: a failure before
  // then leaves every name as it was.
  std::vector<const Output*> order;
  for (const Output& out : o.outputs) order.push_back(&out);
  std::stable_partition(order.begin(), order.end(),
                        [&](const Output* out) { return !WrittenInPlace(*out, land); });
  OutputSet files;
  for (const Output* out : order)
    if (!WriteOneOutput(o, *out, work, files, why)) return Fail(why);
  // Every output is complete and sent: only then do they take their names.
  if (!CommitOutputs(files, why)) return Fail(why);
  StopProgress();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ExportOptions options = ReadOptions(argc, argv);
  PrepareOutputSignals();
  SetOutputSignalHook(EraseProgressLineFromSignal);
  StartProgress();
  try {
    return RunExport(options);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory");
  }
}
