#include "height_maps.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>

#include "map_exr.h"
#include "parallel.h"
#include "step_progress.h"

namespace {

// The grid point a pixel shows: with pad, the extra row and column repeat the last ones.
inline uint32_t Clamp(uint32_t i, uint32_t n) { return i < n ? i : n - 1; }

// ---------------------------------------------------------------------------------------
// PNG through libpng: its bytes go to the output, and a failed write or a libpng error
// ends the picture (libpng's error exit is a longjmp back into WritePng).

struct PngSink {
  OutputFile* out = nullptr;      // where the bytes go, or
  std::string* memory = nullptr;  // the bytes kept
  std::string libpng_error;
};

void SendPngBytes(png_structp png, png_bytep data, size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->memory)
    sink->memory->append(reinterpret_cast<const char*>(data), size);
  else if (!WriteOutput(*sink->out, data, size))
    png_error(png, "write failed");
}

void FlushPngBytes(png_structp) {}

void KeepPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->libpng_error.empty()) sink->libpng_error = message;
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

struct PngLayout {
  int colour_type, bit_depth, bytes_per_pixel;
};

PngLayout LayoutOf(PngPixels pixels) {
  switch (pixels) {
    case PngPixels::Grey8: return {PNG_COLOR_TYPE_GRAY, 8, 1};
    case PngPixels::Grey16: return {PNG_COLOR_TYPE_GRAY, 16, 2};
    case PngPixels::Rgb8: return {PNG_COLOR_TYPE_RGB, 8, 3};
    case PngPixels::Rgb16: return {PNG_COLOR_TYPE_RGB, 16, 6};
    case PngPixels::Rgba8: return {PNG_COLOR_TYPE_RGB_ALPHA, 8, 4};
  }
  return {PNG_COLOR_TYPE_GRAY, 8, 1};
}

// Writes a picture of width x height whose row y is given by row(y, bytes) to the sink.
// Gives the failure ("PNG error", a write failure is kept in the output), empty when none.
template <typename MakeRow>
std::string WritePng(PngSink& sink, uint32_t width, uint32_t height, PngPixels pixels, const char* range_text,
                     MakeRow make_row, const char* text_key = "HeightRange") {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, KeepPngError, IgnorePngWarning);
  if (!png) return "cannot start the PNG writer";
  png_infop info = png_create_info_struct(png);
  const PngLayout layout = LayoutOf(pixels);
  const size_t row_bytes = size_t{width} * layout.bytes_per_pixel;
  std::vector<png_byte> row(row_bytes);
  png_text text{};
  std::string keyword = text_key;
  std::string value = range_text ? range_text : "";
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.libpng_error.empty() ? "PNG error" : sink.libpng_error;
  }
  png_set_write_fn(png, &sink, SendPngBytes, FlushPngBytes);
  png_set_IHDR(png, info, width, height, layout.bit_depth, layout.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Height maps compress well enough with one filter and zlib's fastest level: trying all
  // five filters per row, or level 3, costs more time than it saves bytes on big grids
  // (level 3 gave a 2048 x 2048 map 0.7 % smaller, for 0.2 s more). So do the other maps
  // of a grid's points; only the preview, at most 1024 pixels a side, takes the effort.
  const bool small = pixels == PngPixels::Rgb8 && width <= 1024 && height <= 1024;
  png_set_filter(png, PNG_FILTER_TYPE_BASE, small ? PNG_ALL_FILTERS : PNG_FILTER_UP);
  png_set_compression_level(png, small ? 6 : 1);
  if (range_text) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = keyword.data();
    text.text = value.data();
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    make_row(y, row.data());
    png_write_row(png, row.data());
    if (!sink.memory) AddProgress(1);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return {};
}

template <typename MakeRow>
bool WritePng(OutputFile& out, uint32_t width, uint32_t height, PngPixels pixels, const char* range_text,
              MakeRow make_row, const char* text_key = "HeightRange") {
  PngSink sink;
  sink.out = &out;
  const std::string why = WritePng(sink, width, height, pixels, range_text, make_row, text_key);
  if (!why.empty() && out.error.empty()) out.error = out.path + ": " + why;
  return out.error.empty();
}

}  // namespace

