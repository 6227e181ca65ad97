// End-to-end runs of landgen: the console report, the progress boxes, the exit status and
// which file the run leaves behind, with the seed fixed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "help_text_expected.h"

namespace {

// The box test counts pieces that start with "[", so the two title lines, which start with "-" and
// a space, stay outside its count while the Fractal Parameters header is the first box in it.
const std::string kBanner =
    "-=[      Orogena      ]=-\n"
    "           -=[ Version  1.5 ]=-\n"
    "\n"
    "[         - Fractal Parameters -          ]\n";

// The figures follow from 4 splits: the side is 2^4 = 16, the vertices 16 * 16 = 256, the faces
// two for each of the 15 * 15 cells = 450, and the maximum variance 2.00^4 = 16.00.
const std::string kDefaultReport =
    "[ Matrix Splits         :    4            ]\n"
    "[ Matrix Base           :    16   by 16   ]\n"
    "[ Matrix Sea Level      :    0.40         ]\n"
    "[ Matrix Snow Level     :    1.00         ]\n"
    "[ Variance Degredation  :    2.00         ]\n"
    "[ Maximum Variance      :    16.00        ]\n"
    "[ Surface Vertices      :    256          ]\n"
    "[ Surface Faces         :    450          ]\n"
    "[ Cube Containment Size :(200 x200 x200 ) ]\n"
    "\n";

// With 8 splits the side is 2^8 = 256, giving 256 * 256 = 65536 vertices, 2 * 255 * 255 = 130050
// faces and a maximum variance of 2.00^8 = 256.00.
const std::string kEightSplitsReport =
    "[ Matrix Splits         :    8            ]\n"
    "[ Matrix Base           :    256  by 256  ]\n"
    "[ Matrix Sea Level      :    0.40         ]\n"
    "[ Matrix Snow Level     :    1.00         ]\n"
    "[ Variance Degredation  :    2.00         ]\n"
    "[ Maximum Variance      :    256.00       ]\n"
    "[ Surface Vertices      :    65536        ]\n"
    "[ Surface Faces         :    130050       ]\n"
    "[ Cube Containment Size :(200 x200 x200 ) ]\n"
    "\n";

// This report has no Surface Faces line, and its splits, sea level and cube size are fixed values:
// the case that expects it passes -i4, -w0.9 and -x100, and none of the three shows up here.
const std::string kIncludePresetsReport =
    "[ Matrix Splits         :    8            ]\n"
    "[ Matrix Base           :    256  by 256  ]\n"
    "[ Matrix Sea Level      :    0.35         ]\n"
    "[ Matrix Snow Level     :    1.00         ]\n"
    "[ Variance Degredation  :    2.00         ]\n"
    "[ Maximum Variance      :    256.00       ]\n"
    "[ Surface Vertices      :    65536        ]\n"
    "[ Cube Containment Size :(256 x256 x256 ) ]\n"
    "\n";

const std::string kProgressHead = "[      - Fractal Creation Progress -      ]\n";
// The WAIT box is kept apart from its repaint because a run that fails in this step goes on with "
// Error!" on the same line, with no carriage return. It must stay above kLandscapeDone, which is
// built from it: strings at this level are initialized in the order they are defined.
const std::string kMatrixWait = "[ Initializing Matrix   :    WAIT.        ]";
const std::string kLandscapeDone =
    kMatrixWait + "\r[ Initializing Matrix   :     OK.         ]\n"
    "[ Creating Landscape    :    WAIT.        ]\r[ Creating Landscape    :     OK.         ]\n";
const std::string kElementsWait = "[ Adding Elements       :    WAIT.        ]";
const std::string kElementsDone = kElementsWait + "\r[ Adding Elements       :     OK.         ]\n\n";
const std::string kMeshWait = "[ Initializing Mesh File:    WAIT.        ]";
// Each step prints its WAIT box, returns the carriage without a line feed and paints the OK box
// over it, so both boxes are in the captured output although a terminal ends up showing one.
const std::string kWrittenAndClosed =
    "[ Writing Vertices      :    WAIT.        ]\r[ Writing Vertices      :     OK.         ]\n"
    "[ Writing Faces         :    WAIT.        ]\r[ Writing Faces         :     OK.         ]\n"
    "[ Closing Mesh File     :    WAIT.        ]\r[ Closing Mesh File     :     OK.         ]\n";

// The whole console text of a completed run.
std::string CompletedRun(const std::string& report, const std::string& name_box) {
  // The mesh file step is the one whose repaint depends on the run: name_box takes the place of an
  // OK box, so it must be passed without a line end.
  return kBanner + report + kProgressHead + kLandscapeDone + kElementsDone + kMeshWait + "\r" +
         name_box + "\n" + kWrittenAndClosed;
}

// A run that ends in the Adding Elements step.
std::string RefusedLandscape(const std::string& report, const std::string& message) {
  // The error text follows the WAIT box directly, and the mesh file step is never reached, which
  // is why these cases also expect an empty folder.
  return kBanner + report + kProgressHead + kLandscapeDone + kElementsWait + " Error!\n" + message;
}

// The field is at least 7 characters wide and grows with the value: 16.00 is padded to keep the
// box at 43, while a value near 1e240 pushes the closing bracket far to the right. Even the
// largest double, 309 digits before the point, fits in the buffer.
std::string MaximumVarianceLine(double value) {
  char line[512];
  std::snprintf(line, sizeof line, "[ Maximum Variance      :    %-7.2f      ]\n", value);
  return line;
}

// Replaces the first occurrence only. A line that is not found leaves the text as it was, so a
// misspelt line shows up as a mismatch in the case that uses it, not as an error here.
std::string ReplaceLine(std::string text, const std::string& line, const std::string& by) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.replace(at, line.size(), by);
  return text;
}

