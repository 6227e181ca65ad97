// Fuzzes a whole landgen run (RunLandgen) on small grids. The input is four setting bytes,
// then the command line (split at NUL bytes):
//   bytes 0-1  LANDGEN_SEED (little-endian)
//   byte 2     LANDGEN_THREADS, 1 to 4
//   byte 3     bit 0: an older file already has the output's name
//              bit 1: no LANDGEN_SEED (the clock's seed, said on standard error)
//              bit 2: a file-size limit of 4 KiB + 16 KiB times bits 3-7 (0 to 31)
// Every run writes into a fresh folder of its own (a "/" in a -n name becomes "_", so no name
// leaves it); command lines that settle on more than MaxFuzzedSplits splits (bar the include
// file's forced 8) are passed over, so each run stays fast.
// Holds: the help pages come exactly when an argument is not a known option, before anything
// is printed; the status is 0, 254 or 255 and the report ends as that status says; standard
// error holds the seed line when the seed is the clock's, a line for a file fault exactly when
// the report shows one, and no control bytes but line ends; a run that succeeds leaves
// exactly its file, whole (the scene with its line counts, or an include file the map reader
// takes); a run that fails leaves no file but the older one, unchanged, and no temporary.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "fuzz_check.h"
#include "help_pages_stand_in.h"
#include "map_include.h"
#include "options.h"