void DescribeHeightRange(const Landscape& land, char text[64]) {
  if (land.from_include)
    std::snprintf(text, 64, "0 255");
  else
    std::snprintf(text, 64, "%g %g", double(land.zmin), double(land.zmax));
}

bool WriteHeightPng(const Landscape& land, const HeightPicture& picture, const PictureWindow& window,
                    OutputFile& out) {
  char range[64];
  DescribeHeightRange(land, range);
  SetProgressStep("writing " + out.path, window.height);
  return WritePng(out, window.width, window.height, PngPixels::Grey16, range, [&](uint32_t y, png_byte* row) {
    const float* z = picture.heights.data() + size_t{window.y0 + y} * picture.side + window.x0;
    for (uint32_t x = 0; x < window.width; ++x) {
      const uint16_t v = HeightValue(land, z[x]);
      row[x * 2] = static_cast<png_byte>(v >> 8);
      row[x * 2 + 1] = static_cast<png_byte>(v & 0xFF);
    }
  });
}

bool WriteHeightRaw(const Landscape& land, const HeightPicture& picture, const PictureWindow& window,
                    OutputFile& out) {
  std::vector<unsigned char> row(size_t{window.width} * 2);
  for (uint32_t y = 0; y < window.height; ++y) {
    const float* z = picture.heights.data() + size_t{window.y0 + y} * picture.side + window.x0;
    for (uint32_t x = 0; x < window.width; ++x) {
      const uint16_t v = HeightValue(land, z[x]);
      row[x * 2] = static_cast<unsigned char>(v & 0xFF);
      row[x * 2 + 1] = static_cast<unsigned char>(v >> 8);
    }
    if (!WriteOutput(out, row.data(), row.size())) return false;
  }
  return true;
}

bool WriteHeightExr(const HeightPicture& picture, const PictureWindow& window, OutputFile& out) {
  std::string bytes, why;
  const float* first = picture.heights.data() + size_t{window.y0} * picture.side + window.x0;
  if (!EncodeExrHeights(first, window.width, window.height, picture.side, ThreadCount(), bytes, why)) {
    out.error = out.path + ": " + why;
    return false;
  }
  return WriteOutput(out, bytes.data(), bytes.size());
}

