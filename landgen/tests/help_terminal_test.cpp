// The help pages on a terminal: one key read without echo in raw mode, keys sent as several
// bytes count as one key, a lone ESC ends the pages, and the terminal's mode is put back on
// every way out, Ctrl+C included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "run_program.h"
#include "help_text_expected.h"

namespace {

struct TerminalRun {
  int status = -1;
  std::string out;
  bool mode_restored = false;
};

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Reads what the terminal shows for up to the given time, or until want() holds.
template <typename Want>
void ReadTerminal(int master, std::string& out, int milliseconds, Want want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!want() && std::chrono::steady_clock::now() < deadline) {
    struct pollfd p {master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    }
  }
}

// Runs "landgen -?" on a new terminal and presses each key once its prompt shows.
TerminalRun RunHelpOnTerminal(const std::vector<std::string>& keys) {
  TerminalRun result;
  const PseudoTerminal terminal = OpenPseudoTerminal();
  EXPECT_GE(terminal.master, 0);
  const int master = terminal.master;
  const std::string slave_name = terminal.slave_name;
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);  // our view of the mode
  struct termios before {};
  tcgetattr(slave, &before);
  before.c_lflag |= ICANON | ECHO | ISIG;
  before.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as the program wrote them
  tcsetattr(slave, TCSANOW, &before);

  TempFolder folder;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0 || chdir(folder.path.c_str()) != 0) _exit(126);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    close(master);
    setenv("LANDGEN_SEED", "1", 1);
    execl(LANDGEN_BIN, LANDGEN_BIN, "-?", static_cast<char*>(nullptr));
    _exit(127);
  }

  for (std::size_t i = 0; i < keys.size(); ++i) {
    ReadTerminal(master, result.out, 10000, [&] { return CountOf(result.out, kHelpPrompt) > i; });
    ssize_t written = write(master, keys[i].data(), keys[i].size());
    EXPECT_EQ(written, static_cast<ssize_t>(keys[i].size()));
  }
  int wstatus = 0;
  ReadTerminal(master, result.out, 10000, [&] { return waitpid(pid, &wstatus, WNOHANG) == pid; });
  ReadTerminal(master, result.out, 50, [] { return false; });
  if (kill(pid, 0) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);

  struct termios after {};
  tcgetattr(slave, &after);
  result.mode_restored = (after.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
  close(slave);
  close(master);
  return result;
}

struct TerminalCase {
  const char* name;
  std::vector<std::string> keys;
  std::string expected_out;
  int expected_status;
};

TEST(HelpPagesOnTerminal, KeysAreReadRawAndTheModeIsRestoredOnEveryWayOut) {
  const std::string two_pages = HelpPageOne() + kHelpPrompt + kHelpErase + HelpPageTwo() + kHelpPrompt;
  const TerminalCase cases[] = {
      {"ArrowThenLoneEscape", {"\x1b[A", "\x1b"}, two_pages + kHelpErase, 0},
      {"FunctionKeyThenKeypadArrow", {"\x1b[15~", "\x1bOB"}, AllHelpPages(), 0},
      {"TwoByteCharacterThenLetter", {"\xc3\xa9", "x"}, AllHelpPages(), 0},
      {"LoneEscapeAtFirstPrompt", {"\x1b"}, HelpPagesEndedAtFirstPrompt(), 0},
      {"ControlCAtSecondPrompt", {"q", "\x03"}, two_pages, 128 + SIGINT},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run = RunHelpOnTerminal(c.keys);
    EXPECT_EQ(run.out, c.expected_out);
    EXPECT_EQ(run.status, c.expected_status);
    EXPECT_TRUE(run.mode_restored);
  }
}

}  // namespace
