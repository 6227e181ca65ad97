/*
 * Makes a map from a landscape file, choosing the reader by how the file's text starts.
 * ReadLandscapeMapFile passes an include file straight to ReadMapInclude, while a scene is read
 * into a Landscape whose heights MakeLandscapeMap resamples.
 */
#include "map_landscape.h"

#include <new>
#include <stdexcept>

#include "height_picture.h"
#include "scene_reader.h"

bool MakeLandscapeMap(const Landscape& land, uint8_t map[MapIncludeValues], MapIncludeFault& fault) {
  if (land.grid_size < 2) {
    fault = {0, "the mesh is not a square grid of vertices (N x N, in rows), which a map needs"};
    return false;
  }
  MapImageSamples image;
  image.samples = MakeHeightValues(land, image.width);
  image.height = image.width;
  // Depth 16 lets a 256 x 256 grid whose values are all multiples of 257, up to 166 * 257, keep
  // its bytes exactly: 514 gives 2.
  image.bit_depth = 16;
  ResampleMapImage(image, map);
  return true;
}

bool ReadLandscapeMapFile(const std::string& path, std::string_view start, uint8_t map[MapIncludeValues],
                          MapIncludeFault& fault) {
  switch (FindLandscapeStart(start).kind) {
    case LandscapeKind::Include: return ReadMapInclude(path, map, fault);
    // The try covers both reading and resampling; containers throw std::length_error when asked
    // for more than their maximum size.
    case LandscapeKind::Scene: try {
        Landscape land;
        ReadFault read_fault;
        if (!ReadLandscape(path, land, read_fault)) {
          fault = {read_fault.line, read_fault.text};
          return false;
        }
        return MakeLandscapeMap(land, map, fault);
      } catch (const std::bad_alloc&) {
        fault = {0, "not enough memory for the scene"};
        return false;
      } catch (const std::length_error&) {
        fault = {0, "not enough memory for the scene"};
        return false;
      }
    case LandscapeKind::Other:
    case LandscapeKind::Blank: break;
  }
  fault = {0, "not a map the viewer takes: a height-map include file, a PNG height map or a landgen .ASC scene"};
  return false;
}
