// landview in a real window, on a virtual X screen (Xvfb): it shows the terrain and moves
// with the keys held, lets go of them when it loses focus, and ends with status 0 on Escape,
// on a close from the window manager, when its window is destroyed, and on SIGINT and SIGTERM.
// Without a display it says so on one line and ends with status 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "x_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A child process left running while the test works on it.
struct Child {
  pid_t pid = -1;
  std::optional<int> status;  // once it has ended: exit status, or 128 + signal
};

Child StartChild(const std::vector<std::string>& command, const std::vector<std::string>& set_env,
                 const std::vector<std::string>& unset_env, const std::string& out_file,
                 const std::string& err_file, int pass_fd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string name = std::string(*e).substr(0, std::string(*e).find('='));
    bool drop = false;
    for (const auto& u : unset_env) drop |= u == name;
    for (const auto& s : set_env) drop |= s.substr(0, s.find('=')) == name;
    if (!drop) env.emplace_back(*e);
  }
  env.insert(env.end(), set_env.begin(), set_env.end());
  std::vector<char*> argv, envp;
  std::vector<std::string> args = command;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd)
      if (fd != pass_fd) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

// Waits up to `limit` for the child to end; true when it has.
bool WaitForEnd(Child& child, Clock::duration limit) {
  Clock::time_point deadline = Clock::now() + limit;
  while (!child.status) {
    int wstatus = 0;
    if (waitpid(child.pid, &wstatus, WNOHANG) == child.pid)
      child.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    else if (Clock::now() > deadline)
      return false;
    else
      std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

void StopChild(Child& child) {
  if (child.pid <= 0 || child.status) return;
  kill(child.pid, SIGKILL);
  WaitForEnd(child, std::chrono::seconds(5));
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
};

uint32_t BigEndian32(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
         uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}

int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

// An xwd dump of a 24-bit TrueColor window (the header is big-endian, the pixels in the
// byte order the header names).
Picture ParseXwd(const std::string& d) {
  Picture p;
  if (d.size() < 100) return p;
  uint32_t header_size = BigEndian32(d, 0), width = BigEndian32(d, 16), height = BigEndian32(d, 20);
  uint32_t byte_order = BigEndian32(d, 28), bits_per_pixel = BigEndian32(d, 44);
  uint32_t bytes_per_line = BigEndian32(d, 48);
  uint32_t masks[3] = {BigEndian32(d, 56), BigEndian32(d, 60), BigEndian32(d, 64)};
  uint32_t colours = BigEndian32(d, 76);
  size_t pixels = size_t(header_size) + size_t(colours) * 12;
  if (bits_per_pixel != 32 || d.size() < pixels + size_t(bytes_per_line) * height) return p;
  p.width = int(width);
  p.height = int(height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      size_t at = pixels + size_t(y) * bytes_per_line + size_t(x) * 4;
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        uint32_t byte = uint8_t(d[at + i]);
        v |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
      }
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) rgb = rgb << 8 | ((v & masks[c]) >> MaskShift(masks[c]) & 0xFF);
      p.rgb.push_back(rgb);
    }
  return p;
}

// Terrain: many lit pixels, water blue (3, 0, 46 on the DAC) and pure greens among them.
struct Colours {
  long lit = 0, water = 0, green = 0;
};

Colours CountColours(const Picture& p) {
  Colours n;
  for (uint32_t c : p.rgb) {
    n.lit += c != 0;
    n.water += c == 0x0C00BA;
    n.green += (c & 0xFF00FF) == 0 && (c & 0x00FF00) != 0;
  }
  return n;
}

bool ShowsTerrain(const Colours& n) { return n.lit >= 3000 && n.water >= 200 && n.green >= 200; }

class LandviewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_path_ = FindTool("Xvfb");
    xdotool_path_ = FindTool("xdotool");
    xwd_path_ = FindTool("xwd");
    if (xvfb_path_.empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh adds it): window test skipped";
    ASSERT_FALSE(xdotool_path_.empty()) << "xdotool is missing";
    ASSERT_FALSE(xwd_path_.empty()) << "xwd (x11-apps) is missing";
    // Xvfb picks a free display number and writes it to the pipe once it takes clients.
    // -noreset: without it the server resets whenever its last client leaves, refusing
    // anyone who connects at that moment.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = StartChild({xvfb_path_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", "-noreset"},
                       {}, {}, "/dev/null", folder_.File("xvfb.err"), fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << ReadWholeFile(folder_.File("xvfb.err"));
    display_ = ":" + number;
  }

  void TearDown() override {
    StopChild(landview_);
    if (xvfb_.pid > 0 && !xvfb_.status) {
      kill(xvfb_.pid, SIGTERM);
      if (!WaitForEnd(xvfb_, std::chrono::seconds(5))) StopChild(xvfb_);
    }
  }

  // The program built with LANDVIEW_MAP, or with the shipped map for a test that looks at
  // the terrain.
  void StartLandview(const char* program = LANDVIEW_BIN) {
    landview_ = StartChild({program}, {"DISPLAY=" + display_, "LANDVIEW_STATS=1"},
                           {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, folder_.File("out"), folder_.File("err"));
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      ProgramResult r = Tool(xdotool_path_, {"search", "--name", "^landview$"});
      if (r.status == 0 && !r.out.empty()) {
        window_ = r.out.substr(0, r.out.find('\n'));
        return;
      }
      ASSERT_FALSE(WaitForEnd(landview_, milliseconds(100)))
          << "landview ended: " << Err() << "Xvfb on " << display_ << ": " << ReadWholeFile(folder_.File("xvfb.err"));
    }
    FAIL() << "no landview window appeared";
  }

  ProgramResult Tool(const std::string& path, const std::vector<std::string>& args) {
    ProgramRun run;
    run.path = path;
    run.args = args;
    run.env = {"DISPLAY=" + display_};
    run.timeout_seconds = 20;
    return RunProgram(run);
  }

  void Xdotool(const std::vector<std::string>& args) {
    ProgramResult r = Tool(xdotool_path_, args);
    ASSERT_EQ(r.status, 0) << "xdotool " << args[0] << ": " << r.err;
  }

  Picture Screenshot() {
    std::string file = folder_.File("shot.xwd");
    ProgramResult r = Tool(xwd_path_, {"-silent", "-id", window_, "-out", file});
    EXPECT_EQ(r.status, 0) << r.err;
    return ParseXwd(ReadWholeFile(file));
  }

  // Ended within a second, status 0, and said how many passes it made at what rate: no
  // more than the 70 Hz display allows.
  void ExpectCleanEnd() {
    ASSERT_TRUE(WaitForEnd(landview_, std::chrono::seconds(1))) << "still running a second later";
    EXPECT_EQ(*landview_.status, 0) << Err();
    EXPECT_EQ(ReadWholeFile(folder_.File("out")), "-=[    Initializing Land Mesh    ]=-\n");
    std::string err = Err();
    long passes = 0;
    double seconds = 0, rate = 0;
    char line[160];
    ASSERT_EQ(std::sscanf(err.c_str(), "landview: %ld passes in %lf s, %lf per second", &passes, &seconds, &rate), 3)
        << err;
    std::snprintf(line, sizeof line, "landview: %ld passes in %.2f s, %.1f per second\n", passes, seconds, rate);
    EXPECT_EQ(err, line);  // one line, two decimals and one
    EXPECT_GT(passes, 0);
    EXPECT_LE(rate, 72.0);
  }

  std::string Err() { return ReadWholeFile(folder_.File("err")); }

  TempFolder folder_;
  std::string xvfb_path_, xdotool_path_, xwd_path_;
  std::string display_, window_;
  Child xvfb_, landview_;
};