// The name sits in a field of 17 characters after the colon: 3 spaces, the name, then padding. A
// name of 12 still fits that way; one of 13 is shown as "..." and its last 12 characters, though
// the file itself keeps the full name.
const std::string kDefaultNameBox = "[ Initializing Mesh File:   FRACTAL.ASC   ]";

struct RunCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> args;
  std::string input;             // standard input (empty: /dev/null)
  std::string expected_out;
  int expected_status;
  std::set<std::string> files;   // exactly the files the run leaves in its folder
  bool limit_memory = false;     // run with a small address space
};

std::vector<RunCase> RunCases() {
  // The variance 0.0000000001 rounds to 0.00 in print but is not zero, so it passes the check that
  // refuses -v0; its 8th power, 1e-80, leaves no relief in the heights.
  const std::string tiny_variance_report =
      "[ Matrix Splits         :    8            ]\n"
      "[ Matrix Base           :    256  by 256  ]\n"
      "[ Matrix Sea Level      :    0.40         ]\n"
      "[ Matrix Snow Level     :    1.00         ]\n"
      "[ Variance Degredation  :    0.00         ]\n"
      "[ Maximum Variance      :    0.00         ]\n"
      "[ Surface Vertices      :    65536        ]\n"
      "[ Surface Faces         :    130050       ]\n"
      "[ Cube Containment Size :(200 x200 x200 ) ]\n"
      "\n";
  // The variance is held as a float, and the float nearest 1e30 is the long number printed here.
  // The maximum is therefore computed from 1e30f widened to double; starting from the double 1e30
  // would give other digits.
  const std::string huge_variance_report =
      "[ Matrix Splits         :    8            ]\n"
      "[ Matrix Base           :    256  by 256  ]\n"
      "[ Matrix Sea Level      :    0.40         ]\n"
      "[ Matrix Snow Level     :    1.00         ]\n"
      "[ Variance Degredation  :    1000000015047466219876688855040.00        ]\n" +
      MaximumVarianceLine(std::pow(static_cast<double>(1e30f), 8)) +
      "[ Surface Vertices      :    65536        ]\n"
      "[ Surface Faces         :    130050       ]\n"
      "[ Cube Containment Size :(200 x200 x200 ) ]\n"
      "\n";
  // The report is printed as the values are checked, so a refused run shows the lines before the
  // bad value and then that value's own line. These three prefixes build on each other, each
  // ending just before the line it is named after.
  const std::string defaults_to_sea =
      "[ Matrix Splits         :    4            ]\n"
      "[ Matrix Base           :    16   by 16   ]\n";
  const std::string defaults_to_variance = defaults_to_sea +
      "[ Matrix Sea Level      :    0.40         ]\n"
      "[ Matrix Snow Level     :    1.00         ]\n";
  const std::string defaults_to_cube = defaults_to_variance +
      "[ Variance Degredation  :    2.00         ]\n"
      "[ Maximum Variance      :    16.00        ]\n"
      "[ Surface Vertices      :    256          ]\n"
      "[ Surface Faces         :    450          ]\n";
  // Follows the offending line without a line end between them, so the lines it is joined to below
  // stop at their closing bracket.
  const std::string refused = " Invalid range!\n";

  // Some values print differently from what was given: -i-1 shows as 65535 and -y-5 as 65531, both
  // modulo 65536, and 1.001 is refused although it prints as 1.00. A bad cube size is refused only
  // after its whole line is out. Fifteen splits need 2^30 floats, 4 GiB, hence the memory limit on
  // that case. NoRelief is the one case that ends with 254; the other failures end with 255. In
  // the help cases "\x1b" is the Escape key, which ends the pages at the prompt where it is read.
  return {
      {"Defaults", {}, "", CompletedRun(kDefaultReport, kDefaultNameBox), 0, {"FRACTAL.ASC"}},
      {"IncludeFilePresets", {"-i4", "-x100", "-w0.9", "-t1", "-m1"}, "",
       CompletedRun(kIncludePresetsReport, "[ Initializing Mesh File:   FRACTAL.INC   ]"), 0,
       {"FRACTAL.INC"}},
      {"NoSplits", {"-i0"}, "", kBanner + "[ Matrix Splits         :    0            ]" + refused, 255, {}},
      {"SixteenSplits", {"-i16"}, "", kBanner + "[ Matrix Splits         :    16           ]" + refused, 255, {}},
      {"NegativeSplitsShowUnsigned", {"-i-1"}, "",
       kBanner + "[ Matrix Splits         :    65535        ]" + refused, 255, {}},
      {"SeaLevelOneAccepted", {"-w1"}, "",
       CompletedRun(ReplaceLine(kDefaultReport, "[ Matrix Sea Level      :    0.40         ]",
                                "[ Matrix Sea Level      :    1.00         ]"),
                    kDefaultNameBox),
       0, {"FRACTAL.ASC"}},
      {"SeaLevelAboveOneRefused", {"-w1.001"}, "",
       kBanner + defaults_to_sea + "[ Matrix Sea Level      :    1.00         ]" + refused, 255, {}},
      {"ZeroVarianceRefused", {"-v0"}, "",
       kBanner + defaults_to_variance + "[ Variance Degredation  :    0.00         ]" + refused, 255, {}},
      {"ZeroXSizeRefused", {"-x0"}, "",
       kBanner + defaults_to_cube + "[ Cube Containment Size :(0   x200 x200 ) ]" + refused, 255, {}},
      {"NegativeYSizeRefusedAfterWholeLine", {"-y-5"}, "",
       kBanner + defaults_to_cube + "[ Cube Containment Size :(200 x65531x200 ) ]" + refused, 255, {}},
      {"FifteenSplitsWithoutMemory", {"-i15"}, "",
       kBanner +
           "[ Matrix Splits         :    15           ]\n"
           "[ Matrix Base           :    32768 by 32768 ]\n"
           "[ Matrix Sea Level      :    0.40         ]\n"
           "[ Matrix Snow Level     :    1.00         ]\n"
           "[ Variance Degredation  :    2.00         ]\n"
           "[ Maximum Variance      :    32768.00      ]\n"
           "[ Surface Vertices      :    1073741824     ]\n"
           "[ Surface Faces         :    2147352578     ]\n"
           "[ Cube Containment Size :(200 x200 x200 ) ]\n"
           "\n" +
           kProgressHead + kMatrixWait + " Error!\n" + "          - Insufficient Memory -\n",
       255, {}, true},
      {"OtherFileTypeWithoutName", {"-t2"}, "",
       kBanner + kDefaultReport + kProgressHead + kLandscapeDone + kElementsDone + kMeshWait +
           "\r[ Initializing Mesh File:    ERROR!!      ]\n",
       255, {}},
      {"OtherFileTypeWithName", {"-t2", "-nPLAIN.DAT"}, "",
       CompletedRun(kDefaultReport, "[ Initializing Mesh File:   PLAIN.DAT     ]"), 0, {"PLAIN.DAT"}},
      {"SlashAndBackslashOptions", {"/i8", "\\I8"}, "",
       CompletedRun(kEightSplitsReport, "[ Initializing Mesh File:   FRACTAL.ASC   ]"), 0, {"FRACTAL.ASC"}},
      {"NameOfTwelveCharacters", {"-nLANDSCAP.ASC"}, "",
       CompletedRun(kDefaultReport, "[ Initializing Mesh File:   LANDSCAP.ASC  ]"), 0, {"LANDSCAP.ASC"}},
      {"NameOfThirteenCharacters", {"-nLANDSCAPE.ASC"}, "",
       CompletedRun(kDefaultReport, "[ Initializing Mesh File: ...ANDSCAPE.ASC ]"), 0, {"LANDSCAPE.ASC"}},
      {"NoRelief", {"-v0.0000000001", "-i8"}, "", RefusedLandscape(tiny_variance_report, "No Landmass present.\n"),
       254, {}},
      {"HeightsBeyondFloatRange", {"-v1e30", "-i8"}, "",
       RefusedLandscape(huge_variance_report, "Heights out of range.\n"), 255, {}},
      {"ValueAsSeparateArgumentShowsHelp", {"-i", "8"}, "", AllHelpPages(), 0, {}},
      {"UnknownLetterShowsHelp", {"-i8", "-q"}, "", AllHelpPages(), 0, {}},
      {"LoneOptionCharacterShowsHelp", {"-"}, "", AllHelpPages(), 0, {}},
      {"DoubleDashShowsHelp", {"--i8"}, "", AllHelpPages(), 0, {}},
      {"HelpEscapeAtFirstPrompt", {"-?"}, "\x1b", HelpPagesEndedAtFirstPrompt(), 0, {}},
      {"HelpEveryKey", {"-?"}, "ab", AllHelpPages(), 0, {}},
      {"HelpEscapeAtSecondPrompt", {"-?"}, "a\x1b",
       HelpPageOne() + kHelpPrompt + kHelpErase + HelpPageTwo() + kHelpPrompt + kHelpErase, 0, {}},
  };
}

