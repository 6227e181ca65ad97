// Mesh output: the 3D Studio ASCII scene and the height-map include file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_state.h"

// An open output file with its write buffer.
struct MeshFile;

// Creates or truncates run.params.Filename and writes the header of run.params.FileType.
// Gives no file (nullptr) when the name is empty, longer than MaxFilenameLength, or the
// file cannot be created; a line on standard error then says why.
MeshFile* OpenMeshFile(const LandscapeRun& run);

// Each returns 0 on success, non-zero when a write failed (a line on standard error says why).
int WriteVertices(MeshFile* file, const LandscapeRun& run);
int WriteFaces(MeshFile* file, const LandscapeRun& run);

// Flushes and closes the file and releases it; non-zero when the final flush or the close
// failed (a line on standard error says why).
int CloseMeshFile(MeshFile* file);

// The material line of one face, with A, B, C its vertex numbers in the order of its face
// line: writes Material:"NAME" and the line end at out and gives the position after it.
// The face is snow when its mean height (as a float) reaches SnowHeight, else water when all
// three corners lie exactly at SeaHeight, else steep when a corner lies too far from the
// mean for its grid step (corners A and B against the Y step, C against the X step), else
// gentle ground.
char* WriteFaceMaterial(char* out, uint32_t A, uint32_t B, uint32_t C, const LandscapeRun& run);

// The longest material line WriteFaceMaterial writes.
constexpr std::size_t MaxMaterialLine = 32;

// Threads that format the sections: LANDGEN_THREADS when it is a whole number from 1 to
// MaxWriterThreads, otherwise the number of cores (a value that is set but not such a number
// is ignored with a line on standard error).
unsigned ReadWriterThreadCount();
constexpr unsigned MaxWriterThreads = 256;
