// Mesh output: the output file of a run and the sections of its file type.
#include "writers.h"

#include <cstdio>
#include <new>

#include "include_format.h"
#include "scene_format.h"

namespace {

// Runs a writer; a shortage of memory on the way is reported as such.
template <typename Writer>
int WriteReportingMemory(MeshFile* file, Writer write) {
  try {
    return write();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(file);
    return 1;
  }
}

}  // namespace

MeshFile* OpenMeshFile(const LandscapeRun& run) {
  const RunParameters& params = run.params;
  if (params.Filename.empty()) {
    std::fprintf(stderr, "landgen: no output file name for file type %d\n", params.FileType);
    return nullptr;
  }
  if (params.Filename.size() > MaxFilenameLength) {
    std::fprintf(stderr, "landgen: file name longer than %zu characters\n", MaxFilenameLength);
    return nullptr;
  }
  // A LANDGEN_THREADS that was ignored is mentioned only by a run that comes to write.
  if (!run.WriterThreadsWarning.empty()) std::fputs(run.WriterThreadsWarning.c_str(), stderr);
  MeshFile* file = OpenOrderedOutput(params.Filename, run.WriterThreads);
  if (file == nullptr) return nullptr;
  const int status = WriteReportingMemory(file, [&] {
    if (params.FileType == 0) {
      QueueSceneHeader(file, run);
    } else if (params.FileType == 1) {
      QueueIncludeHeader(file);
    }
    return 0;
  });
  if (status != 0) {
    AbandonMeshFile(file);
    return nullptr;
  }
  return file;
}

int WriteVertices(MeshFile* file, const LandscapeRun& run) {
  return WriteReportingMemory(file, [&] {
    if (run.params.FileType == 0) return WriteSceneVertices(file, run);
    if (run.params.FileType == 1) return WriteIncludeData(file, run);
    return 0;
  });
}

int WriteFaces(MeshFile* file, const LandscapeRun& run) {
  return WriteReportingMemory(file, [&] {
    if (run.params.FileType == 0) return WriteSceneFaces(file, run);
    return 0;
  });
}

int CloseMeshFile(MeshFile* file) { return CloseOrderedOutput(file); }

void AbandonMeshFile(MeshFile* file) { AbandonOrderedOutput(file); }