// Without this GoogleTest would describe a failing case by the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Every run in these tests is set up here, so each has a fixed seed and writes its files into its
// own temporary folder.
ProgramRun LandgenIn(const TempFolder& folder, std::vector<std::string> args, const std::string& seed) {
  ProgramRun run;
  run.path = LANDGEN_BIN;
  run.args = std::move(args);
  run.cwd = folder.path;
  run.env = {"LANDGEN_SEED=" + seed};
  return run;
}

class LandgenRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(LandgenRun, PrintsExactlyAndEndsWithItsStatus) {
  const RunCase& c = GetParam();
  TempFolder folder;
  ProgramRun run = LandgenIn(folder, c.args, "1");
  run.input = c.input;
  if (c.limit_memory) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory needs a large address space; cap its allocations instead.
    const char* options = std::getenv("ASAN_OPTIONS");
    // A variable holds one value, so options already set for the test process are carried over in
    // front of the two added here. The first makes a failed allocation return null instead of
    // ending the program, which lets it reach its own Insufficient Memory message.
    run.env.push_back(std::string("ASAN_OPTIONS=") + (options ? std::string(options) + ":" : "") +
                      "allocator_may_return_null=1:max_allocation_size_mb=1024");
#else
    // 1 GiB, a quarter of the 4 GiB that the matrix of 15 splits takes, so the allocation fails
    // whatever memory the machine has.
    run.address_space_limit = 1L << 30;
#endif
  }
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.out, c.expected_out);
  EXPECT_EQ(result.status, c.expected_status);
  // Compared as a whole set: a refused run that leaves a partial file fails here, as does a
  // completed run that leaves a second one.
  EXPECT_EQ(FilesIn(folder.path), c.files);
}

