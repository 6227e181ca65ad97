// The records of one landgen run: its parameters, its Height matrix and the Height levels.
#pragma once

#include <cstdint>
#include <string>

// Run parameters, filled once by ReadRunParameters and read-only afterwards.
struct RunParameters {
  std::string Filename;      // output file name with any path; the whole -n text as given
  int16_t Iterations = 4;    // number of matrix splits, N = 2^Iterations
  int16_t Materials = 1;     // 0 off, anything else on
  float WaterLevel = 0.40f;  // fraction of the height range below sea level
  float SnowLevel = 1.00f;   // fraction of the height range below snow level
  float Variable = 2.00f;    // degradation of the variance per split
  int16_t XSize = 200;
  int16_t YSize = 200;
  int16_t ZSize = 200;
  int8_t FileType = 0;       // 0 3D Studio ASCII scene, 1 height-map include file
};

// The longest output file name that is accepted.
constexpr std::size_t MaxFilenameLength = 80;

// Every element of a new matrix holds this until it is computed.
constexpr float UnsetHeight = 987.0f;

// Height levels, set by MeasureHeights and AddElements, read by the writers.
struct HeightLevels {
  float MinHeight = 0;
  float MaxHeight = 0;
  float HeightRange = 0;
  float SeaHeight = 0;
  float SnowHeight = 0;
};

// Everything the writers read of a run.
struct LandscapeRun {
  RunParameters params;
  uint32_t N = 0;            // points per side
  uint32_t VertexCount = 0;  // N * N
  uint32_t FaceCount = 0;    // 2 (N - 1)^2; 0 for the include file
  double MaxVariance = 0;
  float* Height = nullptr;   // the Height matrix, element (x, y) at y * N + x
  HeightLevels levels;
  unsigned WriterThreads = 1;        // threads that format the file's sections
  std::string WriterThreadsWarning;  // why LANDGEN_THREADS was ignored; said when the file is opened
};
