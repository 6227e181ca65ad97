/*
 * Starts landgen, landexport and shell commands with the test's folder as working directory, and
 * turns the files they leave into plain vectors and strings. The runners fill a ProgramRun and
 * hand it to RunProgram, and HaveTool builds on the shell one. The readers share no state: the
 * text readers and SplitGlb take a file's content, ReadPng takes a path. ReadPng and SplitGlb
 * return false for a file they refuse, and their output argument may then be partly filled.
 */
#include "export_test_support.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <sstream>

ProgramResult RunLandgen(const TempFolder& folder, std::vector<std::string> args, int seed) {
  ProgramRun run;
  run.path = LANDGEN_BIN;
  run.args = std::move(args);
  run.env = {"LANDGEN_SEED=" + std::to_string(seed)};
  run.cwd = folder.path;
  return RunProgram(run);
}

ProgramResult RunLandexport(const TempFolder& folder, std::vector<std::string> args, std::string input) {
  ProgramRun run;
  run.path = LANDEXPORT_BIN;
  run.args = std::move(args);
  run.cwd = folder.path;
  run.input = std::move(input);
  return RunProgram(run);
}

ProgramResult RunShell(const TempFolder& folder, const std::string& command) {
  ProgramRun run;
  run.path = "/bin/sh";
  run.args = {"-c", command};
  run.cwd = folder.path;
  run.timeout_seconds = 300;
  return RunProgram(run);
}

bool HaveTool(const std::string& name) {
  TempFolder folder;
  return RunShell(folder, "command -v " + name + " >/dev/null").status == 0;
}

SceneNumbers ReadSceneNumbers(const std::string& text) {
  SceneNumbers s;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The search for "X:" keeps out the heading "Vertex list:", which starts with the same word;
    // "A:" does the same for "Face list:".
    if (line.rfind("Vertex ", 0) == 0 && line.find("X:") != std::string::npos) {
      for (const char* axis : {"X:", "Y:", "Z:"})
        s.xyz.push_back(std::strtof(line.c_str() + line.find(axis) + 2, nullptr));
    } else if (line.rfind("Face ", 0) == 0 && line.find("A:") != std::string::npos) {
      for (const char* corner : {"A:", "B:", "C:"})
        s.corners.push_back(static_cast<uint32_t>(std::strtoul(line.c_str() + line.find(corner) + 2, nullptr, 10)));
    } else if (line.rfind("Material:\"", 0) == 0) {
      s.materials.push_back(line.substr(10, line.find('"', 10) - 10));
    }
  }
  return s;
}

std::vector<int> ReadIncludeValues(const std::string& text) {
  std::vector<int> values;
  // Each "db " opens a comma-separated run: in "db 7,12" strtoul stops at the comma, then at the
  // line's end, which ends the run.
  for (size_t at = text.find("db "); at != std::string::npos; at = text.find("db ", at + 1)) {
    const char* p = text.c_str() + at + 3;
    for (;;) {
      char* end;
      values.push_back(static_cast<int>(std::strtoul(p, &end, 10)));
      if (*end != ',') break;
      p = end + 1;
    }
  }
  return values;
}

bool ReadPng(const std::string& path, PngPicture& picture) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a damaged picture ends as false with the file
  // closed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  picture.bit_depth = png_get_bit_depth(png, info);
  picture.color_type = png_get_color_type(png, info);
  png_textp texts;
  int count = 0;
  // The texts belong to info, so they are copied into strings before info is destroyed. Those
  // stored ahead of the pixels are found here.
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(texts[i].key, "HeightRange") == 0) picture.height_range = texts[i].text;
    if (std::strcmp(texts[i].key, "Scale") == 0) picture.scale = texts[i].text;
  }
  const size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_byte> row(row_bytes);
  // PNG stores 16-bit samples high byte first: bytes 1 and 2 make 1 * 256 + 2 = 258.
  const size_t per_sample = picture.bit_depth == 16 ? 2 : 1;
  for (uint32_t y = 0; y < picture.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (size_t i = 0; i < row_bytes; i += per_sample)
      picture.samples.push_back(per_sample == 2 ? uint16_t(row[i] << 8 | row[i + 1]) : row[i]);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

bool SplitGlb(const std::string& bytes, GlbFile& glb) {
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  // 28 bytes is the least: a 12-byte file header and two 8-byte chunk headers. The word at 8 is
  // the length of the whole file.
  if (bytes.size() < 28 || bytes.compare(0, 4, "glTF") != 0 || word(4) != 2 || word(8) != bytes.size()) return false;
  const uint32_t json_length = word(12);
  if (bytes.compare(16, 4, "JSON") != 0 || 20 + json_length + 8 > bytes.size()) return false;
  glb.json = bytes.substr(20, json_length);
  const size_t bin_at = 20 + json_length;
  // The explicit length 4 keeps the zero byte in the chunk type.
  if (bytes.compare(bin_at + 4, 4, std::string("BIN\0", 4)) != 0) return false;
  glb.bin = bytes.substr(bin_at + 8, word(bin_at));
  // Bytes left over after the binary chunk make the split fail.
  return bin_at + 8 + glb.bin.size() == bytes.size();
}
