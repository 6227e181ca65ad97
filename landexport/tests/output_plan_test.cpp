// What a run plans to write: every file once (two outputs that lead to one file, however
// they reach it, are refused before anything is written), an option that shapes none of
// its files refused, --pad reaching every picture --help says it does, and --erosion-maps
// with an engine preset.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "export_test_support.h"

namespace {

std::set<std::string> Names(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.path)) names.insert(e.path().filename());
  return names;
}

TEST(OutputNames, TwoOutputsOfOneFileAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    const char* setup;  // shell lines run first in the folder
    std::vector<std::string> args;
    const char* line;   // the first line on standard error
  };
  const Case cases[] = {
      {"two tiles of one name", "", {"--tiles", "12x12", "--size", "133", "S.ASC", "t{x}{y}.png"},
       "'t110.png' (a height map, tile 11,0) and 't110.png' (a height map, tile 1,10) name the same file"},
      // Refused before the erosion starts: --verbose would have reported it first.
      {"an erosion map over the height map", "",
       {"--erode", "--verbose", "--erode-steps", "4", "--erosion-maps", "land", "S.ASC", "land_flow.png"},
       "'land_flow.png' (a height map) and 'land_flow.png' (--erosion-maps) name the same file"},
      {"a weight map over the preview", "", {"--weights", "w_{layer}.png", "--preview", "w_rock.png", "S.ASC", "a.glb"},
       "'w_rock.png' (--preview) and 'w_rock.png' (--weights) name the same file"},
      {"the .obj's texture over a height map", "", {"--texture", "S.ASC", "m.obj", "m_texture.png"},
       "'m_texture.png' (a height map) and 'm_texture.png' (--texture) name the same file"},
      {"the splat map over the normal map", "", {"--splat", "s.png", "--normals", "s.png", "S.ASC", "a.glb"},
       "'s.png' (--splat) and 's.png' (--normals) name the same file"},
      {"an engine preset's map over the preview", "", {"--for", "unreal", "--preview", "n.png", "S.ASC", "n"},
       "'n.png' (--preview) and 'n.png' (a height map) name the same file"},
      {"a symbolic link to another output", "ln -s b.png link.png", {"S.ASC", "link.png", "b.png"},
       "'link.png' (a height map) and 'b.png' (a height map) name the same file"},
      {"a link to the .obj's .mtl", "ln -s m.mtl x.png", {"S.ASC", "m.obj", "x.png"},
       "'m.mtl' (the .mtl of 'm.obj') and 'x.png' (a height map) name the same file"},
      {"a link to a map's description", "ln -s a.png.json j.glb", {"S.ASC", "a.png", "j.glb"},
       "'a.png.json' (a height map's description) and 'j.glb' (.glb) name the same file"},
      {"two names of one file", "printf old >a.ply; ln a.ply b.ply", {"S.ASC", "a.ply", "b.ply"},
       "'a.ply' (.ply) and 'b.ply' (.ply) name the same file"},
      {"two spellings of one new name", "mkdir sub", {"S.ASC", "a.glb", "./sub/../a.glb"},
       "'a.glb' (.glb) and './sub/../a.glb' (.glb) name the same file"},
  };
  TempFolder scene;
  ASSERT_EQ(RunLandgen(scene, {"-i5", "-nS.ASC"}).status, 0);
  for (const Case& c : cases) {
    TempFolder folder;
    std::filesystem::copy_file(scene.File("S.ASC"), folder.File("S.ASC"));
    ASSERT_EQ(RunShell(folder, c.setup).status, 0) << c.what;
    const std::set<std::string> before = Names(folder);
    const ProgramResult r = RunLandexport(folder, c.args);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("landexport: ") + c.line) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(Names(folder), before) << c.what;
  }
  // Names that differ only in case are two files here.
  TempFolder folder;
  std::filesystem::copy_file(scene.File("S.ASC"), folder.File("S.ASC"));
  EXPECT_EQ(RunLandexport(folder, {"S.ASC", "a.png", "A.png"}).status, 0);
}

