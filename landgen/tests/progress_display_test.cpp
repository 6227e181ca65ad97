// The progress display of a long write, on a real pseudo-terminal: the file goes into a
// pipe that the test reads slowly at first, so the Writing Vertices step lasts well over a
// second. What the terminal shows is replayed on a small model of a terminal line (printable
// bytes, carriage return, backspace, line end) to check that the display stands after the
// WAIT box, is erased before the box is repainted, and that the screen ends exactly as
// without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Where the program's standard output and standard error go.
enum class Streams { BothOnTerminal, OnlyErrorOnTerminal, OnlyOutputOnTerminal };

struct TerminalRun {
  int status = -1;
  std::string shown;  // every byte the terminal received
  std::string out;    // standard output, when it was not the terminal
  std::string err;    // standard error, when it was not the terminal
};

TerminalRun RunWritingSlowly(Streams streams, int columns) {
  TerminalRun result;
  const PseudoTerminal terminal = OpenPseudoTerminal();
  EXPECT_GE(terminal.master, 0);
  const int master = terminal.master;
  const std::string slave_name = terminal.slave_name;
  TempFolder folder;
  int file_pipe[2];
  EXPECT_EQ(pipe(file_pipe), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(slave, TIOCSWINSZ, &size);
    const int out = open(folder.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(folder.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(streams == Streams::OnlyErrorOnTerminal ? out : slave, 1);
    dup2(streams == Streams::OnlyOutputOnTerminal ? err : slave, 2);
    dup2(file_pipe[1], 3);
    close(file_pipe[0]);
    setenv("LANDGEN_SEED", "1", 1);
    setenv("LANDGEN_THREADS", "2", 1);
    execl(LANDGEN_BIN, LANDGEN_BIN, "-i8", "-n/dev/fd/3", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(file_pipe[1]);
  // The file is read 16 KiB every 50 ms for 2.5 seconds, then as fast as it comes.
  const auto start = std::chrono::steady_clock::now();
  bool file_open = true;
  int wstatus = 0;
  bool ended = false;
  while (file_open || !ended) {
    const bool slow = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500);
    struct pollfd p[2] = {{master, POLLIN, 0}, {file_open ? file_pipe[0] : -1, POLLIN, 0}};
    poll(p, 2, 50);
    char buffer[65536];
    if (p[0].revents & POLLIN) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) result.shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (file_open && (p[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(file_pipe[0], buffer, slow ? 16384 : sizeof buffer);
      if (n <= 0) file_open = false;
      if (slow) usleep(50000);
    }
    if (!ended && waitpid(pid, &wstatus, WNOHANG) == pid) ended = true;
  }
  // What the terminal still holds.
  for (;;) {
    struct pollfd p {master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    result.shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(file_pipe[0]);
  close(master);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = ReadWholeFile(folder.File("out"));
  result.err = ReadWholeFile(folder.File("err"));
  return result;
}

std::string TrimRight(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A terminal reduced to what the program sends: the screen's lines, and the cursor's line
// as it stood at every carriage return and backspace.
struct Screen {
  std::vector<std::string> lines{""};
  std::size_t row = 0, column = 0;
  std::vector<std::string> at_returns;     // the line (right-trimmed) at each carriage return
  std::vector<std::string> at_backspaces;  // the line at each backspace
  std::size_t least_column_drawn_after_backspace = 1000;
  bool after_backspace = false;

  void Feed(const std::string& bytes) {
    for (const char c : bytes) {
      if (c == '\r') {
        at_returns.push_back(TrimRight(lines[row]));
        column = 0;
        after_backspace = false;
      } else if (c == '\n') {  // a line end as the terminal shows it (CR LF)
        if (++row == lines.size()) lines.emplace_back();
        column = 0;
        after_backspace = false;
      } else if (c == '\b') {
        at_backspaces.push_back(lines[row]);
        if (column > 0) --column;
        after_backspace = true;
      } else {
        std::string& line = lines[row];
        if (line.size() <= column) line.resize(column + 1, ' ');
        line[column] = c;
        if (after_backspace && column < least_column_drawn_after_backspace)
          least_column_drawn_after_backspace = column;
        ++column;
      }
    }
  }
  std::vector<std::string> Trimmed() const {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(TrimRight(line));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
};

// The console text of the same run without any terminal.
std::string PlainReport() {
  ProgramRun run;
  run.path = "/bin/sh";
  run.args = {"-c", "exec \"$0\" -i8 -n/dev/fd/3 3>/dev/null", LANDGEN_BIN};
  run.env = {"LANDGEN_SEED=1", "LANDGEN_THREADS=2"};
  const ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  return r.out;
}

bool ShowsProgress(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.find("MB/s") != std::string::npos) return true;
  return false;
}

const std::string VertexWaitBox = "[ Writing Vertices      :    WAIT.        ]";

TEST(ProgressDisplay, StandsAfterTheWaitBoxAndIsErasedBeforeTheRepaint) {
  const std::string plain = PlainReport();
  const TerminalRun r = RunWritingSlowly(Streams::BothOnTerminal, 80);
  ASSERT_EQ(r.status, 0);
  Screen screen;
  screen.Feed(r.shown);
  Screen expected;
  expected.Feed(plain);
  // The screen ends exactly as it would without the display.
  EXPECT_EQ(screen.Trimmed(), expected.Trimmed());
  // It was shown, right after the WAIT box and never left of column 43.
  ASSERT_TRUE(ShowsProgress(screen.at_backspaces)) << r.shown;
  for (const std::string& line : screen.at_backspaces) {
    EXPECT_EQ(line.substr(0, 43), VertexWaitBox) << line;
    EXPECT_LE(line.size(), 79u) << "the last column stays free: " << line;
  }
  EXPECT_GE(screen.least_column_drawn_after_backspace, 43u);
  // Whenever a box is repainted, nothing stands after it: the display drew and erased only
  // its own columns.
  for (const std::string& line : screen.at_returns) {
    if (!line.empty() && line[0] == '[') {
      EXPECT_EQ(line.size(), 43u) << line;
    }
  }
}

TEST(ProgressDisplay, OnItsOwnTerminalItIsErasedWhole) {
  const std::string plain = PlainReport();
  const TerminalRun r = RunWritingSlowly(Streams::OnlyErrorOnTerminal, 80);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain);  // standard output gets nothing of it
  Screen screen;
  screen.Feed(r.shown);
  EXPECT_TRUE(ShowsProgress(screen.at_backspaces)) << r.shown;
  EXPECT_TRUE(screen.Trimmed().empty()) << r.shown;
}

TEST(ProgressDisplay, NoneWhereItCannotBeShownCleanly) {
  const std::string plain = PlainReport();
  // Standard error not a terminal: nothing goes to it.
  const TerminalRun to_file = RunWritingSlowly(Streams::OnlyOutputOnTerminal, 80);
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.err, "");
  // A shared terminal too narrow for the display after the box: none is drawn.
  const TerminalRun narrow = RunWritingSlowly(Streams::BothOnTerminal, 60);
  EXPECT_EQ(narrow.status, 0);
  EXPECT_EQ(narrow.shown.find('\b'), std::string::npos);
  EXPECT_EQ(narrow.shown.find("MB/s"), std::string::npos);
  Screen screen;
  screen.Feed(narrow.shown);
  Screen expected;
  expected.Feed(plain);
  EXPECT_EQ(screen.Trimmed(), expected.Trimmed());
}

}  // namespace
