// Placeholder writers: they create the file and write nothing yet.
#include "writers.h"

#include <cstdio>

struct MeshFile {
  std::FILE* f;
};

MeshFile* OpenMeshFile(const LandscapeRun& run) {
  if (run.params.Filename.empty() || run.params.Filename.size() > MaxFilenameLength) return nullptr;
  std::FILE* f = std::fopen(run.params.Filename.c_str(), "wb");
  if (!f) return nullptr;
  return new MeshFile{f};
}

int WriteVertices(MeshFile*, const LandscapeRun&) { return 0; }
int WriteFaces(MeshFile*, const LandscapeRun&) { return 0; }

int CloseMeshFile(MeshFile* file) {
  int r = std::fclose(file->f);
  delete file;
  return r == 0 ? 0 : 1;
}
