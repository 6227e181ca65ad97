// The file name in the Initializing Mesh File box: on a terminal each control byte (and
// each byte that is not part of well-formed UTF-8) of the part shown is one '?', so the box
// keeps its width and the name cannot send escape sequences; readable UTF-8 stays; to a
// pipe the bytes go as given, so a log stays exact.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "run_program.h"
#include "terminal_text.h"

namespace {

struct TerminalRun {
  int status = -1;
  std::string shown;  // every byte the terminal received
};

// Runs "landgen -i2 -nNAME" with standard output on a new terminal.
TerminalRun RunOnTerminal(const TempFolder& folder, const std::string& name) {
  TerminalRun result;
  const PseudoTerminal terminal = OpenPseudoTerminal();
  EXPECT_GE(terminal.master, 0);
  const int slave = open(terminal.slave_name.c_str(), O_RDWR | O_NOCTTY);
  struct termios mode {};
  tcgetattr(slave, &mode);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as the program wrote them
  tcsetattr(slave, TCSANOW, &mode);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(terminal.slave_name.c_str(), O_RDWR);
    const int err = open("/dev/null", O_WRONLY);
    if (tty < 0 || err < 0 || chdir(folder.path.c_str()) != 0) _exit(126);
    dup2(tty, 1);
    dup2(err, 2);
    setenv("LANDGEN_SEED", "1", 1);
    const std::string option = "-n" + name;
    execl(LANDGEN_BIN, LANDGEN_BIN, "-i2", option.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd p {terminal.master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(terminal.master, buffer, sizeof buffer);
      if (n > 0) result.shown.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (ended) break;  // ended, and nothing more to read
    ended = waitpid(pid, &wstatus, WNOHANG) == pid;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  close(slave);
  close(terminal.master);
  return result;
}

std::string Box(const std::string& field) { return "\r[ Initializing Mesh File:" + field + "]\n"; }

TEST(NameBox, ControlBytesOfTheShownNameAreQuestionMarksOnATerminalOnly) {
  struct Case {
    const char* what;
    std::string name;
    std::string on_terminal;  // the box's field
  };
  const Case cases[] = {
      {"plain", "FRACTAL.ASC", "   FRACTAL.ASC   "},
      {"an escape sequence in a short name", "a\x1b[2J.ASC", "   a?[2J.ASC     "},
      {"only the last 12 bytes are shown", "x\x1b]0;PWNED\a\x1b[2J.ASC", " ...NED??[2J.ASC "},
      {"CSI written as UTF-8", "\xc2\x9b" "2J.ASC", "   ??2J.ASC      "},
      {"readable UTF-8 stays", "\xc5\x9bnieg.ASC", "   \xc5\x9bnieg.ASC    "},
      {"a character cut by the last 12 bytes", "\xc5\x9bnieg.ASC.AS", " ...?nieg.ASC.AS "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const TerminalRun run = RunOnTerminal(folder, c.name);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.shown.find(Box(c.on_terminal)), std::string::npos) << EscapeControlBytes(run.shown);
    EXPECT_TRUE(FileExists(folder.File(c.name)));

    // To a pipe, the name's bytes as given.
    TempFolder piped;
    ProgramRun to_pipe;
    to_pipe.path = LANDGEN_BIN;
    to_pipe.args = {"-i2", "-n" + c.name};
    to_pipe.env = {"LANDGEN_SEED=1"};
    to_pipe.cwd = piped.path;
    const ProgramResult r = RunProgram(to_pipe);
    EXPECT_EQ(r.status, 0);
    const std::string last = c.name.size() > 12 ? " ..." + c.name.substr(c.name.size() - 12) + " "
                                                : "   " + c.name + std::string(12 - c.name.size(), ' ') + "  ";
    EXPECT_NE(r.out.find(Box(last)), std::string::npos);
  }
}

}  // namespace