// An option that would shape none of the run's files is refused with one line before any is
// written; with a file it shapes, the same option is taken.
TEST(OutputEffects, AnOptionThatShapesNoOutputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;  // before the input
    std::vector<std::string> names;  // after it: the outputs, or --for's NAME
    const char* line;  // the one line on standard error; "" when the run is taken
  };
  const Case cases[] = {
      {{"--verbose"}, {"a.png"}, "--verbose needs --erode"},
      {{"--simplify", "0.5"}, {"a.png", "a.exr"}, "--simplify needs a mesh output (.glb .obj .ply .stl)"},
      {{"--simplify", "0.5", "--for", "unity"}, {"n"}, "--simplify needs a mesh output (.glb .obj .ply .stl)"},
      {{"--center"}, {"a.tif", "--preview", "p.png"}, "--center needs a mesh output (.glb .obj .ply .stl)"},
      {{"--center", "--for", "blender"}, {"n"},
       "--center has no effect with --for blender, which centres the mesh itself"},
      {{"--height-scale", "2", "--normals", "n.png"}, {"a.png"},
       "--height-scale needs a mesh output (.glb .obj .ply .stl)"},
      {{"--base", "3"}, {"a.glb", "a.ply"}, "--base needs an .stl output"},
      {{"--base", "3", "--for", "blender"}, {"n"}, "--base needs an .stl output"},
      {{"--tiles", "2x2"}, {"a.glb"}, "--tiles needs a height map output (.png .raw .r16 .exr .tif)"},
      {{"--pad", "--texture"}, {"a.obj", "a.stl"},
       "--pad needs an output it pads: a height map (.png .raw .r16 .exr .tif), --preview, --erosion-maps, "
       "--weights, --splat or --normals"},
      {{"--origin", "0,0", "--extent", "100", "--for", "blender"}, {"n"},
       "--origin needs an output that carries a place: .tif, .png, .r16 or --rivers"},
      {{"--pad", "--normals", "n.png"}, {"a.glb"}, ""},
      {{"--height-scale", "2", "--for", "blender"}, {"n"}, ""},
      {{"--simplify", "0.5", "--base", "3", "--center"}, {"a.stl"}, ""},
      {{"--tiles", "1x2", "--size", "33"}, {"a_{x}_{y}.r16", "a.glb"}, ""},
  };
  TempFolder scene;
  ASSERT_EQ(RunLandgen(scene, {"-i5", "-nS.ASC"}).status, 0);
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("S.ASC");
    args.insert(args.end(), c.names.begin(), c.names.end());
    const std::string what = ::testing::PrintToString(args);
    TempFolder folder;
    std::filesystem::copy_file(scene.File("S.ASC"), folder.File("S.ASC"));
    const ProgramResult r = RunLandexport(folder, args);
    if (c.line[0] == '\0') {
      EXPECT_EQ(r.status, 0) << what << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("landexport: ") + c.line) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(Names(folder), std::set<std::string>{"S.ASC"}) << what;
  }
}

// The lines of --help that describe --pad.
std::string PadHelp() {
  TempFolder folder;
  const std::string help = RunLandexport(folder, {"--help"}).out;
  const size_t from = help.find("  --pad ");
  return help.substr(from, help.find("\n  --", from + 1) - from);
}

TEST(Pad, ReachesEveryPictureTheHelpNamesAndNoOther) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i5", "-nS.ASC"}).status, 0);  // 32 x 32 points
  const ProgramResult r = RunLandexport(
      folder, {"--pad", "--erode", "--erode-steps", "8", "--erosion-maps", "e", "--preview", "p.png", "--weights",
               "w_{layer}.png", "--splat", "s.png", "--normals", "n.png", "--texture", "S.ASC", "a.png", "a.r16",
               "a.exr", "m.obj"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string help = PadHelp();
  struct Picture {
    const char* help_name;  // as --help names it
    const char* file;
    uint32_t side;
  };
  const Picture pictures[] = {
      {".png", "a.png", 33},       {".r16", "a.r16", 33},          {".exr", "a.exr", 33},
      {"--preview", "p.png", 33},  {"--erosion-maps", "e_flow.png", 33}, {"--erosion-maps", "e_wear.png", 33},
      {"--erosion-maps", "e_deposit.png", 33}, {"--weights", "w_rock.png", 33}, {"--splat", "s.png", 33},
      {"--normals", "n.png", 33},  {"--texture", "m_texture.png", 32},
  };
  for (const Picture& p : pictures) {
    EXPECT_EQ(help.find(p.help_name) != std::string::npos, p.side == 33) << p.help_name << " in\n" << help;
    const std::string name = p.file;
    if (name.rfind("a.", 0) == 0) {  // a height map: its description gives the size
      const std::string json = ReadWholeFile(folder.File(name + ".json"));
      EXPECT_NE(json.find("\"size\": [\n    " + std::to_string(p.side)), std::string::npos) << name << "\n" << json;
      continue;
    }
    PngPicture png;
    ASSERT_TRUE(ReadPng(folder.File(name), png)) << name;
    EXPECT_EQ(png.width, p.side) << name;
    EXPECT_EQ(png.height, p.side) << name;
  }
  // An erosion map's added column and row repeat the ones before, as the height map's do.
  for (const char* name : {"e_flow.png", "e_wear.png", "e_deposit.png"}) {
    PngPicture png;
    ASSERT_TRUE(ReadPng(folder.File(name), png));
    for (uint32_t i = 0; i < 33; ++i) {
      EXPECT_EQ(png.samples[i * 33 + 32], png.samples[i * 33 + 31]) << name << " row " << i;
      EXPECT_EQ(png.samples[32 * 33 + i], png.samples[31 * 33 + i]) << name << " column " << i;
    }
  }
  EXPECT_EQ(ReadWholeFile(folder.File("a.r16")).size(), 33u * 33 * 2);
}

TEST(ErosionMaps, AreWrittenWithAnEnginePresetAtItsSize) {
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i5", "-nS.ASC"}).status, 0);
  ProgramResult r =
      RunLandexport(folder, {"--for", "unreal", "--erode", "--erode-steps", "8", "--erosion-maps", "m", "S.ASC", "n"});
  ASSERT_EQ(r.status, 0) << r.err;
  PngPicture map;
  ASSERT_TRUE(ReadPng(folder.File("n.png"), map));
  for (const char* name : {"m_flow.png", "m_wear.png", "m_deposit.png"}) {
    PngPicture png;
    ASSERT_TRUE(ReadPng(folder.File(name), png)) << name;
    EXPECT_EQ(png.width, map.width) << name;
    EXPECT_EQ(png.height, map.height) << name;
  }
  // Without --erode there is nothing to map: refused as it is without --for.
  r = RunLandexport(folder, {"--for", "unreal", "--erosion-maps", "m", "S.ASC", "n"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "landexport: --erosion-maps needs --erode");
}

}  // namespace