namespace {

constexpr int MaxFuzzedSplits = 6;
constexpr size_t SettingBytes = 4;
const std::string OlderFileText = "an older file of this name\n";

// The folders and files of the harness, made once.
struct Harness {
  std::string root;        // a fresh folder under TMPDIR
  std::string out;         // root/out: where each run writes, emptied before it
  int here = -1;           // the folder libFuzzer runs in, returned to after each run
  int real_stderr = -1;    // the standard error of the fuzzer, for its reports
  int run_stdout = -1;     // root/stdout: what a run prints
  int run_stderr = -1;     // root/stderr: what a run says on standard error
};
Harness harness;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveHarnessFolder() { nftw(harness.root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The names in the output folder.
std::vector<std::string> ListOutput() {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(harness.out.c_str()), closedir);
  FUZZ_CHECK(dir != nullptr);
  while (const dirent* e = readdir(dir.get())) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

void EmptyOutput() {
  for (const std::string& name : ListOutput()) FUZZ_CHECK(unlink((harness.out + "/" + name).c_str()) == 0);
}

std::string ReadAll(int fd) {
  std::string text;
  char block[65536];
  ssize_t got;
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  while ((got = read(fd, block, sizeof block)) > 0) text.append(block, size_t(got));
  FUZZ_CHECK(got == 0);
  return text;
}

// The contents of a file in the output folder, or false when it cannot be read.
bool ReadOutputFile(const std::string& name, std::string& text) {
  const int fd = open((harness.out + "/" + name).c_str(), O_RDONLY);
  if (fd < 0) return false;
  text = ReadAll(fd);
  close(fd);
  return true;
}

// The seed line at the start of standard error, taken off; false when it is not there.
bool TakeSeedLine(std::string& said) {
  unsigned seed = 0, again = 1;
  int length = 0;
  if (std::sscanf(said.c_str(), "landgen: seed %u (LANDGEN_SEED=%u makes this landscape again)\n%n",
                  &seed, &again, &length) != 2 || length == 0 || seed != again || seed > 65535)
    return false;
  const std::string line = "landgen: seed " + std::to_string(seed) + " (LANDGEN_SEED=" +
                           std::to_string(seed) + " makes this landscape again)\n";
  if (said.compare(0, line.size(), line) != 0) return false;
  said.erase(0, line.size());
  return true;
}

bool HasControlBytes(const std::string& said) {
  for (char c : said)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return true;
  return false;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The scene is whole: CR LF line ends only, and its line count is that of its header.
void CheckScene(const std::string& text, const RunParameters& p) {
  const uint64_t n = uint64_t{1} << p.Iterations;
  const uint64_t vertices = n * n, faces = 2 * (n - 1) * (n - 1);
  uint64_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      FUZZ_CHECK(i > 0 && text[i - 1] == '\r');
      ++lines;
    } else if (text[i] == '\r') {
      FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
    }
  }
  FUZZ_CHECK(EndsWith(text, "\r\n"));
  FUZZ_CHECK(lines == 6 + vertices + faces * (p.Materials != 0 ? 2 : 1));
  const std::string counts = "Tri-mesh, Vertices: " + std::to_string(vertices);
  FUZZ_CHECK(text.find(counts) != std::string::npos);
}

// The report on standard output ends as the status says.
void CheckReportEnd(const std::string& report, int status) {
  if (status == 0) {
    FUZZ_CHECK(EndsWith(report, "[ Closing Mesh File     :     OK.         ]\n"));
  } else if (status == 254) {
    FUZZ_CHECK(EndsWith(report, "No Landmass present.\n"));
  } else {
    FUZZ_CHECK(status == 255);
    FUZZ_CHECK(EndsWith(report, " Invalid range!\n") ||
               EndsWith(report, "- Insufficient Memory -\n") ||
               EndsWith(report, "Heights out of range.\n") || EndsWith(report, "ERROR!!      ]\n") ||
               EndsWith(report, "ERROR!       ]\n"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orogena-fuzz-run-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
  harness.root = pattern;
  harness.out = harness.root + "/out";
  FUZZ_CHECK(mkdir(harness.out.c_str(), 0700) == 0);
  std::atexit(RemoveHarnessFolder);
  harness.here = open(".", O_RDONLY | O_DIRECTORY);
  harness.real_stderr = dup(2);
  harness.run_stdout = open((harness.root + "/stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  harness.run_stderr = open((harness.root + "/stderr").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  FUZZ_CHECK(harness.here >= 0 && harness.real_stderr >= 0);
  FUZZ_CHECK(harness.run_stdout >= 0 && harness.run_stderr >= 0);
  // Reports of the sanitizers and of failed checks go to the fuzzer's own standard error,
  // also while a run's is caught in a file.
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(harness.real_stderr)));
  FuzzReportFd = harness.real_stderr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t settings[SettingBytes] = {};
  for (size_t i = 0; i < SettingBytes && i < size; ++i) settings[i] = data[i];
  const size_t skip = size < SettingBytes ? size : SettingBytes;
  std::vector<std::string> args = SplitFuzzArguments(data + skip, size - skip);
  for (std::string& a : args)
    if (a.size() >= 2 && (a[1] == 'n' || a[1] == 'N'))
      for (size_t i = 2; i < a.size(); ++i)
        if (a[i] == '/') a[i] = '_';

  // The settled parameters, read as the run will read them.
  const std::vector<const char*> options = FuzzArgumentPointers(args);
  bool help = false;
  RunParameters p;
  try {
    p = ReadRunParameters(static_cast<int>(options.size()), options.data());
  } catch (const HelpPagesShown&) {
    help = true;
  }
  if (!help && p.Iterations > MaxFuzzedSplits && p.Iterations <= 15 && p.FileType != 1) return -1;

  EmptyOutput();
  bool older = false;
  if (!help && (settings[3] & 1) && !p.Filename.empty()) {
    const int fd = open((harness.out + "/" + p.Filename).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      older = write(fd, OlderFileText.data(), OlderFileText.size()) == ssize_t(OlderFileText.size());
      close(fd);
    }
  }
  const std::vector<std::string> before = ListOutput();

  const bool clock_seed = settings[3] & 2;
  if (clock_seed) {
    unsetenv("LANDGEN_SEED");
  } else {
    setenv("LANDGEN_SEED", std::to_string(settings[0] | settings[1] << 8).c_str(), 1);
  }
  setenv("LANDGEN_THREADS", std::to_string(1 + settings[2] % 4).c_str(), 1);
  std::vector<char*> argv{const_cast<char*>("landgen")};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The run, in the output folder, its standard output and error caught in files.
  FUZZ_CHECK(ftruncate(harness.run_stdout, 0) == 0 && ftruncate(harness.run_stderr, 0) == 0);
  FUZZ_CHECK(lseek(harness.run_stdout, 0, SEEK_SET) == 0 && lseek(harness.run_stderr, 0, SEEK_SET) == 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_stdout = dup(1);
  FUZZ_CHECK(saved_stdout >= 0);
  FUZZ_CHECK(dup2(harness.run_stdout, 1) == 1 && dup2(harness.run_stderr, 2) == 2);
  FUZZ_CHECK(chdir(harness.out.c_str()) == 0);
  // The limit holds for every file of the process, the fuzzer's own log too: it is lifted
  // before any check can report.
  struct rlimit no_limit, limit;
  FUZZ_CHECK(getrlimit(RLIMIT_FSIZE, &no_limit) == 0);
  limit = no_limit;
  limit.rlim_cur = rlim_t{4096} + rlim_t{16384} * (settings[3] >> 3);
  const bool limited = settings[3] & 4;
  if (limited) FUZZ_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
  int status = -1;
  bool help_shown = false;
  try {
    status = RunLandgen(static_cast<int>(argv.size() - 1), argv.data());
  } catch (const HelpPagesShown&) {
    help_shown = true;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (limited) FUZZ_CHECK(setrlimit(RLIMIT_FSIZE, &no_limit) == 0);
  FUZZ_CHECK(fchdir(harness.here) == 0);
  FUZZ_CHECK(dup2(saved_stdout, 1) == 1 && dup2(harness.real_stderr, 2) == 2);
  close(saved_stdout);
  const std::string report = ReadAll(harness.run_stdout);
  std::string said = ReadAll(harness.run_stderr);
  const std::vector<std::string> after = ListOutput();

  FUZZ_CHECK(help_shown == help);
  if (help) {
    FUZZ_CHECK(report.empty() && said.empty() && after.empty());
    return 0;
  }
  CheckReportEnd(report, status);
  FUZZ_CHECK(!HasControlBytes(said));
  if (clock_seed) FUZZ_CHECK(TakeSeedLine(said));
  if (status != 0) {
    // Nothing made, nothing lost: only the older file is left, as it was.
    FUZZ_CHECK(after == before);
    std::string text;
    if (older) FUZZ_CHECK(ReadOutputFile(p.Filename, text) && text == OlderFileText);
    // Standard error speaks exactly of the file faults.
    const bool file_fault = EndsWith(report, "ERROR!!      ]\n") || EndsWith(report, "ERROR!       ]\n");
    FUZZ_CHECK(file_fault == (said.rfind("landgen: ", 0) == 0));
    return 0;
  }
  FUZZ_CHECK(said.empty());
  FUZZ_CHECK(after.size() == 1 && after[0] == p.Filename);
  std::string text;
  FUZZ_CHECK(ReadOutputFile(p.Filename, text));
  if (p.FileType == 0) {
    CheckScene(text, p);
  } else if (p.FileType == 1) {
    std::unique_ptr<uint8_t[]> map(new uint8_t[MapIncludeValues]);
    MapIncludeFault fault;
    FUZZ_CHECK(ParseMapInclude(text, map.get(), fault));
    FUZZ_CHECK(EndsWith(text, "\r\n\t\t"));
  } else {
    FUZZ_CHECK(text.empty());
  }
  return 0;
}
