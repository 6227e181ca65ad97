// Mesh output: the output file of a run and the sections of its file type.
#include "writers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "include_format.h"
#include "scene_format.h"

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
  if (file == nullptr) {
    std::fprintf(stderr, "landgen: %s: %s\n", params.Filename.c_str(), std::strerror(errno));
    return nullptr;
  }
  if (params.FileType == 0) {
    QueueSceneHeader(file, run);
  } else if (params.FileType == 1) {
    QueueIncludeHeader(file);
  }
  return file;
}

int WriteVertices(MeshFile* file, const LandscapeRun& run) {
  if (run.params.FileType == 0) return WriteSceneVertices(file, run);
  if (run.params.FileType == 1) return WriteIncludeData(file, run);
  return 0;
}

int WriteFaces(MeshFile* file, const LandscapeRun& run) {
  if (run.params.FileType == 0) return WriteSceneFaces(file, run);
  return 0;
}

int CloseMeshFile(MeshFile* file) { return CloseOrderedOutput(file); }