namespace {

// The preview's pixels, RGB row by row, and its side.
std::vector<png_byte> MakePreview(const Landscape& land, const HeightGrid& grid, bool pad, uint32_t& out_side) {
  const uint32_t n = grid.cols;
  const uint32_t side = n + (pad ? 1 : 0);
  // The height at picture column x and row y, the rows as every picture has them (north up).
  const bool from_north = PictureStartsNorth();
  auto grid_row = [&](uint32_t y) { return GridRowOfPictureRow(grid, from_north, y); };
  auto at = [&](uint32_t x, uint32_t y) { return double(grid.heights[size_t{grid_row(y)} * n + Clamp(x, n)]); };
  const bool by_material = land.has_materials && land.faces_follow_grid;
  const double range = double(grid.highest) - double(grid.lowest);
  const double dx = grid.step_x, dy = grid.step_y;
  // Light from the top left of the picture (the north-west), 45 degrees high: lx along
  // the picture's columns, ly up its rows.
  const double lx = -0.5, ly = 0.5, lz = std::sqrt(0.5);

  auto shaded_colour = [&](uint32_t x, uint32_t y, double rgb[3]) {
    const double h = at(x, y);
    Colour c;
    uint8_t m = NoMaterial;
    if (by_material) {
      uint32_t cx = std::min(Clamp(x, n), n - 2), cy = std::min(grid_row(y), n - 2);
      m = land.face_material[(size_t{cy} * (n - 1) + cx) * 2];
    }
    if (m != NoMaterial)
      c = MaterialColour(m);
    else
      c = HeightColour(range > 0 ? (h - grid.lowest) / range : 0, h == grid.lowest);
    // The slope from the neighbours on either side (one side at the edges): across the
    // columns from left to right, up the rows from the one below to the one above.
    const uint32_t gx = Clamp(x, n), gy = Clamp(y, n);
    const uint32_t x0 = gx == 0 ? 0 : gx - 1, x1 = std::min(gx + 1, n - 1);
    const uint32_t above = gy == 0 ? 0 : gy - 1, below = std::min(gy + 1, n - 1);
    double sx = (at(x1, y) - at(x0, y)) / (dx * (x1 - x0));
    double sy = (at(x, above) - at(x, below)) / (dy * (below - above));
    double len = std::sqrt(sx * sx + sy * sy + 1);
    double lit = (-sx * lx - sy * ly + lz) / len;
    double shade = std::clamp(0.35 + 0.65 * lit / lz, 0.2, 1.3);
    rgb[0] = c.red * shade;
    rgb[1] = c.green * shade;
    rgb[2] = c.blue * shade;
  };

  // Averaged down by a whole factor to at most 1024 pixels a side.
  const uint32_t step = (side + 1023) / 1024;
  out_side = (side + step - 1) / step;
  std::vector<png_byte> picture(size_t{out_side} * out_side * 3);
  RunRanges(out_side, 4, [&](size_t begin, size_t end) {
    for (size_t oy = begin; oy < end; ++oy)
      for (uint32_t ox = 0; ox < out_side; ++ox) {
        double sum[3] = {0, 0, 0};
        uint32_t count = 0;
        for (uint32_t y = uint32_t(oy) * step; y < std::min(side, uint32_t(oy + 1) * step); ++y)
          for (uint32_t x = ox * step; x < std::min(side, (ox + 1) * step); ++x) {
            double rgb[3];
            shaded_colour(x, y, rgb);
            for (int i = 0; i < 3; ++i) sum[i] += rgb[i];
            ++count;
          }
        png_byte* px = picture.data() + (oy * out_side + ox) * 3;
        for (int i = 0; i < 3; ++i)
          px[i] = static_cast<png_byte>(std::clamp(std::lround(sum[i] / count), 0L, 255L));
      }
  });
  return picture;
}

}  // namespace

bool WritePreviewPng(const Landscape& land, const HeightGrid& grid, bool pad, OutputFile& out) {
  uint32_t out_side = 0;
  const std::vector<png_byte> picture = MakePreview(land, grid, pad, out_side);
  SetProgressStep("writing " + out.path, out_side);
  return WritePng(out, out_side, out_side, PngPixels::Rgb8, nullptr, [&](uint32_t y, png_byte* row) {
    std::copy_n(picture.data() + size_t{y} * out_side * 3, size_t{out_side} * 3, row);
  });
}

bool MakePreviewPng(const Landscape& land, const HeightGrid& grid, std::string& bytes, std::string& why) {
  uint32_t out_side = 0;
  const std::vector<png_byte> picture = MakePreview(land, grid, false, out_side);
  PngSink sink;
  sink.memory = &bytes;
  why = WritePng(sink, out_side, out_side, PngPixels::Rgb8, nullptr, [&](uint32_t y, png_byte* row) {
    std::copy_n(picture.data() + size_t{y} * out_side * 3, size_t{out_side} * 3, row);
  });
  return why.empty();
}

bool WritePicturePng(OutputFile& out, uint32_t width, uint32_t height, PngPixels pixels,
                     const std::function<void(uint32_t y, uint8_t* row)>& make_row) {
  SetProgressStep("writing " + out.path, height);
  return WritePng(out, width, height, pixels, nullptr, make_row);
}

bool WriteGreyPng(OutputFile& out, uint32_t side, const std::vector<uint16_t>& values, const char* key,
                  const char* text) {
  SetProgressStep("writing " + out.path, side);
  return WritePng(
      out, side, side, PngPixels::Grey16, text,
      [&](uint32_t y, png_byte* row) {
        const uint16_t* v = values.data() + size_t{y} * side;
        for (uint32_t x = 0; x < side; ++x) {
          row[x * 2] = static_cast<png_byte>(v[x] >> 8);
          row[x * 2 + 1] = static_cast<png_byte>(v[x] & 0xFF);
        }
      },
      key);
}
