// Mesh output: the file of a run, opened, written section by section and closed, in the
// format of its FileType (0 the 3D Studio ASCII scene, 1 the height-map include file, any
// other value an empty file).
#pragma once

#include "ordered_output.h"
#include "run_state.h"

// The open output file of a run.
using MeshFile = OrderedOutput;

// Opens run.params.Filename for writing (output_target.h: a temporary beside it, renamed
// over it when complete, or the file itself in place) and queues the header of
// run.params.FileType. Gives no file (nullptr) when the name is empty, longer than
// MaxFilenameLength, or the file cannot be created; a line on standard error then says why. Once the name is found
// usable, run.WriterThreadsWarning (when set) is printed on standard error first.
MeshFile* OpenMeshFile(const LandscapeRun& run);

// Each returns 0 on success, non-zero when a write failed (a line on standard error says why).
int WriteVertices(MeshFile* file, const LandscapeRun& run);
int WriteFaces(MeshFile* file, const LandscapeRun& run);

// Writes what is pending, completes the file (the temporary takes the name) and releases
// it; non-zero when that final write, the close or the rename failed (a line on standard
// error says why), and then the old file is left as it was.
int CloseMeshFile(MeshFile* file);

// Gives up a file on which a writer failed and releases it: a temporary is removed, a file
// written in place is left as far as it was written.
void AbandonMeshFile(MeshFile* file);
