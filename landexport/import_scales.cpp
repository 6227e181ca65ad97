#include "import_scales.h"

#include "height_picture.h"

ImportScales MeasureImportScales(const Landscape& land) {
  ImportScales s;
  const uint32_t n = land.grid_size;
  const float* p = land.positions.begin();
  s.step_x = (double(p[size_t{n - 1} * 3]) - p[0]) / (n - 1);
  s.step_y = (double(p[size_t{n - 1} * n * 3 + 1]) - p[1]) / (n - 1);
  double at_0, at_65535;
  HeightValueSpan(land, at_0, at_65535);
  s.span = at_65535 - at_0;
  s.unreal_x = s.step_x * 100;
  s.unreal_y = s.step_y * 100;
  s.unreal_z = s.span * 100 / 512;
  return s;
}
