// A scene's header: everything up to and including "Vertex list:". Ambient light line,
// the named object (one), the "Tri-mesh, Vertices: N Faces: M" line with counts that are
// not zero and that the rest of the file can hold, then "Vertex list:"; blank lines
// anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "scene_input.h"
#include "scene_lines.h"
#include "scene_reader.h"

struct SceneHeader {
  std::string object_name;
  ListCounts counts;
  uint64_t lines = 0;  // the header's lines, "Vertex list:" the last
  uint64_t body = 0;   // where the line after "Vertex list:" starts in the text
};

enum class HeaderRead { Done, Fault, NeedAll };

// Reads the header at the start of scene.head. NeedAll when the head of a partial text
// ends before the header does (the caller then reads the whole file); Fault with the fault
// of the first wrong line.
HeaderRead ReadSceneHeader(const SceneText& scene, SceneHeader& header, ReadFault& fault);