// The last argument names each test after its case; without it they would be numbered by position,
// and adding a case in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, LandgenRun, ::testing::ValuesIn(RunCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LandgenRunBoxes, EveryReportAndProgressLineIsFortyThreeCharactersWide) {
  TempFolder folder;
  const ProgramResult result = RunProgram(LandgenIn(folder, {}, "1"));
  // Stops here on failure, because the output of a broken run would only add misleading width and
  // count errors.
  ASSERT_EQ(result.status, 0);
  // Split on line ends and carriage returns: each piece that is a box is 43 wide.
  std::string piece;
  int boxes = 0;
  // The added line end closes the last piece even if the output does not end with one; if it does,
  // the extra piece is empty and is skipped.
  for (char ch : result.out + "\n") {
    // A carriage return ends a piece too, so a WAIT box and the box painted over it are measured
    // separately. Equal widths matter there: a shorter repaint would leave the tail of the old box
    // on the screen.
    if (ch == '\n' || ch == '\r') {
      if (!piece.empty() && piece[0] == '[') {
        EXPECT_EQ(piece.size(), 43u) << piece;
        ++boxes;
      }
      piece.clear();
    } else {
      piece += ch;
    }
  }
  EXPECT_EQ(boxes, 25);  // header, 9 report lines, progress header, 7 WAIT boxes and their repaints
}

