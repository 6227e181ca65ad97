// Mesh output: the file of a run, opened, written section by section and closed, in the
// format of its FileType (0 the 3D Studio ASCII scene, 1 the height-map include file, any
// other value an empty file).
#pragma once

#include "ordered_output.h"
#include "run_state.h"

// The open output file of a run.
using MeshFile = OrderedOutput;

// Creates or truncates run.params.Filename and queues the header of run.params.FileType.
// Gives no file (nullptr) when the name is empty, longer than MaxFilenameLength, or the
// file cannot be created; a line on standard error then says why. Once the name is found
// usable, run.WriterThreadsWarning (when set) is printed on standard error first.
MeshFile* OpenMeshFile(const LandscapeRun& run);

// Each returns 0 on success, non-zero when a write failed (a line on standard error says why).
int WriteVertices(MeshFile* file, const LandscapeRun& run);
int WriteFaces(MeshFile* file, const LandscapeRun& run);

// Writes what is pending, closes the file and releases it; non-zero when that final write
// or the close failed (a line on standard error says why).
int CloseMeshFile(MeshFile* file);