TEST_F(LandviewWindow, ShowsTerrainMovesWithKeysLetsGoOnFocusLossEndsOnEscape) {
  StartLandview(LANDVIEW_SHIPPED_MAP_BIN);
  Xdotool({"windowfocus", "--sync", window_});
  // A short turn to the right, so that Up then slides along the north edge into the map
  // rather than into the corner, and Up and Space held: flying with the water rising.
  // Screenshots some frames apart until two in a row show terrain and differ (the start
  // view alone may be open sea or land above any water).
  Xdotool({"keydown", "Right", "sleep", "0.1", "keyup", "Right", "keydown", "Up", "keydown", "space"});
  std::optional<Picture> previous;
  Colours most{};
  bool found = false;
  for (Clock::time_point end = Clock::now() + std::chrono::seconds(6); !found && Clock::now() < end;) {
    std::this_thread::sleep_for(milliseconds(50));
    Picture shot = Screenshot();
    Colours n = CountColours(shot);
    most = {std::max(most.lit, n.lit), std::max(most.water, n.water), std::max(most.green, n.green)};
    if (!ShowsTerrain(n)) {
      previous.reset();
      continue;
    }
    found = previous && previous->rgb != shot.rgb;
    previous = std::move(shot);
  }
  ASSERT_TRUE(found) << "no two screenshots in a row showed changing terrain; most lit " << most.lit << ", water "
                     << most.water << ", green " << most.green;

  // Focus elsewhere with the keys still down: the viewer sees them released and stops.
  FocusThief* thief = TakeFocusAway(display_);
  ASSERT_NE(thief, nullptr);
  std::this_thread::sleep_for(milliseconds(300));
  Picture c = Screenshot();
  std::this_thread::sleep_for(milliseconds(150));
  Picture d = Screenshot();
  EXPECT_GE(CountColours(c).lit, 3000);
  EXPECT_EQ(c.rgb, d.rgb) << "the picture still changes after the focus went away";

  Xdotool({"keyup", "Up", "keyup", "space"});
  Close(thief);
  Xdotool({"windowfocus", "--sync", window_});
  Xdotool({"key", "Escape"});
  ExpectCleanEnd();
}

enum class Ending { CloseMessage, WindowDestroyed, Interrupt, Terminate };

class LandviewWindowEnding : public LandviewWindow, public ::testing::WithParamInterface<Ending> {};

TEST_P(LandviewWindowEnding, EndsAsOnEscapeWithStatusZero) {
  StartLandview();
  std::this_thread::sleep_for(milliseconds(300));  // flying
  switch (GetParam()) {
    case Ending::CloseMessage:
      ASSERT_TRUE(SendCloseMessage(display_, std::stoul(window_)));
      break;
    case Ending::WindowDestroyed:
      Xdotool({"windowclose", window_});
      break;
    case Ending::Interrupt:
      kill(landview_.pid, SIGINT);
      break;
    case Ending::Terminate:
      kill(landview_.pid, SIGTERM);
      break;
  }
  ExpectCleanEnd();
}

const char* const EndingNames[] = {"CloseMessage", "WindowDestroyed", "Sigint", "Sigterm"};

std::string EndingName(const ::testing::TestParamInfo<Ending>& info) { return EndingNames[int(info.param)]; }

void PrintTo(Ending ending, std::ostream* out) { *out << EndingNames[int(ending)]; }

INSTANTIATE_TEST_SUITE_P(Ways, LandviewWindowEnding,
                         ::testing::Values(Ending::CloseMessage, Ending::WindowDestroyed, Ending::Interrupt,
                                           Ending::Terminate),
                         EndingName);

TEST(LandviewNoDisplay, SaysSoOnOneLineAndEndsWithStatusOne) {
  ProgramRun run;
  run.path = LANDVIEW_BIN;
  run.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  run.timeout_seconds = 20;
  ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("landview: no display", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("landview-capture"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
}

}  // namespace