TEST(LandgenSeedSetting, RefusesAnythingButAWholeNumberUpTo65535BeforePrinting) {
  // The list holds forms that common number parsers let through, such as a sign, a leading space
  // or a valid start as in "1.5" and "0x10", along with 65536, the first value past 16 bits, and
  // one too large for 64 bits.
  for (const char* value : {"", "abc", "-1", "+5", " 7", "65536", "99999999999999999999", "1.5", "0x10"}) {
    TempFolder folder;
    // With a good seed -? prints help and ends with 0, so empty output and 255 show that the seed
    // is checked before even the help is handled.
    const ProgramResult result = RunProgram(LandgenIn(folder, {"-?"}, value));
    EXPECT_EQ(result.out, "") << value;
    EXPECT_EQ(result.err, "landgen: LANDGEN_SEED must be a whole number from 0 to 65535\n") << value;
    EXPECT_EQ(result.status, 255) << value;
    EXPECT_TRUE(FilesIn(folder.path).empty()) << value;
  }
  // Both ends of the range are accepted, and so are leading zeros. One split gives a grid of 2 by
  // 2, which keeps these full runs short.
  for (const char* value : {"0", "65535", "007"}) {
    TempFolder folder;
    EXPECT_EQ(RunProgram(LandgenIn(folder, {"-i1"}, value)).status, 0) << value;
  }
}

}  // namespace
