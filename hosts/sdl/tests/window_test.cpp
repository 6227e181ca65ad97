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

#include <png.h>

#include <filesystem>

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
                 const std::string& err_file, int pass_fd = -1, const std::string& cwd = "") {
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
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(125);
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

// The hint to turn first, in the title and on standard error as the flight starts.
const std::string Dot = "\u00b7";
const std::string TurnFirst = "turn with Left or Right first: you start facing the map's edge";
const std::string TurnFirstLine = "landview: " + TurnFirst + "\n";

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
    StopChild(window_manager_);
    if (xvfb_.pid > 0 && !xvfb_.status) {
      kill(xvfb_.pid, SIGTERM);
      if (!WaitForEnd(xvfb_, std::chrono::seconds(5))) StopChild(xvfb_);
    }
  }

  // The program built with LANDVIEW_MAP, or with the shipped map for a test that looks at
  // the terrain; args after it; name what the window's title starts with, before the keys
  // or the hint. It runs in the folder work/ (where screenshots go).
  void StartLandview(const char* program = LANDVIEW_BIN, const std::vector<std::string>& args = {},
                     const std::string& name = "landview") {
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    std::filesystem::create_directories(folder_.File("work"));
    landview_ = StartChild(command, {"DISPLAY=" + display_, "LANDVIEW_STATS=1"},
                           {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, folder_.File("out"), folder_.File("err"), -1,
                           folder_.File("work"));
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      // (search reads the title through the C locale, where the dot is not a character)
      ProgramResult r = Tool(xdotool_path_, {"search", "--name", "^" + name + " "});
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
    ASSERT_EQ(err.rfind(TurnFirstLine, 0), 0u) << err;
    err.erase(0, TurnFirstLine.size());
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

  // A window manager, as on a desktop: fullscreen is its work. Skips when none is installed.
  void StartWindowManager() {
    std::string evilwm = FindTool("evilwm");
    if (evilwm.empty()) GTEST_SKIP() << "evilwm is not installed (scripts/install-deps.sh adds it): fullscreen test skipped";
    window_manager_ = StartChild({evilwm, "-fn", "fixed", "-bw", "0"}, {"DISPLAY=" + display_}, {}, "/dev/null",
                                 folder_.File("wm.err"));
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!WindowManagerRunning(display_)) {
      ASSERT_FALSE(WaitForEnd(window_manager_, milliseconds(50))) << "evilwm ended: " << ReadWholeFile(folder_.File("wm.err"));
      ASSERT_LT(Clock::now(), deadline) << "evilwm did not take the screen";
    }
  }

  // Waits until the window has the size given; false after 5 seconds.
  bool WaitForSize(int width, int height) {
    int w = 0, h = 0;
    for (Clock::time_point end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
      if (WindowSize(display_, std::stoul(window_), w, h) && w == width && h == height) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    ADD_FAILURE() << "window " << w << " x " << h << ", not " << width << " x " << height;
    return false;
  }

  std::string Err() { return ReadWholeFile(folder_.File("err")); }

  TempFolder folder_;
  std::string xvfb_path_, xdotool_path_, xwd_path_;
  std::string display_, window_;
  Child xvfb_, landview_, window_manager_;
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

// The recorder's frame after a few passes of no keys (the view then stands still) as the
// 1280 x 960 RGB a screenshot shows it: row r from source row r * 200 / 960, column c
// from c / 4, each 6-bit component v as v * 4 + v / 16.
std::vector<uint8_t> RecordedScreenshot(const std::vector<std::string>& map_args, const TempFolder& dir) {
  ProgramRun run;
  run.path = LANDVIEW_CAPTURE_BIN;
  run.args = {"--keys", "4:none", "--out", dir.File("frames"), "--raw"};
  run.args.insert(run.args.end(), map_args.begin(), map_args.end());
  ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string frame = ReadWholeFile(dir.File("frames/frame-0004.raw"));
  std::string palette = ReadWholeFile(dir.File("frames/palette.raw"));
  if (frame.size() != 64000 || palette.size() != 768) return {};
  std::vector<uint8_t> rgb(1280 * 960 * 3);
  for (int row = 0; row < 960; ++row)
    for (int column = 0; column < 1280; ++column)
      for (int c = 0; c < 3; ++c) {
        uint8_t index = uint8_t(frame[(row * 200 / 960) * 320 + column / 4]);
        uint8_t v = uint8_t(palette[index * 3 + c]) & 0x3F;
        rgb[(row * 1280 + column) * 3 + c] = uint8_t(v * 4 + v / 16);
      }
  return rgb;
}

std::vector<uint8_t> ReadPng(const std::string& path, unsigned& width, unsigned& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return rgb;
}

// A map other than the built-in one: landgen's include file for seed 42.
std::string MakeMap(const TempFolder& dir) {
  ProgramRun run;
  run.path = LANDGEN_BIN;
  run.args = {"-t1", "-n" + dir.File("MAP.INC")};
  run.env = {"LANDGEN_SEED=42"};
  ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.File("MAP.INC");
}

// landview MAP.INC flies that map: its screenshots are the recorder's frame of the same map,
// 4:3 at 1280 x 960, under names that skip a file already there.
TEST_F(LandviewWindow, MapFromTheCommandLineAndF12Screenshots) {
  TempFolder maps;
  std::string map = MakeMap(maps);
  const std::vector<uint8_t> expected = RecordedScreenshot({"--map", map}, maps);
  ASSERT_FALSE(expected.empty());
  TempFolder built_in;
  ASSERT_NE(RecordedScreenshot({}, built_in), expected) << "the map chosen is no different from the one built in";

  std::filesystem::create_directories(folder_.File("work"));
  std::FILE* f = std::fopen(folder_.File("work/landview-0002.png").c_str(), "wb");
  std::fputs("not ours", f);
  std::fclose(f);
  StartLandview(LANDVIEW_BIN, {map}, "landview: MAP.INC");
  std::this_thread::sleep_for(milliseconds(300));  // past the first passes: the view stands still
  Xdotool({"windowfocus", "--sync", window_});
  Xdotool({"key", "F12"});
  Xdotool({"key", "F12"});
  const std::string first = folder_.File("work/landview-0001.png"), second = folder_.File("work/landview-0003.png");
  for (Clock::time_point end = Clock::now() + std::chrono::seconds(10);
       !FileExists(second) && Clock::now() < end;)
    std::this_thread::sleep_for(milliseconds(20));
  for (const std::string& shot : {first, second}) {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb = ReadPng(shot, width, height);
    ASSERT_EQ(width, 1280u) << shot;
    ASSERT_EQ(height, 960u) << shot;
    EXPECT_TRUE(rgb == expected) << shot << " is not the recorder's frame of the map";
  }
  EXPECT_EQ(ReadWholeFile(folder_.File("work/landview-0002.png")), "not ours");
  EXPECT_EQ(Err(), TurnFirstLine + "landview: screenshot landview-0001.png\nlandview: screenshot landview-0003.png\n");
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitForEnd(landview_, std::chrono::seconds(2)));
  EXPECT_EQ(*landview_.status, 0);
}

// The title names the map and gives the hint for the first seconds, then the keys in short;
// the hint is said once on standard error too.
TEST_F(LandviewWindow, TitleGivesTheHintToTurnThenTheKeys) {
  TempFolder maps;
  std::string map = MakeMap(maps);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string name;
  };
  const Case cases[] = {
      {"built-in map", {}, "landview"},
      {"map named", {map}, "landview: MAP.INC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartLandview(LANDVIEW_BIN, c.args, c.name);
    ProgramResult first = Tool(xdotool_path_, {"getwindowname", window_});
    EXPECT_EQ(first.out, c.name + " " + Dot + " " + TurnFirst + "\n");
    const std::string keys = c.name + " " + Dot + " arrows fly " + Dot + " Space water " + Dot + " F12 shot " + Dot +
                             " Esc quits\n";
    std::string title = first.out;
    for (Clock::time_point end = Clock::now() + std::chrono::seconds(20); title != keys && Clock::now() < end;) {
      std::this_thread::sleep_for(milliseconds(100));
      title = Tool(xdotool_path_, {"getwindowname", window_}).out;
    }
    EXPECT_EQ(title, keys);
    EXPECT_EQ(Err(), TurnFirstLine);
    Xdotool({"windowfocus", "--sync", window_});
    Xdotool({"key", "Escape"});
    ExpectCleanEnd();
  }
}

// F11 and Alt+Enter switch to the screen's size and back; --fullscreen starts there.
TEST_F(LandviewWindow, F11AndAltEnterSwitchFullscreen) {
  StartWindowManager();
  if (IsSkipped()) return;
  StartLandview(LANDVIEW_SHIPPED_MAP_BIN);
  Xdotool({"windowfocus", "--sync", window_});
  ASSERT_TRUE(WaitForSize(960, 720));
  Xdotool({"key", "F11"});
  ASSERT_TRUE(WaitForSize(1280, 1024));
  // The 4:3 picture letterboxed: 1280 x 960 between two black bars 32 rows high.
  std::this_thread::sleep_for(milliseconds(200));
  Picture full = Screenshot();
  ASSERT_EQ(full.width, 1280);
  long lit_bars = 0, lit_picture = 0;
  for (int y = 0; y < full.height; ++y)
    for (int x = 0; x < full.width; ++x) {
      bool lit = full.rgb[size_t(y) * full.width + x] != 0;
      (y < 32 || y >= 992 ? lit_bars : lit_picture) += lit;
    }
  EXPECT_EQ(lit_bars, 0);
  EXPECT_GT(lit_picture, 3000);
  Xdotool({"key", "F11"});
  ASSERT_TRUE(WaitForSize(960, 720));
  Xdotool({"key", "alt+Return"});
  ASSERT_TRUE(WaitForSize(1280, 1024));
  Xdotool({"key", "alt+KP_Enter"});
  ASSERT_TRUE(WaitForSize(960, 720));
  Xdotool({"key", "Escape"});
  ExpectCleanEnd();

  StartLandview(LANDVIEW_SHIPPED_MAP_BIN, {"--fullscreen"});
  ASSERT_TRUE(WaitForSize(1280, 1024));
  Xdotool({"windowfocus", "--sync", window_});
  Xdotool({"key", "F11"});
  ASSERT_TRUE(WaitForSize(960, 720));
  Xdotool({"key", "Escape"});
  ExpectCleanEnd();
}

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

ProgramResult RunLandview(const std::vector<std::string>& args) {
  ProgramRun run;
  run.path = LANDVIEW_BIN;
  run.args = args;
  run.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  run.timeout_seconds = 20;
  return RunProgram(run);
}

// Arguments and maps are dealt with before any window: these need no display.
TEST(LandviewArguments, HelpVersionAndUsageErrors) {
  ProgramResult help = RunLandview({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: landview [--fullscreen] [MAP]\n", 0), 0u) << help.out;
  for (const char* word : {"--fullscreen", "--version", "F12", "F11", "Alt+Enter", "Escape", "Space", "PNG"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  ProgramResult version = RunLandview({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "landview 1.5\n");

  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  };
  const Case cases[] = {
      {{"--full"}, "landview: unknown option '--full'"},
      {{"-x", "MAP.INC"}, "landview: unknown option '-x'"},
      {{"a.inc", "b.inc"}, "landview: more than one map: 'a.inc' and 'b.inc'"},
      {{""}, "landview: the map's name is empty"},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunLandview(c.args);
    EXPECT_EQ(r.status, 2) << c.first_line;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.first_line) + "\nusage: landview [--fullscreen] [MAP]\n");
  }
}

TEST(LandviewArguments, ABrokenMapIsReportedBeforeAnyWindow) {
  TempFolder dir;
  std::FILE* f = std::fopen(dir.File("bad.inc").c_str(), "wb");
  std::fputs(";;\r\n.fardata VH_MESH\r\nVH_DATA db 1, 2,, 3\r\n", f);
  std::fclose(f);
  f = std::fopen(dir.File("cut.png").c_str(), "wb");
  std::fputs("\x89PNG\r\n\x1a\n\0\0", f);
  std::fclose(f);
  f = std::fopen(dir.File("BAD.ASC").c_str(), "wb");
  std::fputs("Named object: \"M\"\r\nTri-mesh, Vertices: 4     Faces: 2\r\nVertex list:\r\nFace list:\r\n", f);
  std::fclose(f);
  f = std::fopen(dir.File("notes.txt").c_str(), "wb");
  std::fputs("Flown on Tuesday\n", f);
  std::fclose(f);
  struct Case {
    std::string map;
    std::string message;
  };
  const Case cases[] = {
      {dir.File("bad.inc"), dir.File("bad.inc") + ":3: missing value before ','"},
      {dir.File("cut.png"), dir.File("cut.png") + ": truncated PNG image"},
      {dir.File("none.png"), dir.File("none.png") + ": cannot read: No such file or directory"},
      {dir.File("BAD.ASC"), dir.File("BAD.ASC") + ":2: the header's 4 vertices and 2 faces do not fit in the rest "
                                                "of the file (12 bytes): the file is cut short"},
      {dir.File("notes.txt"), dir.File("notes.txt") +
                                  ": not a map the viewer takes: a height-map include file, a PNG height map or a "
                                  "landgen .ASC scene"},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunLandview({"--fullscreen", c.map});
    EXPECT_EQ(r.status, 1) << c.map;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "landview: " + c.message + "\n");
  }
}

}  // namespace
