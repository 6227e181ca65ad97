#include "geotiff_output.h"

#include <algorithm>
#include <vector>

#include "map_geotiff.h"
#include "step_progress.h"

bool WriteHeightTiff(const Landscape& land, const HeightPicture& picture, const PictureWindow& window,
                     const LandPlace& place, OutputFile& out) {
  SetProgressStep("writing " + out.path, 0);
  const MapPlace m = PlaceWindow(land, place, window.x0, window.y0);
  const float* first = picture.heights.data() + size_t{window.y0} * picture.side + window.x0;
  std::vector<float> marked;
  size_t stride = picture.side;
  if (m.has_nodata) {
    // The NoData cells of the input (the grid keeps its side when there are any).
    const uint32_t n = land.grid_size;
    marked.resize(size_t{window.width} * window.height);
    for (uint32_t y = 0; y < window.height; ++y) {
      const uint32_t row = RowOfPictureRow(n, false, picture.from_north, window.y0 + y);  // the mesh's rows
      for (uint32_t x = 0; x < window.width; ++x) {
        const uint32_t column = std::min(window.x0 + x, n - 1);
        marked[size_t{y} * window.width + x] = place.outside[size_t{row} * n + column]
                                                    ? float(place.nodata)
                                                    : first[size_t{y} * picture.side + x];
      }
    }
    first = marked.data();
    stride = window.width;
  }
  std::string bytes, why;
  if (!EncodeGeoTiffHeights(first, window.width, window.height, stride, m, bytes, why)) {
    out.error = out.path + ": " + why;
    return false;
  }
  return WriteOutput(out, bytes.data(), bytes.size());
}
