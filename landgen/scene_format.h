// The 3D Studio ASCII scene (.ASC): one triangle mesh "Fractal Mtn" with its vertex list and
// its face list, each face followed by its material when Materials is on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ordered_output.h"
#include "run_state.h"

// Queues the three header lines (ambient light, the object's name, the counts).
void QueueSceneHeader(OrderedOutput* out, const LandscapeRun& run);

// "Vertex list:" and one line per grid point; 0, or 1 when a write failed.
int WriteSceneVertices(OrderedOutput* out, const LandscapeRun& run);

// "Face list:" and two faces per grid cell with their materials; 0, or 1 when a write failed.
int WriteSceneFaces(OrderedOutput* out, const LandscapeRun& run);

// The material line of one face, with A, B, C its vertex numbers in the order of its face
// line: writes Material:"NAME" and the line end at out and gives the position after it.
// The face is snow when its mean height (as a float) reaches SnowHeight, else water when all
// three corners lie exactly at SeaHeight, else steep when a corner lies too far from the
// mean for its grid step (corners A and B against the Y step, C against the X step), else
// gentle ground.
char* WriteFaceMaterial(char* out, uint32_t A, uint32_t B, uint32_t C, const LandscapeRun& run);

// The material WriteFaceMaterial names for that face: 0 snow (WHITE MATTE), 1 water (BLUE
// GLASS), 2 steep rock (BEIGE MATTE), 3 gentle ground (GREEN MATTE).
uint8_t SceneFaceMaterial(uint32_t A, uint32_t B, uint32_t C, const LandscapeRun& run);

// The numbers of one vertex line as its text gives them, for a reader that needs the scene's
// numbers without its lines: X of grid column x, Y of grid row y, Z of vertex k, each
// written at out (at most MaxFixedLength bytes, "%f") with the position after it given.
char* FormatSceneX(char* out, uint32_t x, const LandscapeRun& run);
char* FormatSceneY(char* out, uint32_t y, const LandscapeRun& run);
char* FormatSceneZ(char* out, uint32_t k, const LandscapeRun& run);

// The longest material line WriteFaceMaterial writes.
constexpr std::size_t MaxMaterialLine = 32;
