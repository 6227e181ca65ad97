// Runs a program of ours as a child process, for the end-to-end tests.
#pragma once

#include <set>
#include <string>
#include <vector>

struct ProgramRun {
  std::string path;                     // the program to run
  std::vector<std::string> args;        // arguments after the program name
  std::vector<std::string> env;         // NAME=VALUE added to (or replacing in) this process's environment
  std::vector<std::string> unset_env;   // names removed from the environment
  std::string cwd;                      // working folder; empty keeps ours
  std::string input;                    // bytes fed to standard input (then end of input)
  bool input_is_null = true;            // when input is empty: standard input is /dev/null
  long address_space_limit = 0;         // RLIMIT_AS in bytes, 0 for none
  int timeout_seconds = 120;            // killed after this long
};

struct ProgramResult {
  int status = -1;        // exit status 0..255, or 128 + signal number when killed by a signal
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
};

ProgramResult RunProgram(const ProgramRun& run);

// A fresh empty folder under the system's temporary folder, removed with everything in it
// when the object goes away.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
};

std::string ReadWholeFile(const std::string& path);
// Creates or replaces path with exactly these bytes.
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// The names of the entries of a folder (no "." or "..").
std::set<std::string> FilesIn(const std::string& folder);

// A new pseudo-terminal: `master` reads what a program on it shows (-1 when none can be
// had), `slave_name` is the terminal a program opens.
struct PseudoTerminal {
  int master = -1;
  std::string slave_name;
};
PseudoTerminal OpenPseudoTerminal();
