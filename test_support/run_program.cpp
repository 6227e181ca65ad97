/*
 * Runs a program to completion as a child process and gathers its exit status and output, with
 * helpers for the files, folders and terminals around such a run. RunProgram passes standard
 * input, output and error through temporary files rather than pipes, so the child never blocks on
 * a full pipe while the parent only waits. The files are read back once the child has been reaped,
 * then unlinked.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// Inherited entries named in run.env or run.unset_env are dropped, then run.env is appended whole.
// With A=0 inherited and A=1 in run.env, only A=1 remains; a name in both lists is still set.
std::vector<std::string> BuildEnvironment(const ProgramRun& run) {
  std::vector<std::string> env;
  auto replaced = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    for (const auto& u : run.unset_env)
      if (u == name) return true;
    for (const auto& e : run.env)
      if (e.substr(0, e.find('=')) == name) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env.emplace_back(*e);
  for (const auto& e : run.env) env.push_back(e);
  return env;
}

// mkstemp fills in the X's in place and creates the file, which stays behind empty to reserve the
// name; the caller must unlink it.
std::string MakeTempName(const char* stem) {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + stem + "-XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return tmpl;
}

}  // namespace

ProgramResult RunProgram(const ProgramRun& run) {
  std::string out_name = MakeTempName("orogena-out");
  std::string err_name = MakeTempName("orogena-err");
  std::string in_name;
  if (!run.input.empty()) {
    in_name = MakeTempName("orogena-in");
    std::ofstream(in_name, std::ios::binary) << run.input;
  }

  std::vector<std::string> argv_text{run.path};
  argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
  // These pointers aim into argv_text, which must not change or go away before execve.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = BuildEnvironment(run);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leads its own process group, so the timeout's kill(-pid) also reaches processes it
    // started that stayed in the group.
    setpgid(0, 0);
    int in = open(in_name.empty() ? "/dev/null" : in_name.c_str(), O_RDONLY);
    int out = open(out_name.c_str(), O_WRONLY | O_TRUNC);
    int err = open(err_name.c_str(), O_WRONLY | O_TRUNC);
    // Setup failures come back as ordinary exit statuses: 125 for the files, 126 for the folder,
    // 127 for execve.
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    if (run.address_space_limit > 0) {
      struct rlimit lim{static_cast<rlim_t>(run.address_space_limit),
                        static_cast<rlim_t>(run.address_space_limit)};
      setrlimit(RLIMIT_AS, &lim);
    }
    // This runs after chdir, so a relative run.path is resolved against run.cwd.
    execve(run.path.c_str(), argv.data(), envp.data());
    _exit(127);
  }

  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  // Polls because waitpid takes no timeout. After a kill, the blocking waitpid reaps the child,
  // normally giving status 128 + 9 = 137.
  for (;;) {
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  ProgramResult result;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  result.out = ReadWholeFile(out_name);
  result.err = ReadWholeFile(err_name);
  unlink(out_name.c_str());
  unlink(err_name.c_str());
  if (!in_name.empty()) unlink(in_name.c_str());
  return result;
}

TempFolder::TempFolder() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/orogena-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

// A file that cannot be opened yields an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Follows symbolic links, so a dangling link counts as absent; folders count as present.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

PseudoTerminal OpenPseudoTerminal() {
  PseudoTerminal terminal;
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. On success the
  // caller owns the descriptor and must close it.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return terminal;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    close(master);
    return terminal;
  }
  terminal.master = master;
  terminal.slave_name = ptsname(master);
  return terminal;
}
