// Mesh output: the 3D Studio ASCII scene and the height-map include file.
#pragma once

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
