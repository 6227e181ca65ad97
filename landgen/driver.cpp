// The run driver of landgen: the parameters, the banner and the parameter report with its
// range tests, the generation steps with their progress boxes, and the exit status.
#include "driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "console.h"
#include "options.h"
#include "run_state.h"
#include "synthesis.h"
#include "writers.h"

namespace {

constexpr int StatusDone = 0;
constexpr int StatusFailed = 255;      // -1: a value out of range, no memory, a file fault
constexpr int StatusNoLandmass = 254;  // -2: a landscape without relief

// The seed of a reproducible run: LANDGEN_SEED, a whole number from 0 to 65535.
struct SeedSetting {
  bool valid = true;
  std::optional<uint16_t> seed;  // none: take the clock's
};

SeedSetting ReadSeedSetting() {
  SeedSetting setting;
  const char* text = std::getenv("LANDGEN_SEED");
  if (text == nullptr) return setting;
  uint32_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9' && value <= 65535; ++p) value = value * 10 + (*p - '0');
  if (p == text || *p != '\0' || value > 65535) {
    setting.valid = false;
    return setting;
  }
  setting.seed = static_cast<uint16_t>(value);
  return setting;
}

// Ends a tested report line: its line end when the test passes, the refusal otherwise.
bool PassRangeTest(bool passes, const char* ending) {
  PutConsole(passes ? ending : " Invalid range!\n");
  return passes;
}

// The banner and the parameter report; false when a value is refused (after its line).
bool ReportParameters(LandscapeRun& run) {
  const RunParameters& p = run.params;
  PutConsole("-=[      Orogena      ]=-\n");
  PutConsole("           -=[ Version  1.5 ]=-\n\n");
  PutConsole("[         - Fractal Parameters -          ]\n");

  PrintConsole("[ Matrix Splits         :    %-5u        ]", static_cast<unsigned>(static_cast<uint16_t>(p.Iterations)));
  if (!PassRangeTest(p.Iterations >= 1 && p.Iterations <= 15, "\n")) return false;

  run.N = 1u << p.Iterations;
  run.VertexCount = run.N * run.N;
  PrintConsole("[ Matrix Base           :    %-4lu by %-4lu ]\n", static_cast<unsigned long>(run.N),
               static_cast<unsigned long>(run.N));

  PrintConsole("[ Matrix Sea Level      :    %-4.2f         ]", static_cast<double>(p.WaterLevel));
  if (!PassRangeTest(p.WaterLevel >= 0.0f && p.WaterLevel <= 1.0f, "\n")) return false;

  PrintConsole("[ Matrix Snow Level     :    %-4.2f         ]", static_cast<double>(p.SnowLevel));
  if (!PassRangeTest(p.SnowLevel >= 0.0f && p.SnowLevel <= 1.0f, "\n")) return false;

  PrintConsole("[ Variance Degredation  :    %-5.2f        ]", static_cast<double>(p.Variable));
  if (!PassRangeTest(p.Variable > 0.0f, "\n")) return false;

  run.MaxVariance = std::pow(static_cast<double>(p.Variable), static_cast<int>(p.Iterations));
  PrintConsole("[ Maximum Variance      :    %-7.2f      ]\n", run.MaxVariance);
  PrintConsole("[ Surface Vertices      :    %-8lu     ]\n", static_cast<unsigned long>(run.VertexCount));
  if (p.FileType != 1) {
    run.FaceCount = 2 * (run.N - 1) * (run.N - 1);
    PrintConsole("[ Surface Faces         :    %-8lu     ]\n", static_cast<unsigned long>(run.FaceCount));
  }

  PrintConsole("[ Cube Containment Size :(%-4ux%-4ux%-4u) ]", static_cast<unsigned>(static_cast<uint16_t>(p.XSize)),
               static_cast<unsigned>(static_cast<uint16_t>(p.YSize)),
               static_cast<unsigned>(static_cast<uint16_t>(p.ZSize)));
  return PassRangeTest(p.XSize > 0 && p.YSize > 0 && p.ZSize > 0, "\n\n");
}

// The progress steps, from the matrix to the closed file; gives the exit status.
int MakeLandscape(LandscapeRun& run, const SeedSetting& seed_setting) {
  const RunParameters& p = run.params;
  PutConsole("[      - Fractal Creation Progress -      ]\n");

  PutConsole("[ Initializing Matrix   :    WAIT.        ]");
  run.Height = CreateMatrix(run.VertexCount);
  if (run.Height == nullptr) {
    PutConsole(" Error!\n");
    PutConsole("          - Insufficient Memory -\n");
    return StatusFailed;
  }
  const uint16_t seed = seed_setting.seed ? *seed_setting.seed
                                          : static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
  SeedCorners(run.Height, run.N, run.MaxVariance, seed);
  PutConsole("\r[ Initializing Matrix   :     OK.         ]\n");

  PutConsole("[ Creating Landscape    :    WAIT.        ]");
  Displace(0, 0, static_cast<int32_t>(run.N - 1), static_cast<int32_t>(run.N - 1),
           static_cast<float>(run.MaxVariance), run.Height, run.N, p.Variable);
  MeasureHeights(run.Height, run.VertexCount, run.levels);
  PutConsole("\r[ Creating Landscape    :     OK.         ]\n");

  PutConsole("[ Adding Elements       :    WAIT.        ]");
  const ElementsResult elements =
      AddElements(run.Height, run.VertexCount, p.WaterLevel, p.SnowLevel, run.levels);
  if (elements != ElementsResult::Ok) {
    PutConsole(" Error!\n");
    PutConsole(elements == ElementsResult::NoLandmass ? "No Landmass present.\n"
                                                      : "Heights out of range.\n");
    FreeMatrix(run.Height);
    return elements == ElementsResult::NoLandmass ? StatusNoLandmass : StatusFailed;
  }
  PutConsole("\r[ Adding Elements       :     OK.         ]\n\n");

  PutConsole("[ Initializing Mesh File:    WAIT.        ]");
  MeshFile* file = OpenMeshFile(run);
  if (file == nullptr) {
    PutConsole("\r[ Initializing Mesh File:    ERROR!!      ]\n");
    FreeMatrix(run.Height);
    return StatusFailed;
  }
  if (p.Filename.size() > 12)
    PrintConsole("\r[ Initializing Mesh File: ...%-12s ]\n", p.Filename.c_str() + p.Filename.size() - 12);
  else
    PrintConsole("\r[ Initializing Mesh File:   %-12s  ]\n", p.Filename.c_str());

  PutConsole("[ Writing Vertices      :    WAIT.        ]");
  if (WriteVertices(file, run) != 0) {
    PutConsole("\r[ Writing Vertices      :    ERROR!       ]\n");
    CloseMeshFile(file);
    FreeMatrix(run.Height);
    return StatusFailed;
  }
  PutConsole("\r[ Writing Vertices      :     OK.         ]\n");

  PutConsole("[ Writing Faces         :    WAIT.        ]");
  if (WriteFaces(file, run) != 0) {
    PutConsole("\r[ Writing Faces         :    ERROR!       ]\n");
    CloseMeshFile(file);
    FreeMatrix(run.Height);
    return StatusFailed;
  }
  PutConsole("\r[ Writing Faces         :     OK.         ]\n");

  // A failed close loses the end of the file: it is reported, not taken for success.
  PutConsole("[ Closing Mesh File     :    WAIT.        ]");
  const bool closed = CloseMeshFile(file) == 0;
  PutConsole(closed ? "\r[ Closing Mesh File     :     OK.         ]\n"
                    : "\r[ Closing Mesh File     :    ERROR!       ]\n");
  FreeMatrix(run.Height);
  return closed ? StatusDone : StatusFailed;
}

}  // namespace

int RunLandgen(int argc, char** argv) {
  const SeedSetting seed_setting = ReadSeedSetting();
  if (!seed_setting.valid) {
    std::fputs("landgen: LANDGEN_SEED must be a whole number from 0 to 65535\n", stderr);
    return StatusFailed;
  }
  LandscapeRun run;
  run.params = ReadRunParameters(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
  if (!ReportParameters(run)) return StatusFailed;
  return MakeLandscape(run, seed_setting);
}
